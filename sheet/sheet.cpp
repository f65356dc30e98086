/*
 * Converts between tile data and a picture of 4-bit colour indexes, and between console palette
 * words and 8-bit colours. place_of gives each tile's spot in the grid, and both tiles_to_indexes
 * and indexes_to_tiles use it, so each direction undoes the other; sheet_columns and sheet_rows
 * size the picture. match_colour and picture_indexes turn a read picture's pixels back into
 * indexes, and tiles_kept uses a recorded count to drop a last row's padding. None of the
 * functions keep state between calls.
 */
#include "sheet.h"

#include <algorithm>

namespace genesis::sheet {

namespace {

// Whole sprites that fit across the sheet: width 16 with sprite width 3 gives 5. A sprite wider
// than the sheet still gets one to a row through the max.
std::size_t sprites_per_row(const Layout& layout) {
  return std::max<std::size_t>(1, layout.width / layout.sprite_width);
}

}  // namespace

// Worked example: width 16, sprite 2 x 3, index 13. Then sprite_tiles is 6, sprite 2, inside 1 and
// per_row 8, so x = 2*2 + 1/3 = 4 and y = 0 + 1%3 = 1. Inside a sprite, inside / H picks the
// column and inside % H the row.
Place place_of(const Layout& layout, std::size_t index) {
  const std::size_t sprite_tiles = layout.sprite_width * layout.sprite_height;
  const std::size_t sprite = index / sprite_tiles;
  const std::size_t inside = index % sprite_tiles;
  const std::size_t per_row = sprites_per_row(layout);
  return {(sprite % per_row) * layout.sprite_width + inside / layout.sprite_height,
          (sprite / per_row) * layout.sprite_height + inside % layout.sprite_height};
}

// Counts whole sprites only, so a requested width of 16 with sprites 3 wide gives 15 columns.
std::size_t sheet_columns(const Layout& layout) {
  return sprites_per_row(layout) * layout.sprite_width;
}

std::size_t sheet_rows(const Layout& layout, std::size_t count) {
  const std::size_t sprite_tiles = layout.sprite_width * layout.sprite_height;
  // At least one sprite, even for zero tiles, so the picture is never empty. With count 7 and
  // sprite 2 x 3: sprites 2, per_row 8, so there is 1 sprite row of 3 tiles.
  const std::size_t sprites = std::max<std::size_t>(1, (count + sprite_tiles - 1) / sprite_tiles);
  const std::size_t per_row = sprites_per_row(layout);
  return (sprites + per_row - 1) / per_row * layout.sprite_height;
}

std::vector<std::uint8_t> tiles_to_indexes(std::span<const std::uint8_t> tiles,
                                           const Layout& layout) {
  // Trailing bytes short of a whole tile are dropped by this division.
  const std::size_t count = tiles.size() / TILE_BYTES;
  const std::size_t width = sheet_columns(layout) * TILE_PIXELS;
  // Zero-filled, so places that no tile reaches show index 0.
  std::vector<std::uint8_t> indexes(width * sheet_rows(layout, count) * TILE_PIXELS, 0);
  for (std::size_t t = 0; t < count; ++t) {
    const Place place = place_of(layout, t);
    for (std::size_t row = 0; row < TILE_PIXELS; ++row) {
      std::uint8_t* line =
          indexes.data() + (place.y * TILE_PIXELS + row) * width + place.x * TILE_PIXELS;
      for (std::size_t pair = 0; pair < TILE_PIXELS / 2; ++pair) {
        // Each tile row is 4 bytes of two pixels each, the left pixel in the high nibble.
        const std::uint8_t byte = tiles[t * TILE_BYTES + row * 4 + pair];
        line[2 * pair] = byte >> 4;
        line[2 * pair + 1] = byte & 0x0F;
      }
    }
  }
  return indexes;
}

std::size_t tiles_in_picture(std::size_t width, std::size_t height) {
  return (width / TILE_PIXELS) * (height / TILE_PIXELS);
}

std::vector<std::uint8_t> indexes_to_tiles(std::span<const std::uint8_t> indexes, std::size_t width,
                                           std::size_t height, const Layout& layout,
                                           std::size_t count) {
  std::vector<std::uint8_t> tiles(count * TILE_BYTES, 0);
  for (std::size_t t = 0; t < count; ++t) {
    const Place place = place_of(layout, t);
    // A tile whose place lies outside the picture is left as 32 zero bytes.
    if ((place.x + 1) * TILE_PIXELS > width || (place.y + 1) * TILE_PIXELS > height) continue;
    for (std::size_t row = 0; row < TILE_PIXELS; ++row) {
      const std::uint8_t* line =
          indexes.data() + (place.y * TILE_PIXELS + row) * width + place.x * TILE_PIXELS;
      for (std::size_t pair = 0; pair < TILE_PIXELS / 2; ++pair) {
        // The left index goes to the high nibble and the right index is masked to the low one.
        tiles[t * TILE_BYTES + row * 4 + pair] =
            static_cast<std::uint8_t>(line[2 * pair] << 4 | (line[2 * pair + 1] & 0x0F));
      }
    }
  }
  return tiles;
}

Palette grey_ramp() {
  Palette palette;
  for (unsigned i = 0; i < 16; ++i) {
    // i * 17 spreads 0-15 evenly over 0-255: 15 * 17 = 255.
    const auto grey = static_cast<std::uint8_t>(i * 17);
    palette[i] = {grey, grey, grey};
  }
  return palette;
}

std::uint8_t channel_from_3_bits(unsigned value) {
  // Rounds to nearest: 3 gives (765 + 3) / 7 = 109, close to 109.3; 7 gives 255.
  return static_cast<std::uint8_t>((value * 255 + 3) / 7);
}

std::uint8_t channel_to_3_bits(std::uint8_t value) {
  // Rounds to nearest, so it undoes channel_from_3_bits: 109 gives (763 + 127) / 255 = 3.
  return static_cast<std::uint8_t>((value * 7u + 127) / 255);
}

std::optional<Palette> palette_line(std::span<const std::uint8_t> file, std::size_t line) {
  if ((line + 1) * 32 > file.size()) return std::nullopt;
  Palette palette;
  for (std::size_t i = 0; i < 16; ++i) {
    // A big-endian word; red is read from bits 1-3, green from 5-7 and blue from 9-11.
    const unsigned word =
        static_cast<unsigned>(file[line * 32 + 2 * i]) << 8 | file[line * 32 + 2 * i + 1];
    palette[i] = {channel_from_3_bits((word >> 1) & 7), channel_from_3_bits((word >> 5) & 7),
                  channel_from_3_bits((word >> 9) & 7)};
  }
  return palette;
}

ColourMatch match_colour(const Palette& palette, const Colour& colour) {
  int found = 0;
  std::uint8_t first = 0;
  // Counts every match among 1-15. The post-increment test is true only on the first match, so
  // `first` keeps the lowest.
  for (std::uint8_t i = 1; i < palette.size(); ++i) {
    if (palette[i] == colour && found++ == 0) first = i;
  }
  if (found == 1) return {first, MatchKind::exact};
  if (found > 1) return {first, MatchKind::ambiguous};
  // Index 0 is an exact match only when none of 1-15 is the colour.
  if (palette[0] == colour) return {0, MatchKind::exact};
  auto distance = [&](const Colour& entry) {
    auto square = [](int a, int b) { return (a - b) * (a - b); };
    return square(entry.red, colour.red) + square(entry.green, colour.green) +
           square(entry.blue, colour.blue);
  };
  // The search starts at 1, visits 2-15 and then 0, and moves only on a strictly smaller distance.
  // So ties keep the lowest of 1-15, and 0 wins only when it is strictly nearer.
  ColourMatch nearest{1, MatchKind::approximate};
  for (const std::uint8_t i :
       std::initializer_list<std::uint8_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}) {
    if (distance(palette[i]) < distance(palette[nearest.index])) nearest.index = i;
  }
  return nearest;
}

