#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/png_maker.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<std::string>;

const std::string TILEPNG = std::string(TOOLS_DIR) + "/TILEPNG";

Bytes random_tiles(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes tiles(count * 32);
  for (std::uint8_t& byte : tiles) byte = static_cast<std::uint8_t>(random());
  return tiles;
}

ProgramRun tilepng(const TempDir& dir, const Arguments& arguments) {
  return run_program(TILEPNG, arguments, dir.path());
}

// Tiles to a PNG and back, byte for byte, in several layouts, with and without a palette.
TEST(Tilepng, TilesComeBackFromTheirPicture) {
  TempDir dir;
  Bytes palette(64);
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>(i * 7 % 16);
  dir.write("colours.pal", palette);
  struct Case {
    std::size_t count;
    Arguments options;
  };
  const Case cases[] = {
      {16, {}},
      {17, {}},  // a last row of one tile
      {5, {"-w", "3"}},
      {40, {"-s", "2x3", "-c", "colours.pal"}},  // sprites, a partial last one
      {33, {"-s", "4x4", "-w", "8", "-c", "colours.pal", "-l", "1", "-o"}},
      {1, {"-w", "1"}},
  };
  for (const Case& c : cases) {
    const Bytes tiles = random_tiles(c.count, static_cast<unsigned>(c.count));
    dir.write("art.bin", tiles);
    Arguments to_png = {"art.bin", "art.png"};
    to_png.insert(to_png.end(), c.options.begin(), c.options.end());
    const ProgramRun made = tilepng(dir, to_png);
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(made.err, "");
    Arguments back = {"art.png", "back.bin"};
    back.insert(back.end(), c.options.begin(), c.options.end());
    const ProgramRun read = tilepng(dir, back);
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(dir.read("back.bin"), tiles) << c.count << " tiles";
  }
  // The report.
  dir.write("art.bin", random_tiles(17, 1));
  EXPECT_EQ(
      tilepng(dir, {"art.bin", "art.png", "-c", "colours.pal", "-l", "1"}).out,
      "Converting tiles to PNG......\tDone!\n\nart.bin successfully converted into art.png\n\n"
      "Tiles:\t\t\t0x11\t\t17\nSheet size:\t\t128 x 16 pixels\nPalette:\t\tcolours.pal, line 1\n\n");
  EXPECT_EQ(
      tilepng(dir, {"art.png", "back.bin"}).out,
      "Converting PNG to tiles......\tDone!\n\nart.png successfully converted into back.bin\n\n"
      "Tiles:\t\t\t0x11\t\t17\nSheet size:\t\t128 x 16 pixels\nPalette:\t\t16 greys\n\n");
}

// What a paint program may hand back: a truecolour picture (its colours found in the palette, a
// transparent pixel colour 0), painting in the padding of the last row, a count asked for.
TEST(Tilepng, PicturesFromElsewhereAndCounts) {
  TempDir dir;
  // One tile row of 2 tiles, 16 x 8 pixels: greys 17 * index, the first pixel transparent.
  Bytes rgba;
  for (unsigned i = 0; i < 16 * 8; ++i) {
    const auto grey = static_cast<std::uint8_t>(17 * (i % 16));
    rgba.insert(rgba.end(), {grey, grey, grey, static_cast<std::uint8_t>(i == 0 ? 0 : 255)});
  }
  dir.write("painted.png", rgba_png(rgba, 16, 8));
  ProgramRun run = tilepng(dir, {"painted.png", "tiles.bin"});
  ASSERT_EQ(run.status, 0) << run.out;
  const Bytes tiles = dir.read("tiles.bin");
  ASSERT_EQ(tiles.size(), 64u);
  EXPECT_EQ(tiles[0], 0x01);   // transparent, then grey 17
  EXPECT_EQ(tiles[32], 0x89);  // the second tile starts at x = 8
  EXPECT_EQ(tilepng(dir, {"painted.png", "one.bin", "-n", "1"}).status, 0);
  EXPECT_EQ(dir.read("one.bin"), Bytes(tiles.begin(), tiles.begin() + 32));

  // 17 tiles make a second row of 15 padding tiles; they are dropped while they stay colour 0,
  // kept once painted on.
  dir.write("art.bin", random_tiles(17, 3));
  ASSERT_EQ(tilepng(dir, {"art.bin", "art.png"}).status, 0);
  ASSERT_EQ(tilepng(dir, {"art.png", "back.bin"}).status, 0);
  EXPECT_EQ(dir.read("back.bin").size(), 17u * 32);
  ASSERT_EQ(tilepng(dir, {"art.png", "all.bin", "-n", "32"}).status, 0);
  EXPECT_EQ(dir.read("all.bin").size(), 32u * 32);
}

