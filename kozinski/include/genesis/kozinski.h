// Kozinski: a byte-oriented LZ77 format steered by 16-bit descriptor fields.
//
// A stream has no header and no length. It opens with a descriptor field; after that, descriptor
// fields and the data bytes of packets follow each other in exactly the order the decoder needs
// them. A descriptor field is two bytes, little-endian, whose bits are taken from bit 0 up to
// bit 15. The moment its 16th bit is taken the next field is read, so a field can stand between a
// packet's code bits and its data bytes, or in the middle of a short-copy code.
//
// Packets, by code bits in the order taken:
//   1           literal: one data byte, copied to the output.
//   0 0 h l     short copy: data byte b; copy 2h + l + 2 bytes from offset b - 256.
//   0 1         long copy: data bytes b0, b1; offset = (((b1 & 0xF8) << 5) | b0) - 8192 and
//               count field k = b1 & 7. k from 1 to 7 copies k + 2 bytes. k = 0 reads b2:
//               0 ends the stream, 1 does nothing, 2 to 255 copy b2 + 1 bytes.
// Copies go one byte at a time in increasing order, so a copy longer than its distance repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "genesis/core.h"

namespace genesis {

struct KozinskiResult {
  Status status = Status::finished;
  std::int32_t end_position = 0;    // just past the end packet's b2
  std::int32_t decoded_length = 0;  // bytes produced
  // Where an error was met: just past a short copy's offset byte; a long copy's byte b1; the first
  // consumed position outside the input; the position after the packet that did not fit.
  std::int32_t error_position = 0;
};

// Decodes the stream that starts at `start` of `image` into `output`, from its first byte. Any
// size of output works, and a stream that decodes to more stops with output_full. Bytes outside
// `image` read as zero, but a stream that consumes one stops with outside_input.
//
// Past the decoded length the decoder may overwrite up to KOZINSKI_SLACK_BYTES bytes of `output`
// (never past its end), whatever the status: its fast loop copies 32 bytes at a time, and keeps
// only those the packet makes. Bytes further on are left as they were. Take only the first
// decoded_length bytes as the result.
inline constexpr std::size_t KOZINSKI_SLACK_BYTES = 32;
GENESIS_API KozinskiResult decode_kozinski(std::span<const std::uint8_t> image, std::int32_t start,
                                           std::span<std::uint8_t> output) noexcept;

// ---- Encoding ----

// Appends to `out` the shortest stream the format allows for `data` (decode_kozinski gives exactly
// `data` back), found by an exact optimal parse; among streams of that size, one with the fewest
// packets. The format has no length limit; the encoder keeps positions in 32 bits and takes about
// 52 bytes of memory per input byte, so more than KOZINSKI_ENCODE_MOST bytes are refused with
// input_too_long, and memory that can't be had gives no_memory; either way nothing is appended.
inline constexpr std::size_t KOZINSKI_ENCODE_MOST = 0x40000000;
GENESIS_API EncodeStatus encode_kozinski(std::span<const std::uint8_t> data,
                                         std::vector<std::uint8_t>& out) noexcept;

// ---- The moduled form ----
//
// Large data is often stored in modules, so that a game can decode it a piece at a time:
//   bytes 0-1  T, the total decoded size (1 to 65535), big-endian
//   then       the modules, one after another: each a complete Kozinski stream of its own (its own
//              descriptor fields and window: no copy reaches into an earlier module), followed by
//              zero bytes up to a multiple of 16 bytes of its own length, the last one too.
// Every module but the last decodes to exactly 4096 bytes. There are T / 4096 modules rounded up,
// and the last holds what remains (4096 when T is a multiple of 4096). Read as fields, the header's
// top four bits are the modules less one and its low twelve bits the last module's size, which
// says the same for every T that is not a multiple of 4096; for those, the count T / 4096 holds.
// (One loader reads the header 0xA000 as 0x8000.)
inline constexpr std::size_t KOZINSKI_MODULE_SIZE = 0x1000;
inline constexpr std::size_t KOZINSKI_MODULE_ALIGNMENT = 16;
inline constexpr std::int32_t KOZINSKI_MODULED_MOST = 0xFFFF;

struct KozinskiModuledResult {
  Status status = Status::finished;
  // Just past the last module's padding: the header, then each stream rounded up to 16 bytes.
  std::int32_t end_position = 0;
  std::int32_t decoded_length = 0;  // T on success; the bytes of the modules decoded whole before
  std::int32_t error_position = 0;  // as the module's stream reports it; its start for its length
  std::int32_t modules = 0;         // from the header
  std::int32_t failed_module = 0;   // the module that failed, from 0
  std::int32_t module_start = 0;    // where that module's stream starts
};

// Decodes the moduled archive at `start` of `image` into `output` (at least T bytes). Each module
// is decoded by decode_kozinski into its own 4096 bytes of `output`; the padding after a stream is
// not read. On success, up to KOZINSKI_SLACK_BYTES bytes of `output` past T may be overwritten, as
// by decode_kozinski. On a failure, the bytes from decoded_length up to T + 512 may have been
// written (a module before the last is decoded with room in the next one's place, so that the
// decoder's fast loop runs to its end).
GENESIS_API KozinskiModuledResult decode_kozinski_moduled(std::span<const std::uint8_t> image,
                                                          std::int32_t start,
                                                          std::span<std::uint8_t> output) noexcept;

// Appends the moduled archive of `data` (1 to 65535 bytes) to `out`: the header, then each module
// as encode_kozinski's shortest stream, padded with zero bytes to 16. So the archive is the
// smallest the form allows. Other lengths are refused with input_too_long (0 bytes has no header);
// memory that can't be had gives no_memory; either way nothing is appended.
GENESIS_API EncodeStatus encode_kozinski_moduled(std::span<const std::uint8_t> data,
                                                 std::vector<std::uint8_t>& out) noexcept;

}  // namespace genesis
