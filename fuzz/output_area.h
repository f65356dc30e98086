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
// would slow the fuzzer down.
inline std::span<std::uint8_t> output_area(std::size_t size, std::size_t full_size) {
  static std::vector<std::uint8_t> full(full_size);
  static std::vector<std::uint8_t> small;
  if (size == full_size) return full;
  small = std::vector<std::uint8_t>(size);
  return small;
}