// A PNG with its "Tiles" text chunk's text replaced by `count` (its CRC made anew).
Bytes with_tile_count(const Bytes& png, const std::string& count) {
  const std::string key = "tEXtTiles";
  const auto at = std::search(png.begin(), png.end(), key.begin(), key.end()) - 4;
  const std::size_t length =
      static_cast<std::size_t>(at[0] << 24 | at[1] << 16 | at[2] << 8 | at[3]);
  Bytes chunk = {0, 0, 0, static_cast<std::uint8_t>(6 + count.size())};
  chunk.insert(chunk.end(), key.begin(), key.end());
  chunk.push_back(0);
  chunk.insert(chunk.end(), count.begin(), count.end());
  std::uint32_t crc = 0xFFFFFFFF;  // over the type and the data
  for (auto byte = chunk.begin() + 4; byte != chunk.end(); ++byte) {
    crc ^= *byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  for (int shift = 24; shift >= 0; shift -= 8)
    chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  Bytes result(png.begin(), at);
  result.insert(result.end(), chunk.begin(), chunk.end());
  result.insert(result.end(), at + static_cast<long>(length + 12), png.end());
  return result;
}

// A sheet that reading would refuse is not written, and the largest that can be written is read
// back: 125000 tiles one tile wide are a picture of 8 x 1000000 pixels, libpng's limit for a side.
TEST(Tilepng, WritesNoSheetItCouldNotReadBack) {
  TempDir dir;
  const Bytes tiles = random_tiles(125000, 9);
  dir.write("most.bin", tiles);
  ASSERT_EQ(tilepng(dir, {"most.bin", "most.png", "-w", "1"}).status, 0);
  const ProgramRun back = tilepng(dir, {"most.png", "back.bin"});
  ASSERT_EQ(back.status, 0) << back.out;
  EXPECT_EQ(dir.read("back.bin"), tiles);
  Bytes more = tiles;
  more.resize(more.size() + 32, 0x11);
  dir.write("more.bin", more);
  const ProgramRun refused = tilepng(dir, {"more.bin", "more.png", "-w", "1"});
  EXPECT_EQ(
      refused.out,
      "Converting tiles to PNG......\tError!\n\nThe sheet would be 8 x 1000008 pixels: a picture holds at most 67108864 pixels and 1000000 a side, or it could not be read back (-w sets the width in tiles).\n\n");
  EXPECT_EQ(refused.status, 255);
  EXPECT_FALSE(dir.exists("more.png"));
}

// A paint program's picture matched against a palette whose black is at 0 and 1 and whose red is
// at 5 and 9: transparent is 0, opaque black 1; red is ambiguous and a near red approximate, both
// refused unless -a takes them (the first red, the nearest colour) and counts them. A picture
// without TILEPNG's tile count says so and keeps every place.
TEST(Tilepng, ColoursMatchExactlyUnlessAskedOtherwise) {
  TempDir dir;
  Bytes palette(32, 0);
  for (std::size_t i = 2; i < 16; ++i) {  // blues with green 1: neither black nor red
    palette[2 * i] = static_cast<std::uint8_t>(2 * (i % 8));
    palette[2 * i + 1] = 0x20;
  }
  palette[2 * 5] = palette[2 * 9] = 0x00;
  palette[2 * 5 + 1] = palette[2 * 9 + 1] = 0x0E;  // red 7
  dir.write("colours.pal", palette);
  Bytes rgba(8 * 8 * 4, 0);  // transparent, but for the first four pixels of the first row
  const std::uint8_t first_row[] = {0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 250, 3, 2, 255};
  std::copy(std::begin(first_row), std::end(first_row), rgba.begin());
  dir.write("painted.png", rgba_png(rgba, 8, 8));

  ProgramRun run = tilepng(dir, {"painted.png", "tile.bin", "-c", "colours.pal"});
  EXPECT_EQ(
      run.out,
      "Converting PNG to tiles......\tError!\n\nThe pixel at (2, 0) has the colour #FF0000, which the palette holds at several indexes (-a takes the first, 5).\n\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(dir.exists("tile.bin"));

  run = tilepng(dir, {"painted.png", "tile.bin", "-c", "colours.pal", "-a"});
  EXPECT_EQ(
      run.out,
      "Converting PNG to tiles......\tDone!\n\npainted.png successfully converted into tile.bin\n\n"
      "Tiles:\t\t\t0x1\t\t1\nSheet size:\t\t8 x 8 pixels\nPalette:\t\tcolours.pal, line 0\n\n"
      "Pixels matched approximately:\t2\n\n"
      "The picture holds no tile count: all 1 places written; -n COUNT writes fewer.\n\n");
  ASSERT_EQ(run.status, 0);
  Bytes tile(32, 0);
  tile[0] = 0x01;  // transparent, opaque black
  tile[1] = 0x55;  // red, near red
  EXPECT_EQ(dir.read("tile.bin"), tile);
}

// The palette in use written as a paint program's palette (-C) serves as the palette file again.
TEST(Tilepng, ThePaletteGoesOutInAPaintersFormatAndComesBack) {
  TempDir dir;
  Bytes palette(32);
  for (std::size_t i = 0; i < 16; ++i)
    palette[2 * i + 1] = static_cast<std::uint8_t>(2 * (i % 8) | (i / 8) << 5);
  dir.write("colours.bin", palette);
  dir.write("art.bin", random_tiles(5, 8));
  for (const std::string name : {"out.gpl", "out.pal", "out.act", "out.bin"}) {
    const ProgramRun made = tilepng(dir, {"art.bin", "art.png", "-c", "colours.bin", "-C", name});
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_NE(made.out.find("Palette written:\t" + name + "\n"), std::string::npos) << made.out;
    const ProgramRun back = tilepng(dir, {"art.png", "back.bin", "-c", name});
    ASSERT_EQ(back.status, 0) << name << "\n" << back.out;
    EXPECT_EQ(dir.read("back.bin"), dir.read("art.bin")) << name;
  }
}

TEST(Tilepng, WhatItRefusesLeavesNoFile) {
  TempDir dir;
  dir.write("part.bin", Bytes(40, 0x11));
  dir.write("empty.bin", {});
  dir.write("art.bin", random_tiles(3, 4));
  dir.write("short.pal", Bytes(40, 0));
  dir.write("odd.pal", Bytes(33, 0));
  dir.write("odd.png", rgba_png(Bytes(12 * 8 * 4, 255), 12, 8));
  Bytes red(16 * 8 * 4, 255);
  red[4 * 9 + 1] = 0;  // pixel (9, 0) red: no grey
  red[4 * 9 + 2] = 0;
  dir.write("red.png", rgba_png(red, 16, 8));
  Bytes indexes(8 * 8, 3);
  indexes[8 * 2 + 5] = 16;
  dir.write("many.png", indexed_png(indexes, 8, 8));
  dir.write("broken.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0});
  struct Case {
    Arguments arguments;
    std::string out;
  };
  const std::string to_png = "Converting tiles to PNG......\t";
  const std::string to_tiles = "Converting PNG to tiles......\tError!\n\n";
  const std::string error = "Error!\n\n";
  const Case cases[] = {
      {{"art.bin"}, ""},  // the usage text
      {{"missing.bin", "out"}, error + "Could not open the source file missing.bin.\n\n"},
      {{"part.bin", "out"},
       error +
           "The source file holds 40 bytes, not a whole number of 32-byte tiles (-z completes the last with zero bytes).\n\n"},
      {{"empty.bin", "out"}, error + "The source file holds no tiles.\n\n"},
      {{"art.bin", "out", "-w", "0"},
       error + "The option -w needs a width of 1 to 4096 tiles.\n\n"},
      {{"art.bin", "out", "-s", "3"},
       error + "The option -s needs a sprite size W x H in tiles, such as 2x3 (1 to 64 each).\n\n"},
      {{"art.bin", "out", "-c"}, error + "The option -c needs the name of a palette file.\n\n"},
      {{"art.bin", "out", "-c", "none.pal"},
       error + "Could not open the palette file none.pal.\n\n"},
      {{"art.bin", "out", "-c", "short.pal", "-l", "2"},
       error + "The palette file short.pal holds 2 lines of 16 colours: it has no line 2.\n\n"},
      {{"art.bin", "out", "-c", "odd.pal"},
       error +
           "The palette file odd.pal can't be read: a file of console colours holds 16-bit words: its length is odd.\n\n"},
      {{"odd.png", "out"},
       to_tiles +
           "The picture is 12 x 8 pixels: its width must be a multiple of 8 and its height of 8.\n\n"},
      {{"art.png", "out", "-s", "2x2"},
       to_tiles +
           "The picture is 128 x 8 pixels: its width must be a multiple of 16 and its height of 16.\n\n"},
      {{"red.png", "out"},
       to_tiles +
           "The pixel at (9, 0) has the colour #FF0000, which is not in the palette (-a takes the nearest).\n\n"},
      {{"many.png", "out"},
       to_tiles + "The pixel at (5, 2) has the colour index 16: tiles have colours 0 to 15.\n\n"},
      {{"art.png", "out", "-n", "17"}, to_tiles + "The picture holds 16 tiles: it has no 17.\n\n"},
      {{"broken.png", "out"},
       to_tiles + "The picture could not be read: the file ends too soon.\n\n"},
      // A text chunk that says it holds 2^31 - 1 bytes: refused before anything is allocated for
      // it.
      {{"hostile.png", "out"},
       to_tiles + "The picture could not be read: the file ends too soon.\n\n"},
      {{"zero.png", "out"},
       to_tiles +
           "The picture's tile count is 0: it holds no tiles to write (-n COUNT takes some).\n\n"},
  };
  ASSERT_EQ(tilepng(dir, {"art.bin", "art.png"}).status, 0);
  dir.write("zero.png", with_tile_count(dir.read("art.png"), "0"));
  Bytes hostile = dir.read("art.png");
  hostile.resize(33);  // the signature and the header chunk
  hostile.insert(hostile.end(), {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'T', 'i', 'l'});
  dir.write("hostile.png", hostile);
  for (const Case& c : cases) {
    const ProgramRun run = tilepng(dir, c.arguments);
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.status, 255) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(dir.exists("out")) << run.out;
  }
  // -z completes the last tile with zero bytes.
  ASSERT_EQ(tilepng(dir, {"part.bin", "part.png", "-z"}).status, 0);
  ASSERT_EQ(tilepng(dir, {"part.png", "back.bin"}).status, 0);
  Bytes completed(64, 0);
  std::fill_n(completed.begin(), 40, 0x11);
  EXPECT_EQ(dir.read("back.bin"), completed);
}

}  // namespace
