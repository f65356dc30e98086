#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheet/plane.h"
#include "sheet/png_file.h"
#include "support/png_maker.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<std::string>;
using namespace genesis;

const std::string MAPPNG = std::string(TOOLS_DIR) + "/MAPPNG";

ProgramRun mappng(const TempDir& dir, const Arguments& arguments) {
  return run_program(MAPPNG, arguments, dir.path());
}

Bytes words(std::initializer_list<std::uint16_t> list) {
  Bytes bytes;
  for (const std::uint16_t w : list) {
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    bytes.push_back(static_cast<std::uint8_t>(w));
  }
  return bytes;
}

// Two files of art (tile 0: a diagonal of colour 5, at index 0; tile 1 of the second file: solid
// colour 9, at 0x20), a palette of two lines, a map of 2 x 2 cells.
struct Scene {
  TempDir dir;
  Bytes diagonal = Bytes(32, 0);
  Scene() {
    for (std::size_t y = 0; y < 8; ++y)
      diagonal[y * 4 + y / 2] = static_cast<std::uint8_t>(y % 2 == 0 ? 0x50 : 0x05);
    dir.write("first.bin", diagonal);
    Bytes second(64, 0x99);
    std::fill(second.begin(), second.begin() + 32, 0x11);
    dir.write("second.bin", second);
    Bytes palette(64, 0);
    for (std::size_t i = 0; i < 32; ++i) {  // line 0 reds, line 1 greens, blue 1 from colour 8
      palette[2 * i] = static_cast<std::uint8_t>((i % 16) / 8 << 1);
      palette[2 * i + 1] = static_cast<std::uint8_t>(i < 16 ? 2 * (i % 8) : (i % 8) << 5);
    }
    dir.write("colours.bin", palette);
    // Tile 0 plain; tile 0 flipped horizontally in line 1; tile 0x21 with priority; tile 7 (none).
    dir.write("map.bin", words({0x0000, 0x2800, 0x8021, 0x0007}));
  }
};

