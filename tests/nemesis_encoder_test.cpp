#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "genesis/nemesis.h"
#include "support/nemesis_archive.h"

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Bytes& tiles) {
  Bytes archive;
  EXPECT_EQ(encode_nemesis(tiles, archive), EncodeStatus::finished);
  return archive;
}

// Decodes the archive at the start of its own image, without force, and checks that it gives the
// tiles back and ends at its last byte.
void expect_round_trip(const Bytes& tiles, const Bytes& archive, const std::string& what) {
  Bytes output(tiles.size() + 32, 0xAA);
  const NemesisResult result = decode_nemesis(archive, 0, output);
  ASSERT_EQ(result.status, Status::finished) << what;
  EXPECT_EQ(result.tile_count, static_cast<std::int32_t>(tiles.size() / 32)) << what;
  EXPECT_EQ(result.end_position, static_cast<std::int32_t>(archive.size())) << what;
  EXPECT_TRUE(std::equal(tiles.begin(), tiles.end(), output.begin())) << what;
}

Bytes random_tiles(std::mt19937& random, std::size_t tiles, unsigned colours, unsigned change) {
  Bytes data(tiles * 32);
  unsigned colour = 0;
  for (std::uint8_t& byte : data) {
    unsigned pair = 0;
    for (int half = 0; half < 2; ++half) {
      if (random() % change == 0) colour = static_cast<unsigned>(random() % colours);
      pair = pair << 4 | colour;
    }
    byte = static_cast<std::uint8_t>(pair);
  }
  return data;
}

TEST(NemesisEncoder, EveryKindOfArtComesBack) {
  std::mt19937 random(15);
  struct Case {
    std::string name;
    Bytes tiles;
  };
  std::vector<Case> cases = {
      {"no tiles", {}},
      {"one blank tile", Bytes(32, 0)},
      {"one tile of one colour", Bytes(32, 0x77)},
      {"noise of 16 colours", random_tiles(random, 40, 16, 1)},
      {"few colours in runs", random_tiles(random, 300, 4, 6)},
      {"long runs across rows and tiles", random_tiles(random, 100, 3, 40)},
      {"the most tiles a scan finds", random_tiles(random, 2047, 5, 9)},
  };
  // Rows that repeat down a tile, where XOR mode leaves mostly zeros; and every (nibble, run) pair.
  Bytes stripes(32 * 64);
  for (std::size_t i = 0; i < stripes.size(); ++i)
    stripes[i] = static_cast<std::uint8_t>((i % 4) * 0x37 + (i / 128));
  cases.push_back({"stripes", stripes});
  // Every (nibble, run) pair: runs of 1 to 8 of each nibble, neighbours never equal.
  std::vector<std::uint8_t> nibbles;
  for (unsigned run = 1; run <= 8; ++run) {
    for (unsigned nibble = 0; nibble < 16; ++nibble)
      nibbles.insert(nibbles.end(), run, static_cast<std::uint8_t>(nibble));
  }
  while (nibbles.size() % 64 != 0)
    nibbles.push_back(static_cast<std::uint8_t>(nibbles.size() % 2 * 5));
  Bytes pairs(nibbles.size() / 2);
  for (std::size_t i = 0; i < pairs.size(); ++i)
    pairs[i] = static_cast<std::uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  cases.push_back({"many pairs", pairs});
  // The last run of equal nibbles may be coded longer than what is left of the last tile.
  Bytes tail = random_tiles(random, 3, 16, 1);
  std::fill(tail.end() - 2, tail.end(), 0x99);
  cases.push_back({"a run at the very end", tail});

  for (const Case& c : cases) {
    const Bytes archive = encode(c.tiles);
    expect_round_trip(c.tiles, archive, c.name);
    // Never larger than the test-only compressor's fixed codes, in either mode.
    if (!c.tiles.empty()) {
      EXPECT_LE(archive.size(), compress_nemesis(c.tiles, false).size()) << c.name;
      EXPECT_LE(archive.size(), compress_nemesis(c.tiles, true).size()) << c.name;
    }
  }
  EXPECT_NE(encode(stripes)[0] & 0x80, 0) << "stripes compress best in XOR mode";
  EXPECT_EQ(encode(Bytes(32, 0x77))[0] & 0x80, 0) << "a flat tile gains nothing from XOR mode";
}

TEST(NemesisEncoder, TheLargestArchiveComesBackAndMoreOrPartTilesAreRefused) {
  std::mt19937 random(32767);
  const Bytes largest = random_tiles(random, NEMESIS_MAX_TILES, 6, 5);
  expect_round_trip(largest, encode(largest), "32767 tiles");

  Bytes out = {0xAB};
  EXPECT_EQ(encode_nemesis(Bytes(32 * (NEMESIS_MAX_TILES + 1)), out), EncodeStatus::input_too_long);
  EXPECT_EQ(encode_nemesis(Bytes(1000), out), EncodeStatus::input_not_whole);
  EXPECT_EQ(encode_nemesis(Bytes(31), out), EncodeStatus::input_not_whole);
  EXPECT_EQ(out, Bytes{0xAB});
  // The archive of no tiles: the header, the terminator, and the two bytes the decoder takes.
  EXPECT_EQ(encode(Bytes{}), (Bytes{0x00, 0x00, 0xFF, 0x00, 0x00}));
}

