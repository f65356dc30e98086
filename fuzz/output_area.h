// The output area a fuzz input chooses. Its first two bytes, big-endian, pick the size: with the
// top bit set, the full size the programs use; otherwise 0 to 4096 bytes, so the output-full paths
// and the switch from a decoder's fast path to its checked one near the area's end are reached.
// The rest of the input is the image. The area is a vector of exactly that size, so
// AddressSanitizer catches any write past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct FuzzInput {
  std::span<const std::uint8_t> image;
  std::size_t area_size = 0;
};

inline FuzzInput split_fuzz_input(const std::uint8_t* data, std::size_t size,
                                  std::size_t full_size) {
  if (size < 2) return {{}, full_size};
  const unsigned choice = static_cast<unsigned>(data[0]) << 8 | data[1];
  const std::size_t area_size = (choice & 0x8000) != 0 ? full_size : (choice & 0x7FFF) % 4097;
  return {std::span(data + 2, size - 2), area_size};
}

// An area of `size` bytes; the full-size one is kept between runs, as allocating it each time
// would slow the fuzzer down. Slot 1 is a second area of its own, for the reference decoder.
inline std::span<std::uint8_t> output_area(std::size_t size, std::size_t full_size, int slot = 0) {
  static std::vector<std::uint8_t> full[2];
  static std::vector<std::uint8_t> small[2];
  if (size == full_size) {
    if (full[slot].size() != full_size) full[slot] = std::vector<std::uint8_t>(full_size);
    return full[slot];
  }
  small[slot] = std::vector<std::uint8_t>(size);
  return small[slot];
}

// Traps unless the library's decoder and the reference agree on a stream: status, every position,
// and the bytes produced.
template <typename Result>
void trap_unless_same(const Result& mine, const Result& reference,
                      std::span<const std::uint8_t> ours, std::span<const std::uint8_t> theirs) {
  if (mine.status != reference.status || mine.end_position != reference.end_position ||
      mine.decoded_length != reference.decoded_length ||
      mine.error_position != reference.error_position)
    __builtin_trap();
  for (std::size_t i = 0; i < static_cast<std::size_t>(mine.decoded_length) && i < ours.size(); ++i)
    if (ours[i] != theirs[i]) __builtin_trap();
}
