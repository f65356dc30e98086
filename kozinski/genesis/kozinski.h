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

inline constexpr std::int32_t KOZINSKI_OUTPUT_SIZE = 0x100000;

enum class KozinskiStatus {
  finished,
  invalid_short_copy_offset,  // "mode 00": the copy would read before the first output byte
  invalid_long_copy_offset,   // "mode 01": the same for a long copy
  outside_input,              // a byte the stream consumes lies outside the input image
  output_full,                // the stream decodes to more than the output area holds
};

struct KozinskiResult {
  KozinskiStatus status = KozinskiStatus::finished;
  std::int32_t end_position = 0;    // just past the end packet's b2
  std::int32_t decoded_length = 0;  // bytes produced
  // Where an error was met: just past a short copy's offset byte; a long copy's byte b1; the first
  // consumed position outside the input; the position after the packet that did not fit.
  std::int32_t error_position = 0;
};

// Decodes the stream that starts at `start` of `image` into `output`, from its first byte. The
// programs give it KOZINSKI_OUTPUT_SIZE bytes; any size works, and a stream that decodes to more
// stops with output_full. Bytes outside `image` read as zero, but a stream that consumes one stops
// with outside_input.
//
// Past the decoded length the decoder may overwrite up to KOZINSKI_SLACK_BYTES bytes of `output`
// (never past its end), whatever the status: its fast loop copies 32 bytes at a time, and keeps
// only those the packet makes. Bytes further on are left as they were. Take only the first
// decoded_length bytes as the result.
inline constexpr std::size_t KOZINSKI_SLACK_BYTES = 32;
KozinskiResult decode_kozinski(std::span<const std::uint8_t> image, std::int32_t start,
                               std::span<std::uint8_t> output);

// ---- Encoding ----

// Appends to `out` the shortest stream the format allows for `data` (0 to KOZINSKI_OUTPUT_SIZE
// bytes: decode_kozinski gives exactly `data` back), found by an exact optimal parse; among streams
// of that size, one with the fewest packets. A longer input is refused with input_too_long, and
// memory that can't be had gives no_memory; either way nothing is appended.
EncodeStatus encode_kozinski(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace genesis
