// Sonic Crackers art compression: an archive of modules, each an LZSS-style stream.
//
// Archive: a big-endian word, the module count minus one, then the modules back to back with no
// gap and no end marker.
// Module: load_location (the VRAM address of its data), a word not used, and `control`: bits
// 15-14 the shift selector k, bits 13-0 F, the number of flag bytes after the first. Then F + 1
// groups, each a flag byte and exactly eight one-byte items, taken from the flag's bit 7 down:
//   bit 0  a literal byte;
//   bit 1  a reference byte r: with s = 4 - k, distance = (r >> s) + 1 and
//          length = (r & (2^s - 1)) + 2; the bytes are copied one at a time from `distance` back,
//          so a copy longer than its distance repeats.
// A module is therefore exactly 6 + 9 (F + 1) bytes long, and its end follows from its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "genesis/core.h"

namespace genesis {

struct CrackersArchiveHeader {
  bool inside = true;             // false when the word is not wholly in the image
  std::int32_t module_count = 0;  // 1 to 65536
  std::int32_t first_module = 0;  // the archive offset + 2
  std::int32_t outside_position = 0;
};

// The archive header at `start`: the module count and where the first module starts.
GENESIS_API CrackersArchiveHeader read_module_count(std::span<const std::uint8_t> image,
                                                    std::int32_t start) noexcept;

struct CrackersResult {
  Status status = Status::finished;
  std::uint16_t load_location = 0;
  std::int32_t start_position = 0;
  std::int32_t end_position = 0;  // the first byte after the module
  std::int32_t decoded_length = 0;
  // One past the offending reference byte; or the first position outside the image.
  std::int32_t error_position = 0;
};

// Decodes the module at `start` into `output` from index 0. The module's length is checked against
// the image, and its largest possible output against `output`, before anything is decoded: a span
// smaller than that gives output_full.
//
// Past the decoded length the decoder may overwrite up to CRACKERS_SLACK_BYTES bytes of `output`
// (never past its end), whatever the status: its fast loop stores 16 bytes for each item, and
// keeps only those the item makes. Bytes further on are left as they were.
inline constexpr std::size_t CRACKERS_SLACK_BYTES = 15;
GENESIS_API CrackersResult decode_crackers(std::span<const std::uint8_t> image, std::int32_t start,
                                           std::span<std::uint8_t> output) noexcept;

// ---- Encoding ----

// What encode_crackers chose for a module.
struct CrackersModuleInfo {
  unsigned shift_selector = 0;     // k of the module written
  std::size_t zeros_appended = 0;  // zero bytes that completed the data (0 to 8)
  std::size_t items = 0;           // 8 x (F + 1)
};

// Appends to `out` the module with the fewest items for `data`, loaded at `load_location`: for each
// shift selector an exact parse finds the fewest items whose count is a multiple of 8, and the
// best k is taken (the lowest on a tie); `info`, when given, says what was chosen. decode_crackers
// gives `data` back, followed by the zero bytes `info` names: when no parse of exactly the data has
// a multiple of 8 items (data without repeats whose length is not a multiple of 8, or fewer than 8
// bytes), the fewest zero bytes that allow one are appended (art is whole tiles of 32 bytes, so
// those bytes complete nothing a caller keeps). Data that needs more than one module's 131072 items
// is refused with input_too_long, memory that can't be had gives no_memory; nothing is appended
// then.
GENESIS_API EncodeStatus encode_crackers(std::span<const std::uint8_t> data,
                                         std::vector<std::uint8_t>& out,
                                         std::uint16_t load_location = 0,
                                         CrackersModuleInfo* info = nullptr) noexcept;

// Appends an archive of the modules (each as encode_crackers wrote it): the count word, then
// the modules. 1 to 65536 modules; none, or more, give input_too_long.
GENESIS_API EncodeStatus join_crackers_archive(std::span<const std::vector<std::uint8_t>> modules,
                                               std::vector<std::uint8_t>& out) noexcept;

}  // namespace genesis
