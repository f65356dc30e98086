// Nemesis: art tiles (8 x 8 pixels of 4 bits, 32 bytes, left pixel in the high nibble) coded as
// runs of 1 to 8 equal nibbles.
//
// An archive is:
//   header word, big-endian: bit 15 XOR mode, bits 0-14 tile count (0 to 32767);
//   code table: entries ended by the byte 0xFF where an entry begins. An entry is an optional
//     marker byte (bit 7 set, not 0xFF; bits 0-3 become the write value, the nibble the following
//     entries emit), a length byte (bits 0-3 packet size = code length 1 to 8, bits 4-6 run length
//     minus 1, bit 7 clear) and a code byte (the code, right-aligned);
//   bit stream: codes read from the most significant bit of each byte down. A code found in the
//     table emits its nibble run; the escape 111111 is followed by 3 bits of run length minus 1 and
//     4 bits of nibble.
// The output is tile count x 32 bytes, filled a row (8 nibbles, 4 bytes) at a time. In XOR mode
// each row after the first is XORed with the row output before it, across tile boundaries.
//
// The dictionary has one entry for every 8-bit prefix of the stream: bits 0-3 the nibble, bits 4-7
// the run length minus 1, bits 8-11 the code's length. A code of length L fills the 2^(8-L) entries
// its bits prefix, so decoding a code is one 8-bit peek and one lookup. (For archives of 128 tiles
// or more, decode_tiles builds from it a table on 13 stream bits that decodes two codes at once.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "genesis/core.h"

