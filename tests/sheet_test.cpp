#include "sheet/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sheet/palette_file.h"

using namespace genesis::sheet;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SheetLayout, TilesStandInRowsAndSpritesColumnByColumn) {
  struct Case {
    Layout layout;
    std::size_t index;
    std::size_t x;
    std::size_t y;
  };
  const Case cases[] = {
      {{16, 1, 1}, 0, 0, 0},
      {{16, 1, 1}, 15, 15, 0},
      {{16, 1, 1}, 16, 0, 1},
      {{3, 1, 1}, 7, 1, 2},
      // Sprites of 2 x 3 tiles, column by column: tile 0-2 the left column, 3-5 the right.
      {{16, 2, 3}, 1, 0, 1},
      {{16, 2, 3}, 3, 1, 0},
      {{16, 2, 3}, 5, 1, 2},
      {{16, 2, 3}, 6, 2, 0},
      // Eight sprites of 2 x 3 to a row of 16 tiles; the ninth starts the next row of sprites.
      {{16, 2, 3}, 48, 0, 3},
      {{5, 2, 3}, 12, 0, 3},
      {{1, 4, 4}, 17, 0, 5},
  };
  for (const Case& c : cases) {
    const Place place = place_of(c.layout, c.index);
    EXPECT_EQ(place.x, c.x) << c.index;
    EXPECT_EQ(place.y, c.y) << c.index;
  }
  EXPECT_EQ(sheet_columns({16, 2, 3}), 16u);
  EXPECT_EQ(sheet_columns({5, 2, 3}), 4u);  // two sprites fit
  EXPECT_EQ(sheet_columns({1, 4, 4}), 4u);  // at least one sprite
  EXPECT_EQ(sheet_rows({16, 1, 1}, 17), 2u);
  EXPECT_EQ(sheet_rows({16, 2, 3}, 7), 3u);  // two sprites, one row of them
  EXPECT_EQ(sheet_rows({16, 1, 1}, 0), 1u);
}

TEST(SheetLayout, TilesComeBackFromTheirPictureInEveryLayout) {
  std::mt19937 random(8);
  for (const Layout layout :
       {Layout{16, 1, 1}, Layout{7, 1, 1}, Layout{16, 2, 3}, Layout{3, 4, 4}}) {
    for (const std::size_t count : {1u, 5u, 16u, 17u, 100u}) {
      Bytes tiles(count * TILE_BYTES);
      for (std::uint8_t& byte : tiles) byte = static_cast<std::uint8_t>(random());
      const Bytes indexes = tiles_to_indexes(tiles, layout);
      const std::size_t width = sheet_columns(layout) * 8;
      const std::size_t height = sheet_rows(layout, count) * 8;
      ASSERT_EQ(indexes.size(), width * height);
      EXPECT_EQ(indexes_to_tiles(indexes, width, height, layout, count), tiles) << count;
      // The places no tile fills are colour 0.
      const Bytes all =
          indexes_to_tiles(indexes, width, height, layout, tiles_in_picture(width, height));
      EXPECT_TRUE(std::all_of(all.begin() + static_cast<long>(tiles.size()), all.end(),
                              [](std::uint8_t b) { return b == 0; }));
    }
  }
  // The left pixel of a pair is the high nibble.
  Bytes tile(32, 0);
  tile[0] = 0x1F;
  const Bytes indexes = tiles_to_indexes(tile, {1, 1, 1});
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[1], 15);
}

TEST(SheetPalette, ConsoleColoursAndGreys) {
  // Colour 1 red 7, colour 2 green 1, colour 3 blue 4: words 0000BBB0GGG0RRR0.
  Bytes file(64, 0);
  file[2] = 0x00, file[3] = 0x0E;
  file[4] = 0x00, file[5] = 0x20;
  file[6] = 0x08, file[7] = 0x00;
  file[32 + 30] = 0x0E, file[32 + 31] = 0xEE;
  const auto line = palette_line(file, 0);
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)[1], (Colour{255, 0, 0}));
  EXPECT_EQ((*line)[2], (Colour{0, 36, 0}));
  EXPECT_EQ((*line)[3], (Colour{0, 0, 146}));
  EXPECT_EQ((*palette_line(file, 1))[15], (Colour{255, 255, 255}));
  EXPECT_FALSE(palette_line(file, 2));
  EXPECT_FALSE(palette_line(Bytes(31), 0));
  const unsigned shown[] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (unsigned c = 0; c < 8; ++c) {
    EXPECT_EQ(channel_from_3_bits(c), shown[c]);
    EXPECT_EQ(channel_to_3_bits(static_cast<std::uint8_t>(shown[c])), c);
  }

  const Palette greys = grey_ramp();
  EXPECT_EQ(greys[0], (Colour{0, 0, 0}));
  EXPECT_EQ(greys[15], (Colour{255, 255, 255}));
}

