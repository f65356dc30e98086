// Tile sheets: art tiles laid out as a picture of 4-bit colour indexes, and back; and the palettes
// the pictures are shown in.
//
// A tile is 8 x 8 pixels of 4 bits, 32 bytes: 8 rows of 4 bytes, the left pixel of each pair in
// the high nibble. A sheet is a grid of tiles `width` tiles wide, filled row by row. With a sprite
// size of W x H tiles, tiles are taken W x H at a time, each group a sprite stored column by column
// (the first H tiles its left column, top to bottom), and the sprites are placed left to right, as
// many to a row of the sheet as fit (at least one). Places of the grid that no tile fills show
// index 0.
//
// A console palette line is 16 big-endian words 0000BBB0GGG0RRR0 (32 bytes); each 3-bit channel c
// is shown as c * 255 / 7, rounded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace genesis::sheet {

inline constexpr std::size_t TILE_BYTES = 32;
inline constexpr std::size_t TILE_PIXELS = 8;

struct Layout {
  std::size_t width = 16;  // the sheet's width in tiles, as asked (with sprites, rounded down to a
                           // whole number of them)
  std::size_t sprite_width = 1;   // W, in tiles
  std::size_t sprite_height = 1;  // H
};

// Where tile `index` of the file stands in the sheet, in tiles, and the sheet's size in tiles for
// `count` tiles (rows of sprites are whole; at least one tile high).
struct Place {
  std::size_t x = 0;
  std::size_t y = 0;
};
Place place_of(const Layout& layout, std::size_t index);
std::size_t sheet_columns(const Layout& layout);
std::size_t sheet_rows(const Layout& layout, std::size_t count);

// The picture of `tiles` (a whole number of tiles): sheet_columns x 8 by sheet_rows x 8 indexes,
// one byte each, row by row.
std::vector<std::uint8_t> tiles_to_indexes(std::span<const std::uint8_t> tiles,
                                           const Layout& layout);

// The first `count` tiles of a picture of `width` x `height` indexes (multiples of 8; each index
// below 16), read in the order tiles_to_indexes lays them out.
std::vector<std::uint8_t> indexes_to_tiles(std::span<const std::uint8_t> indexes, std::size_t width,
                                           std::size_t height, const Layout& layout,
                                           std::size_t count);

// How many tiles a picture of that size holds.
std::size_t tiles_in_picture(std::size_t width, std::size_t height);

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Colour&) const = default;
};
using Palette = std::array<Colour, 16>;

// 16 greys from black to white.
Palette grey_ramp();

// Line `line` of a palette file; nothing when the file holds no such line (32 bytes a line).
std::optional<Palette> palette_line(std::span<const std::uint8_t> file, std::size_t line);

// A channel of 8 bits as the console's 3 bits, rounded, and back.
std::uint8_t channel_to_3_bits(std::uint8_t value);
std::uint8_t channel_from_3_bits(unsigned value);

// How a pixel's colour was matched to a palette index.
enum class MatchKind {
  exact,        // the one index its colour is (see match_colour)
  ambiguous,    // several of indexes 1-15 are its colour: the first of them was taken
  approximate,  // no index is its colour: the nearest was taken
};
struct ColourMatch {
  std::uint8_t index = 0;
  MatchKind kind = MatchKind::exact;
};

// The index of an opaque pixel of colour `colour`: the one index of 1-15 that is that very colour;
// else index 0 when it is (a picture flattened to opaque shows colour 0 as its colour). Several of
// 1-15 are ambiguous, and the first is taken. No index of that colour is approximate, and the
// nearest is taken (squared distance over the three channels; on a tie the lowest of 1-15, then
// 0). A transparent pixel is colour 0 and needs no match.
ColourMatch match_colour(const Palette& palette, const Colour& colour);

// The first pixel of a picture that can't be read as a colour index, and why.
struct PixelFault {
  enum class Kind {
    none,
    index,      // an indexed picture's index above 15
    colour,     // a colour the palette does not hold
    ambiguous,  // a colour the palette holds at several of 1-15
  };
  Kind kind = Kind::none;
  std::size_t x = 0;
  std::size_t y = 0;
  Colour colour;
  std::uint8_t index = 0;  // the index (Kind::index), or the first that holds the colour
};

// The colour indexes of a picture of width x height pixels: an indexed picture's (`pixels` one byte
// each) as they stand, else each RGBA pixel (`pixels` four bytes each) as match_colour finds it, a
// wholly transparent pixel being colour 0. With `approximate`, inexact colours take the index
// match_colour gives and are counted in `approximated`; without, they are refused. Nothing, with
// `fault` set, at the first pixel refused.
std::optional<std::vector<std::uint8_t>> picture_indexes(
    std::span<const std::uint8_t> pixels, bool indexed, std::size_t width, std::size_t height,
    const Palette& palette, bool approximate, std::size_t& approximated, PixelFault& fault);

// How many of a picture's `places` tiles (`tiles`, as indexes_to_tiles reads them) are its own:
// the count it records, when every place after it is colour 0; else all of them.
std::size_t tiles_kept(std::span<const std::uint8_t> tiles, std::size_t places,
                       std::optional<std::size_t> recorded);

}  // namespace genesis::sheet