namespace genesis {

inline constexpr std::uint16_t EMPTY_ENTRY = 0xFFFF;

using NemesisDictionary = std::array<std::uint16_t, 256>;

// build_dictionary and decode_tiles return a Status: finished, or the fault (no_write_value to
// entry_taken for the code table; empty_entry_met for the tiles; outside_input for either, and for
// the set-up, when a byte the archive consumes (header, code table, or a stream byte one of whose
// bits a code uses) is not in the image: `outside_position` names it).

struct NemesisState {
  std::uint8_t xor_mode = 0;
  std::span<const std::uint8_t> image;      // the whole input image, not owned
  std::span<std::uint8_t> output;           // owned by the tool: room for tile count x 32 bytes
  NemesisDictionary* dictionary = nullptr;  // owned by the tool
  std::int32_t read_pos = 0;                // index into `image` of the next byte to read
  std::int32_t write_pos = 0;               // output bytes completed
  std::int32_t tiles_left = 0;              // tile count; decode_tiles counts it down to 0
  std::uint8_t force = 0;                   // relaxes the checks (see build_dictionary)
  std::int64_t outside_position = 0;        // set with Status::outside_input
};

// The set-up before each archive: reads the header at `start`, sets xor_mode, tiles_left,
// read_pos = start + 2 and write_pos = 0, and empties the dictionary. The tool then gives
// `output` room for tiles_left x 32 bytes. Returns Status::outside_input when the header is not
// wholly in the image, else Status::finished.
GENESIS_API Status start_archive(NemesisState& state, std::span<const std::uint8_t> image,
                                 std::int32_t start) noexcept;

// Reads the code table from read_pos and fills the dictionary. On 1, read_pos is on the first byte
// of the bit stream.
//
// With `force` the faults -1 to -5 don't stop the build: an entry before any marker byte takes the
// write value 15, a length byte's bits 4-7 go into the entry as they stand, packet size 0 fills all
// 256 entries, and a packet size of 9 to 15 fills the one entry that the code's first 8 bits
// index. -6 always stops it.
GENESIS_API Status build_dictionary(NemesisState& state) noexcept;

// Decodes tiles_left tiles into `output`. On 1, write_pos is the bytes written, tiles_left is 0 and
// read_pos is the archive's end: the first byte after the ones the bit window fetched.
//
// With `force` an empty entry is used as it reads (packet size 15, run of 16, nibble 15), and a
// code longer than the bits the window holds takes its bits from the bytes that follow. Output
// stays within tile count x 32 bytes whatever the entries say. On a failure the bytes written
// stand as decoded, before any XOR. Without `force`, archives of 128 tiles or more are decoded
// through a 32 KiB table taken from the heap; where it can't be had, the one-code-a-lookup loop
// gives the same result.
//
// Past write_pos the decoder may overwrite up to NEMESIS_SLACK_BYTES bytes of `output` (never past
// its end), whatever the result: a run is one 8-byte store of its nibble, of which the next code
// overwrites what the run does not make. Bytes further on are left as they were.
inline constexpr std::size_t NEMESIS_SLACK_BYTES = 8;
GENESIS_API Status decode_tiles(NemesisState& state) noexcept;

// The three steps above in one call, for a caller that needs no more: the archive at `start` of
// `image` decoded into `output` (tile count x 32 bytes are needed; a smaller area gives
// Status::output_full with tile_count set, so the caller can size one and call again). Past
// decoded_length, up to NEMESIS_SLACK_BYTES bytes of `output` may be overwritten.
struct NemesisResult {
  Status status = Status::finished;  // Status::finished, or the fault of the step that failed
  std::int32_t end_position = 0;     // the archive's end (decode_tiles' read_pos)
  std::int32_t decoded_length = 0;   // bytes written, tile count x 32 on success
  std::int32_t error_position = 0;   // with Status::outside_input, the first byte not in the image
  std::int32_t tile_count = 0;       // from the header
  bool xor_mode = false;
};
GENESIS_API NemesisResult decode_nemesis(std::span<const std::uint8_t> image, std::int32_t start,
                                         std::span<std::uint8_t> output,
                                         bool force = false) noexcept;

// ---- Encoding ----

// The most tiles an archive holds: the header's 15 bits.
inline constexpr std::int32_t NEMESIS_MAX_TILES = 0x7FFF;

// Appends to `out` an archive of `tiles` (a whole number of 32-byte tiles, 0 to NEMESIS_MAX_TILES
// of them) that build_dictionary and decode_tiles, without force, decode to exactly `tiles`. Plain
// and XOR mode are both tried, the runs are cut and the codes chosen (1 to 8 bits, or escapes) by
// a search that counts the archive exactly as the decoder ends it, and the smaller archive is kept:
// bit 7 of its first byte says whether it is in XOR mode. Codes are assigned canonically from
// prefix 0 upward and the table opens with a marker byte, so an archive of 1 to 2047 tiles passes
// the scan's tests. Data that is not a whole number of tiles is refused with input_not_whole, more
// tiles with input_too_long, memory that can't be had with no_memory; nothing is appended then.
GENESIS_API EncodeStatus encode_nemesis(std::span<const std::uint8_t> tiles,
                                        std::vector<std::uint8_t>& out) noexcept;

// ---- Scanning an image for archives ----
//
// An archive is found by trial at every even offset whose first three bytes could start one: a
// header with bits 11-14 clear and a tile count from 1 to 2047, and a code table that opens with a
// marker byte whose bits 4-6 are clear (0x80 to 0x8F). The trial builds the dictionary, checks its
// order, and decodes the tiles; the offset is kept if all three succeed. A trial that would use
// bytes past the end of the image fails.

// The most tiles a candidate can have, and so the output area a trial needs.
inline constexpr std::int32_t NEMESIS_SCAN_MAX_TILES = 2047;

// After a successful build: among the entries of codes whose first bit is 0 (indices 0 to 127),
// the filled ones must be one unbroken run from index 0. Returns 1, or -7 for a filled entry after
// an empty one.
GENESIS_API Status check_dictionary_order(const NemesisDictionary& dictionary) noexcept;

// The trial at `offset`: the byte tests, then build, order check and decode into state.output
// (room for NEMESIS_SCAN_MAX_TILES tiles). True when `offset` holds an archive; state then holds
// its decoded tiles (write_pos bytes). `force` is never set.
GENESIS_API bool try_nemesis_archive(NemesisState& state, std::span<const std::uint8_t> image,
                                     std::int32_t start) noexcept;

// Every even offset of the image that holds an archive, rising, appended to `found`. False, with
// `found` as it was, when the memory for the trials' output area or for the list can't be had.
GENESIS_API bool find_nemesis_archives(std::span<const std::uint8_t> image,
                                       std::vector<std::int32_t>& found) noexcept;

}  // namespace genesis