// The search never writes a larger archive than the encoder before it, which alternated cutting
// and coding alone: its sizes for these inputs (tiles, colours, how often the colour changes) are
// the bounds. Random art from 1 to 400 tiles of 2 to 16 colours, in runs or as noise.
TEST(NemesisEncoder, NeverLargerThanTheAlternationAlone) {
  struct Case {
    unsigned tiles, colours, change;
    std::size_t before;
  };
  const Case cases[] = {
      {120, 16, 1, 4053},  {120, 16, 12, 1195}, {120, 16, 3, 2375}, {120, 16, 50, 388},
      {120, 2, 1, 1482},   {120, 2, 12, 410},   {120, 2, 3, 836},   {120, 2, 50, 189},
      {120, 4, 1, 2215},   {120, 4, 12, 635},   {120, 4, 3, 1332},  {120, 4, 50, 288},
      {16, 16, 1, 571},    {16, 16, 12, 200},   {16, 16, 3, 392},   {16, 16, 50, 76},
      {16, 2, 1, 216},     {16, 2, 12, 69},     {16, 2, 3, 141},    {16, 2, 50, 45},
      {16, 4, 1, 325},     {16, 4, 12, 118},    {16, 4, 3, 236},    {16, 4, 50, 52},
      {1, 16, 1, 73},      {1, 16, 12, 18},     {1, 16, 3, 37},     {1, 16, 50, 18},
      {1, 2, 1, 27},       {1, 2, 12, 9},       {1, 2, 3, 21},      {1, 2, 50, 16},
      {1, 4, 1, 38},       {1, 4, 12, 21},      {1, 4, 3, 29},      {1, 4, 50, 9},
      {2, 16, 1, 114},     {2, 16, 12, 35},     {2, 16, 3, 61},     {2, 16, 50, 16},
      {2, 2, 1, 41},       {2, 2, 12, 14},      {2, 2, 3, 33},      {2, 2, 50, 13},
      {2, 4, 1, 53},       {2, 4, 12, 25},      {2, 4, 3, 52},      {2, 4, 50, 16},
      {400, 16, 1, 13339}, {400, 16, 12, 3548}, {400, 16, 3, 7299}, {400, 16, 50, 1096},
      {400, 2, 1, 4873},   {400, 2, 12, 1256},  {400, 2, 3, 2732},  {400, 2, 50, 676},
      {400, 4, 1, 6838},   {400, 4, 12, 2058},  {400, 4, 3, 4395},  {400, 4, 50, 856},
      {40, 16, 1, 1357},   {40, 16, 12, 459},   {40, 16, 3, 867},   {40, 16, 50, 162},
      {40, 2, 1, 514},     {40, 2, 12, 164},    {40, 2, 3, 315},    {40, 2, 50, 89},
      {40, 4, 1, 708},     {40, 4, 12, 255},    {40, 4, 3, 502},    {40, 4, 50, 114},
      {5, 16, 1, 213},     {5, 16, 12, 76},     {5, 16, 3, 146},    {5, 16, 50, 27},
      {5, 2, 1, 79},       {5, 2, 12, 31},      {5, 2, 3, 53},      {5, 2, 50, 21},
      {5, 4, 1, 105},      {5, 4, 12, 53},      {5, 4, 3, 84},      {5, 4, 50, 25},
  };
  std::size_t smaller = 0;
  for (const Case& c : cases) {
    std::mt19937 random(c.tiles * 1000 + c.colours * 10 + c.change);
    const Bytes tiles = random_tiles(random, c.tiles, c.colours, c.change);
    const Bytes archive = encode(tiles);
    const std::string what = std::to_string(c.tiles) + " tiles of " + std::to_string(c.colours) +
                             " colours, changing 1 in " + std::to_string(c.change);
    EXPECT_LE(archive.size(), c.before) << what;
    smaller += archive.size() < c.before;
    expect_round_trip(tiles, archive, what);
  }
  // Most of them shrink: a search that stopped working would leave them all as they were.
  EXPECT_GT(smaller, std::size(cases) / 2);
}

// Archives of 1 to 2047 tiles pass the scan's tests: a table that opens with a marker byte, codes
// that fill the prefixes from 0 without a gap. Placed in an image of noise, the scan finds each.
TEST(NemesisEncoder, ArchivesAreFoundByTheScan) {
  std::mt19937 random(4);
  for (const std::size_t tiles : {1u, 2u, 17u, 600u, 2047u}) {
    for (const unsigned colours : {2u, 16u}) {
      const Bytes archive = encode(random_tiles(random, tiles, colours, 3));
      ASSERT_GE(archive.size(), 3u);
      EXPECT_EQ(archive[2] & 0xF0, 0x80) << tiles;
      Bytes image(0x1000);
      for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(random());
      image.insert(image.begin() + 0x800, archive.begin(), archive.end());
      std::vector<std::int32_t> found;
      ASSERT_TRUE(find_nemesis_archives(image, found));
      EXPECT_NE(std::find(found.begin(), found.end(), 0x800), found.end())
          << tiles << " tiles, " << colours << " colours";
    }
  }
}

}  // namespace
