#include "sheet/plane.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace genesis::sheet;
using Bytes = std::vector<std::uint8_t>;

// A tile whose pixel (x, y) has colour (x + 2 y) % 15 + 1: no two flips of it are the same.
Bytes asymmetric_tile() {
  Bytes tile(32);
  for (std::size_t i = 0; i < 64; ++i) {
    const auto colour = static_cast<std::uint8_t>((i % 8 + 2 * (i / 8)) % 15 + 1);
    tile[i / 2] = static_cast<std::uint8_t>(tile[i / 2] | (i % 2 == 0 ? colour << 4 : colour));
  }
  return tile;
}

std::uint8_t colour_at(const Bytes& tile, std::size_t x, std::size_t y) {
  const std::uint8_t byte = tile[y * 4 + x / 2];
  return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

Bytes words(std::initializer_list<std::uint16_t> list) {
  Bytes bytes;
  for (const std::uint16_t w : list) {
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    bytes.push_back(static_cast<std::uint8_t>(w));
  }
  return bytes;
}

TEST(PlaneMap, WordsAreCellsAndBack) {
  const MapCell cell = cell_of(0xF9AB);  // priority, line 3, both flips, tile 0x1AB
  EXPECT_TRUE(cell.priority);
  EXPECT_EQ(cell.line, 3u);
  EXPECT_TRUE(cell.vertical_flip);
  EXPECT_TRUE(cell.horizontal_flip);
  EXPECT_EQ(cell.tile, 0x1ABu);
  EXPECT_EQ(word_of(cell), 0xF9AB);
}

// Each cell against pixels worked out by hand: flips, lines, priority, a tile no art covers, two
// art files (the second loaded at tile 0x10).
TEST(PlaneMap, DrawsFlipsLinesPriorityAndMissingTilesFromSeveralArtFiles) {
  const Bytes tile = asymmetric_tile();
  const Bytes solid(32, 0x77);
  const ArtSet art[] = {{tile, 0}, {solid, 0x10}};
  // Row 0: tile 0 plain line 0; h-flip line 1; v-flip line 2 with priority; both flips line 3.
  // Row 1: tile 0x10 (second file); tile 5, which no art covers; and two more of tile 0.
  const Bytes map = words({0x0000, 0x2800, 0xD000, 0x7800, 0x0010, 0x0005, 0x0000, 0x0000});
  const DrawnMap drawn = draw_map(map, 4, art);
  ASSERT_EQ(drawn.width, 32u);
  ASSERT_EQ(drawn.height, 16u);
  auto entry = [&](std::size_t x, std::size_t y) { return drawn.entries[y * 32 + x]; };
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      EXPECT_EQ(entry(x, y), colour_at(tile, x, y));
      EXPECT_EQ(entry(8 + x, y), 16 + colour_at(tile, 7 - x, y));
      EXPECT_EQ(entry(16 + x, y), 32 + colour_at(tile, x, 7 - y));
      EXPECT_EQ(entry(24 + x, y), 48 + colour_at(tile, 7 - x, 7 - y));
      EXPECT_EQ(entry(x, 8 + y), 7);
      EXPECT_EQ(entry(8 + x, 8 + y), 0);
    }
  }
  EXPECT_EQ(drawn.cells, 8u);
  EXPECT_EQ(drawn.missing, 1u);
  EXPECT_EQ(drawn.flipped, 3u);
  EXPECT_EQ(drawn.priority, 1u);
  EXPECT_EQ(drawn.by_line, (std::array<std::size_t, 4>{5, 1, 1, 1}));

  // Only the high priority cells, or only the low.
  const DrawnMap high = draw_map(map, 4, art, PriorityFilter::high);
  EXPECT_EQ(high.filtered, 7u);
  EXPECT_EQ(high.entries[0], 0);
  EXPECT_EQ(high.entries[16], 32 + colour_at(tile, 0, 7));
  const DrawnMap low = draw_map(map, 4, art, PriorityFilter::low);
  EXPECT_EQ(low.filtered, 1u);
  EXPECT_EQ(low.entries[16], 0);
}