TEST(Mappng, DrawsTheMapThroughItsArtInFourLines) {
  Scene s;
  const ProgramRun run = mappng(s.dir, {"map.bin", "map.png", "-w", "2", "-a", "first.bin", "-a",
                                        "second.bin@20", "-c", "colours.bin"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(
      run.out,
      "Drawing the map......\tDone!\n\nmap.bin successfully drawn into map.png\n\n"
      "Cells:\t\t\t0x4\t\t4\nPicture size:\t\t16 x 16 pixels\nCells by line:\t\t3, 1, 0, 0\n"
      "Flipped cells:\t\t0x1\t\t1\nPriority cells:\t\t0x1\t\t1\nCells without art:\t0x1\t\t1\n"
      "Palette:\t\tcolours.bin\n\nThe palette file holds 2 lines: lines 2 to 3 are black.\n\n");
  picture::PngError error;
  const auto picture = picture::read_png(s.dir.read("map.png"), error);
  ASSERT_TRUE(picture) << error.text;
  ASSERT_TRUE(picture->indexed);
  auto at = [&](std::size_t x, std::size_t y) { return picture->indexes[y * 16 + x]; };
  EXPECT_EQ(at(0, 0), 5);  // the diagonal, line 0
  EXPECT_EQ(at(1, 0), 0);
  EXPECT_EQ(at(15, 0), 16 + 5);  // flipped: the diagonal from the right, line 1
  EXPECT_EQ(at(8, 0), 16);
  EXPECT_EQ(at(3, 12), 9);   // tile 0x21: the second file's second tile
  EXPECT_EQ(at(12, 12), 0);  // tile 7: no art
  // Only the high priority cell.
  ASSERT_EQ(mappng(s.dir, {"map.bin", "high.png", "-w", "2", "-a", "first.bin", "-a",
                           "second.bin@20", "-P", "high"})
                .status,
            0);
  const auto high = picture::read_png(s.dir.read("high.png"), error);
  ASSERT_TRUE(high);
  EXPECT_EQ(high->indexes[0], 0);
  EXPECT_EQ(high->indexes[12 * 16 + 3], 9);
}

// The picture back into tiles and a map, indexed and as full colour with transparency: drawing
// them gives the same picture; flipped cells are one tile.
TEST(Mappng, PicturesComeBackAsTilesAndAMapThatDrawThemAgain) {
  Scene s;
  ASSERT_EQ(mappng(s.dir, {"map.bin", "map.png", "-w", "2", "-a", "first.bin", "-a",
                           "second.bin@20", "-c", "colours.bin"})
                .status,
            0);
  picture::PngError error;
  const auto original = picture::read_png(s.dir.read("map.png"), error);
  ASSERT_TRUE(original);
  // Full colour: each entry's colour, transparent where the colour is 0.
  Bytes rgba;
  const auto palette_words = s.dir.read("colours.bin");
  for (const std::uint8_t entry : original->indexes) {
    const std::size_t i = entry % 16 == 0 ? 0 : entry;
    const unsigned word =
        static_cast<unsigned>(palette_words[2 * i] << 8 | palette_words[2 * i + 1]);
    rgba.insert(rgba.end(), {sheet::channel_from_3_bits((word >> 1) & 7),
                             sheet::channel_from_3_bits((word >> 5) & 7),
                             sheet::channel_from_3_bits((word >> 9) & 7),
                             static_cast<std::uint8_t>(entry % 16 == 0 ? 0 : 255)});
  }
  s.dir.write("full.png", rgba_png(rgba, 16, 16));
  for (const std::string input : {"map.png", "full.png"}) {
    const ProgramRun cut =
        mappng(s.dir, {input, "back.bin", "-t", "tiles.bin", "-b", "100", "-c", "colours.bin"});
    ASSERT_EQ(cut.status, 0) << input << "\n" << cut.out;
    EXPECT_NE(cut.out.find("New tiles:\t\t0x3\t\t3 (from tile 0x100)\n"), std::string::npos)
        << input << "\n"
        << cut.out;
    ASSERT_EQ(mappng(s.dir, {"back.bin", "again.png", "-w", "2", "-a", "tiles.bin@100", "-c",
                             "colours.bin"})
                  .status,
              0);
    const auto again = picture::read_png(s.dir.read("again.png"), error);
    ASSERT_TRUE(again);
    for (std::size_t i = 0; i < again->indexes.size(); ++i) {
      // Colour 0 is transparent in every line: a full-colour picture can't tell its line.
      if (input == "full.png" && original->indexes[i] % 16 == 0) continue;
      ASSERT_EQ(again->indexes[i], original->indexes[i]) << input << " pixel " << i;
    }
  }
  // The flipped copy of the diagonal is the same tile: 3 tiles, 1 saved by a flip.
  const ProgramRun cut = mappng(s.dir, {"map.png", "back.bin", "-t", "tiles.bin"});
  EXPECT_NE(cut.out.find("Saved by flips:\t\t0x1\t\t1\n"), std::string::npos) << cut.out;
}

TEST(Mappng, WhatItRefusesLeavesNoFile) {
  Scene s;
  s.dir.write("odd.bin", Bytes(6, 0));
  Bytes two_lines(64, 0);
  two_lines[0] = 0x01;
  two_lines[1] = 0x12;
  s.dir.write("two.png", indexed_png(two_lines, 8, 8));
  const std::string draw = "Drawing the map......\tError!\n\n";
  const std::string cut = "Cutting the picture......\tError!\n\n";
  struct Case {
    Arguments arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"map.bin", "out"}, draw + "The map needs its width in cells: -w W.\n\n"},
      {{"odd.bin", "out", "-w", "2"},
       draw + "The map holds 6 bytes: not a whole number of rows of 2 words.\n\n"},
      {{"map.bin", "out", "-w", "2", "-a", "none.bin"},
       draw + "Could not open the art file none.bin.\n\n"},
      {{"map.bin", "out", "-w", "2", "-P", "middle"},
       "Error!\n\nThe option -P needs low or high.\n\n"},
      {{"two.png", "out"}, cut + "Cutting a picture needs the file of new tiles: -t FILE.\n\n"},
      {{"two.png", "out", "-t", "tiles"},
       cut +
           "The picture can't be cut: the cell at (0, 0) holds colours of palette lines 0 and 1.\n\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = mappng(s.dir, c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 255);
    EXPECT_FALSE(s.dir.exists("out"));
    EXPECT_FALSE(s.dir.exists("tiles"));
  }
}

}  // namespace
