// Representative inputs for the benchmarks, made by the test-only builders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "support/crackers_module.h"
#include "support/kozinski_stream.h"
#include "support/nemesis_archive.h"

// Art tiles of a few colours in runs, as most game art is.
inline std::vector<std::uint8_t> few_colour_tiles(std::size_t tiles, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data(tiles * 32);
  std::uint8_t colour = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (random() % 6 == 0) colour = static_cast<std::uint8_t>(random() % 4);
    data[i] = static_cast<std::uint8_t>(colour * 0x11);
  }
  return data;
}

// `size` random bytes holding `archives` Nemesis archives of 1 to 64 tiles at even offsets.
inline std::vector<std::uint8_t> image_with_nemesis_archives(std::size_t size, int archives,
                                                             unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> image(size);
  for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(random());
  for (int i = 0; i < archives; ++i) {
    const std::vector<std::uint8_t> archive = compress_nemesis(
        few_colour_tiles(1 + random() % 64, static_cast<unsigned>(random())), random() % 2 == 0);
    const std::size_t slot = size / static_cast<std::size_t>(archives);
    const std::size_t at = (static_cast<std::size_t>(i) * slot) & ~std::size_t{1};
    std::copy(archive.begin(), archive.end(), image.begin() + static_cast<long>(at));
  }
  return image;
}

// A Kozinski stream of about 1 MiB of output: literals, short copies and long copies in a random
// mix, the hardest case for a decoder's branches.
inline std::vector<std::uint8_t> kozinski_stream() {
  std::mt19937 random(3);
  KozinskiStreamBuilder stream;
  std::size_t produced = 0;
  while (produced < 1000000) {
    const unsigned kind = static_cast<unsigned>(random() % 10);
    if (kind < 4 || produced < 300) {
      stream.literal(static_cast<std::uint8_t>(random() % 16));
      produced += 1;
    } else if (kind < 7) {
      const int count = 2 + static_cast<int>(random() % 4);
      stream.short_copy(count, 1 + static_cast<int>(random() % 256));
      produced += static_cast<std::size_t>(count);
    } else if (kind < 9) {
      const int count = 3 + static_cast<int>(random() % 7);
      stream.long_copy(count,
                       1 + static_cast<int>(random() % std::min<std::size_t>(produced, 8192)));
      produced += static_cast<std::size_t>(count);
    } else {
      const int count = 10 + static_cast<int>(random() % 60);
      stream.long_copy_extended(
          count, 1 + static_cast<int>(random() % std::min<std::size_t>(produced, 8192)));
      produced += static_cast<std::size_t>(count);
    }
  }
  return stream.end().bytes();
}

// A Crackers module of 16384 groups: literals and references of every length, k = 0, in a random
// mix.
inline std::vector<std::uint8_t> crackers_module_stream() {
  std::mt19937 random(4);
  CrackersModuleBuilder module(0x0000, 0);
  module.literal(1);
  for (int item = 1; item < 8 * 16384; ++item) {
    if (random() % 3 == 0 || item < 16) {
      module.literal(static_cast<std::uint8_t>(random() % 8));
    } else {
      module.reference(1 + random() % 16, 2 + random() % 16);
    }
  }
  return module.bytes();
}

// Plane maps of a typical shape, 512 K words: blank runs of the common word, rows of consecutive
// tiles, tiles with priority and palette flags.
inline std::vector<std::uint8_t> plane_maps() {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes;
  std::uint16_t next_tile = 0x0100;
  while (bytes.size() < (1u << 20)) {
    const unsigned kind = static_cast<unsigned>(random() % 6);
    const std::size_t n = 1 + random() % 24;
    for (std::size_t i = 0; i < n && bytes.size() < (1u << 20); ++i) {
      std::uint16_t word = 0;
      if (kind == 1 || kind == 2) word = next_tile++;
      if (kind == 3) word = static_cast<std::uint16_t>(0xA000 | (random() % 0x40));
      if (kind == 4) word = static_cast<std::uint16_t>(0x2000 | (0x300 + i));
      bytes.push_back(static_cast<std::uint8_t>(word >> 8));
      bytes.push_back(static_cast<std::uint8_t>(word));
    }
  }
  return bytes;
}