// A picture back into tiles and a map: flipped copies are one tile, the same cell in another line
// is one tile, offered tiles come first; drawing the result gives the picture back.
TEST(PlaneMap, PicturesComeBackAsTilesAndAMapWithFlipsFolded) {
  const Bytes tile = asymmetric_tile();
  const Bytes other(32, 0x34);
  const ArtSet art[] = {{tile, 0}, {other, 1}};
  const Bytes map = words({0x0000, 0x0800, 0x1000, 0x1800, 0x6000, 0x0001, 0x2001, 0x0000});
  const DrawnMap drawn = draw_map(map, 4, art);

  std::string why;
  const std::optional<ImportedMap> imported =
      map_from_picture(drawn.entries, drawn.width, drawn.height, 0x100, {}, false, why);
  ASSERT_TRUE(imported) << why;
  EXPECT_EQ(imported->cells, 8u);
  EXPECT_EQ(imported->tiles.size(), 2u * 32);  // the asymmetric tile and the solid one
  EXPECT_EQ(imported->distinct, 2u);
  EXPECT_EQ(imported->saved_by_flips, 3u);
  const ArtSet back[] = {{imported->tiles, 0x100}};
  EXPECT_EQ(draw_map(imported->map, 4, back).entries, drawn.entries);
  EXPECT_EQ(cell_of(static_cast<std::uint16_t>(imported->map[8] << 8 | imported->map[9])).line, 3u);

  // Offered tiles are used first, and counted.
  const ArtSet offered[] = {{other, 0x40}};
  const std::optional<ImportedMap> with_existing =
      map_from_picture(drawn.entries, drawn.width, drawn.height, 0x100, offered, true, why);
  ASSERT_TRUE(with_existing);
  EXPECT_EQ(with_existing->tiles.size(), 32u);
  EXPECT_EQ(with_existing->reused, 2u);
  EXPECT_EQ(with_existing->map[10], 0x80 | 0x00);  // priority set, tile 0x40: 0x8040
  EXPECT_EQ(with_existing->map[11], 0x40);
}

TEST(PlaneMap, RefusesCellsOfTwoLinesAndEntriesPastTheFourLines) {
  std::vector<std::uint8_t> entries(64, 0);
  entries[3] = 0x12;  // line 1
  entries[9] = 0x25;  // line 2
  std::string why;
  EXPECT_FALSE(map_from_picture(entries, 8, 8, 0, {}, false, why));
  EXPECT_EQ(why, "the cell at (0, 0) holds colours of palette lines 1 and 2");
  entries[9] = 64;
  EXPECT_FALSE(map_from_picture(entries, 8, 8, 0, {}, false, why));
  EXPECT_EQ(why, "the pixel at (1, 1) has the entry 64: a map draws 64 (4 lines of 16)");
}

// A full-colour picture: each cell takes the first line that holds all its opaque colours.
TEST(PlaneMap, FullColourCellsTakeTheFirstLineHoldingTheirColours) {
  Palette red = grey_ramp(), blue = grey_ramp();
  red[3] = {255, 0, 0};
  blue[3] = {0, 0, 255};
  blue[4] = {255, 0, 0};
  const Palette lines[] = {red, blue};
  Bytes rgba(16 * 8 * 4, 0);  // two cells, transparent
  auto paint = [&](std::size_t x, Colour c) {
    rgba[4 * x] = c.red;
    rgba[4 * x + 1] = c.green;
    rgba[4 * x + 2] = c.blue;
    rgba[4 * x + 3] = 255;
  };
  paint(0, {255, 0, 0});  // cell 0: red only: line 0, index 3
  paint(8, {255, 0, 0});  // cell 1: red and blue: line 1
  paint(9, {0, 0, 255});
  std::string why;
  const auto entries = entries_from_rgba(rgba, 16, 8, lines, why);
  ASSERT_TRUE(entries) << why;
  EXPECT_EQ((*entries)[0], 3);
  EXPECT_EQ((*entries)[1], 0);  // transparent
  EXPECT_EQ((*entries)[8], 16 + 4);
  EXPECT_EQ((*entries)[9], 16 + 3);
  paint(10, {1, 2, 3});
  EXPECT_FALSE(entries_from_rgba(rgba, 16, 8, lines, why));
  EXPECT_EQ(
      why,
      "the cell at (1, 0) fits no palette line: no line holds all its colours (#010203 is one)");
}

}  // namespace