// An opaque pixel takes the one index of 1-15 with its colour, else 0 when 0 has it; several of
// 1-15 are ambiguous (the first is offered) and none approximate (the nearest is offered).
TEST(Sheet, ColoursMatchExactlyOrSayWhyNot) {
  Palette palette = grey_ramp();
  palette[1] = {0, 0, 0};    // black at 0 and 1, as much real art has it
  palette[5] = {255, 0, 0};  // red twice
  palette[9] = {255, 0, 0};
  palette[12] = {36, 36, 36};  // greys 12 and 13 the same once reduced to 3 bits a channel
  palette[13] = {40, 40, 40};
  struct Case {
    Colour colour;
    std::uint8_t index;
    MatchKind kind;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1, MatchKind::exact},        // opaque black is 1, not 0
      {{34, 34, 34}, 2, MatchKind::exact},     // the grey ramp's own grey
      {{255, 0, 0}, 5, MatchKind::ambiguous},  // 5 and 9
      {{40, 40, 40}, 13, MatchKind::exact},
      {{38, 38, 38}, 12, MatchKind::approximate},  // as near 12 as 13: the lower
      {{250, 3, 2}, 5, MatchKind::approximate},
      {{1, 1, 1}, 1, MatchKind::approximate},  // nearest is black: 1 before 0
  };
  for (const Case& c : cases) {
    const ColourMatch match = match_colour(palette, c.colour);
    EXPECT_EQ(match.index, c.index) << int(c.colour.red);
    EXPECT_EQ(match.kind, c.kind) << int(c.colour.red);
  }
  // Only index 0 has the colour: a picture flattened to opaque.
  Palette flat = grey_ramp();
  flat[0] = {0, 0, 255};
  EXPECT_EQ(match_colour(flat, {0, 0, 255}).index, 0);
  EXPECT_EQ(match_colour(flat, {0, 0, 255}).kind, MatchKind::exact);
}

}  // namespace

namespace {

using namespace genesis::sheet;

// Every format written from a palette reads back as the same colours, found by its first bytes
// or its name; colours that are not the console's are reduced, and counted.
TEST(PaletteFile, EveryFormatRoundTripsAndForeignColoursAreReduced) {
  std::vector<Colour> colours;
  for (unsigned i = 0; i < 20; ++i)
    colours.push_back({channel_from_3_bits(i % 8), channel_from_3_bits((i * 3) % 8),
                       channel_from_3_bits(7 - i % 8)});
  struct Case {
    const char* name;
    PaletteFormat format;
  };
  for (const Case c :
       {Case{"colours.bin", PaletteFormat::console}, Case{"colours.gpl", PaletteFormat::gimp},
        Case{"colours.pal", PaletteFormat::jasc}, Case{"colours.act", PaletteFormat::act}}) {
    EXPECT_EQ(palette_format_for(c.name), c.format) << c.name;
    const std::vector<std::uint8_t> file = write_palette(c.format, colours);
    // Found again by what the file holds (a JASC file by its first line, whatever its name).
    const char* read_as = c.format == PaletteFormat::jasc ? "any.name" : c.name;
    EXPECT_EQ(palette_format_of(read_as, file), c.format) << c.name;
    std::string why;
    const auto back = read_palette(c.format, file, why);
    ASSERT_TRUE(back) << c.name << ": " << why;
    EXPECT_EQ(back->changed, 0u) << c.name;
    EXPECT_EQ(back->colours, colours) << c.name;
    EXPECT_EQ((*line_of(*back, 1))[3], colours[19]) << c.name;
    EXPECT_EQ((*line_of(*back, 1))[4], (Colour{0, 0, 0})) << c.name;  // past the file: black
    EXPECT_FALSE(line_of(*back, 2)) << c.name;
  }
  const std::string gimp = "GIMP Palette\nName: x\n# a comment\n255 128 0 orange\n  0 0 0\n";
  std::string why;
  const auto reduced =
      read_palette(PaletteFormat::gimp, std::vector<std::uint8_t>(gimp.begin(), gimp.end()), why);
  ASSERT_TRUE(reduced) << why;
  EXPECT_EQ(reduced->colours, (std::vector<Colour>{{255, 146, 0}, {0, 0, 0}}));
  EXPECT_EQ(reduced->changed, 1u);
  const std::string broken = "JASC-PAL\n0100\n3\n1 2 3\n";
  EXPECT_FALSE(read_palette(PaletteFormat::jasc,
                            std::vector<std::uint8_t>(broken.begin(), broken.end()), why));
  EXPECT_EQ(why, "the JASC palette's header (JASC-PAL, 0100, the count) is not whole");
  // A count that would wrap past the lines there are (found by the fuzz target).
  const std::string huge = "JASC-PAL\n0100\n18446744073709551615\n1 2 3\n";
  EXPECT_FALSE(
      read_palette(PaletteFormat::jasc, std::vector<std::uint8_t>(huge.begin(), huge.end()), why));
}

}  // namespace