std::optional<std::vector<std::uint8_t>> picture_indexes(
    std::span<const std::uint8_t> pixels, bool indexed, std::size_t width, std::size_t height,
    const Palette& palette, bool approximate, std::size_t& approximated, PixelFault& fault) {
  // Starts at zero, so transparent RGBA pixels, which are skipped below, stay colour 0.
  std::vector<std::uint8_t> indexes(width * height);
  approximated = 0;
  for (std::size_t at = 0; at < indexes.size(); ++at) {
    fault.x = at % width;
    fault.y = at / width;
    if (indexed) {
      if (pixels[at] > 15) {
        fault.kind = PixelFault::Kind::index;
        fault.index = pixels[at];
        return std::nullopt;
      }
      indexes[at] = pixels[at];
      continue;
    }
    const std::uint8_t* rgba = pixels.data() + 4 * at;
    // Only alpha 0 counts as transparent; any partial alpha is matched by its colour.
    if (rgba[3] == 0) continue;
    const Colour colour{rgba[0], rgba[1], rgba[2]};
    const ColourMatch match = match_colour(palette, colour);
    if (match.kind != MatchKind::exact) {
      if (!approximate) {
        fault.kind = match.kind == MatchKind::ambiguous ? PixelFault::Kind::ambiguous
                                                        : PixelFault::Kind::colour;
        fault.colour = colour;
        fault.index = match.index;
        return std::nullopt;
      }
      // Both ambiguous and approximate matches are counted here.
      ++approximated;
    }
    indexes[at] = match.index;
  }
  fault = PixelFault{};
  return indexes;
}

std::size_t tiles_kept(std::span<const std::uint8_t> tiles, std::size_t places,
                       std::optional<std::size_t> recorded) {
  // With no recorded count, or one larger than the places, every place is kept.
  if (!recorded || *recorded > places) return places;
  const auto beyond = tiles.begin() + static_cast<std::ptrdiff_t>(*recorded * TILE_BYTES);
  // Example: 20 places, recorded 18. If tiles 18-19 are all zero bytes the answer is 18; any
  // nonzero byte makes it 20.
  return std::all_of(beyond, tiles.end(), [](std::uint8_t byte) { return byte == 0; }) ? *recorded
                                                                                       : places;
}

}  // namespace genesis::sheet
