// Test-only measures of the least Kozinski stream for some data, worked out the plain way, to hold
// the encoder's output against.
//
// Sizes: a literal takes 1 descriptor bit and 1 data byte; a short copy (2-5 bytes, 1-256 back) 4
// and 1; a long copy (3-9 bytes, 1-8192 back) 2 and 2; a long copy with a count byte (3-256 bytes)
// 2 and 3; the end packet 2 and 3. D descriptor bits take floor(D / 16) + 1 fields of 2 bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// The longest copy at `at` from `distance` back, up to `longest` bytes, compared byte by byte as
// the decoder copies (so a copy may run into the bytes it makes).
inline std::size_t kozinski_copy_length(std::span<const std::uint8_t> data, std::size_t at,
                                        std::size_t distance, std::size_t longest) {
  std::size_t k = 0;
  while (k < longest && at + k < data.size() && data[at + k] == data[at + k - distance]) ++k;
  return k;
}

// The least stream size, by a search over every packet at every position: every kind, every length
// and every distance, the only state carried being the bits used of the current descriptor field.
inline std::size_t kozinski_least_size(std::span<const std::uint8_t> data) {
  constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
  const std::size_t n = data.size();
  std::vector<std::array<std::size_t, 16>> least(n + 1);
  for (auto& states : least) states.fill(NONE);
  least[0][0] = 2;
  auto reach = [&](std::size_t to, std::size_t from_cost, unsigned r, unsigned bits,
                   unsigned bytes) {
    const std::size_t cost = from_cost + bytes + ((r + bits) >= 16 ? 2 : 0);
    std::size_t& held = least[to][(r + bits) % 16];
    held = std::min(held, cost);
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t short_longest = 0;  // the longest copy within 256 back, and within 8192
    std::size_t long_longest = 0;
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(i, 8192); ++distance) {
      const std::size_t length = kozinski_copy_length(data, i, distance, 256);
      if (distance <= 256)
        short_longest = std::max(short_longest, std::min<std::size_t>(length, 5));
      long_longest = std::max(long_longest, length);
    }
    for (unsigned r = 0; r < 16; ++r) {
      const std::size_t cost = least[i][r];
      if (cost == NONE) continue;
      reach(i + 1, cost, r, 1, 1);
      for (std::size_t length = 2; length <= short_longest; ++length)
        reach(i + length, cost, r, 4, 1);
      for (std::size_t length = 3; length <= long_longest; ++length) {
        if (length <= 9) reach(i + length, cost, r, 2, 2);
        reach(i + length, cost, r, 2, 3);
      }
    }
  }
  std::size_t total = NONE;
  for (unsigned r = 0; r < 16; ++r) {
    if (least[n][r] != NONE) total = std::min(total, least[n][r] + 3 + ((r + 2) >= 16 ? 2 : 0));
  }
  return total;
}

// The same by brute force, for a few bytes only: every sequence of packets that makes the data is
// tried, and each stream's size is counted from its bits and bytes.
inline std::size_t kozinski_least_size_by_enumeration(std::span<const std::uint8_t> data,
                                                      std::size_t at = 0, std::size_t bits = 0,
                                                      std::size_t bytes = 0) {
  if (at == data.size()) return bytes + 3 + 2 * ((bits + 2) / 16 + 1);
  std::size_t least = kozinski_least_size_by_enumeration(data, at + 1, bits + 1, bytes + 1);
  for (std::size_t length = 2; at + length <= data.size() && length <= 256; ++length) {
    bool short_copy = false;
    bool long_copy = false;
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(at, 8192); ++distance) {
      if (kozinski_copy_length(data, at, distance, length) == length) {
        short_copy = short_copy || distance <= 256;
        long_copy = true;
      }
    }
    if (short_copy && length <= 5) {
      least = std::min(least,
                       kozinski_least_size_by_enumeration(data, at + length, bits + 4, bytes + 1));
    }
    if (long_copy && length >= 3) {
      const std::size_t data_bytes = length <= 9 ? 2 : 3;
      least = std::min(least, kozinski_least_size_by_enumeration(data, at + length, bits + 2,
                                                                 bytes + data_bytes));
      if (length <= 9) {
        least = std::min(
            least, kozinski_least_size_by_enumeration(data, at + length, bits + 2, bytes + 3));
      }
    }
  }
  return least;
}
