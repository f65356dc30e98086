// Plane maps: words that place tiles, drawn as pictures of 64 palette entries (line x 16 + colour),
// and pictures cut back into tiles and a map.
//
// A map word is 16 bits, big-endian in files: bit 15 priority, bits 13-14 the palette line, bit 12
// vertical flip, bit 11 horizontal flip, bits 0-10 the tile index (in video memory, counted in
// 32-byte tiles). A map is W words a row, row after row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sheet.h"

namespace genesis::sheet {

struct MapCell {
  bool priority = false;
  unsigned line = 0;  // 0 to 3
  bool vertical_flip = false;
  bool horizontal_flip = false;
  unsigned tile = 0;  // 0 to 2047
};
MapCell cell_of(std::uint16_t word);
std::uint16_t word_of(const MapCell& cell);

// Tiles loaded into video memory from tile index `first_tile` on.
struct ArtSet {
  std::span<const std::uint8_t> tiles;  // whole 32-byte tiles
  std::size_t first_tile = 0;
};

enum class PriorityFilter { all, low, high };

struct DrawnMap {
  std::size_t width = 0;  // pixels: cells a row x 8
  std::size_t height = 0;
  std::vector<std::uint8_t> entries;  // line x 16 + colour, row by row
  std::size_t cells = 0;
  std::size_t missing = 0;  // cells whose tile no art covers (drawn as colour 0)
  std::size_t flipped = 0;  // cells flipped either way
  std::size_t priority = 0;
  std::size_t filtered = 0;  // cells left out by the priority filter (drawn as entry 0)
  std::array<std::size_t, 4> by_line{};
};

// Draws `map` (big-endian words, `width_cells` a row; a last part row is dropped) through the art
// (a later set covers an earlier one where both load a tile), flips applied.
DrawnMap draw_map(std::span<const std::uint8_t> map, std::size_t width_cells,
                  std::span<const ArtSet> art, PriorityFilter filter = PriorityFilter::all);

struct ImportedMap {
  std::vector<std::uint8_t> tiles;  // the new tiles, numbered from the base on
  std::vector<std::uint8_t> map;    // big-endian words, a row of cells after another
  std::size_t cells = 0;
  std::size_t distinct = 0;        // tiles the cells need, new and offered
  std::size_t saved_by_flips = 0;  // cells that take a tile flipped rather than a new one
  std::size_t reused = 0;          // cells that take an offered tile
};

// Cuts a picture of entries (line x 16 + colour; width and height multiples of 8) into cells and
// makes tiles and a map: a cell's line is the line of its colours other than 0 (all one line, or
// the cell is refused); cells are the same tile under horizontal, vertical and both flips, and
// colour 0 is the same in every line. Tiles offered in `existing` are taken first; new tiles are
// numbered from `base`. `priority` sets bit 15 on every word. Nothing, with `why` naming the cell,
// where a cell holds colours of two lines or an entry of 64 or more, or the tiles run past 2047.
std::optional<ImportedMap> map_from_picture(std::span<const std::uint8_t> entries,
                                            std::size_t width, std::size_t height, std::size_t base,
                                            std::span<const ArtSet> existing, bool priority,
                                            std::string& why);

// The entries of a full-colour picture (RGBA, 4 bytes a pixel) matched exactly against the palette
// lines: alpha 0 is colour 0; each cell takes the first line that holds all its opaque colours (a
// colour at index 0 of that line counts as colour 0). Nothing, with `why` naming the cell and the
// colour, for a cell that fits no line.
std::optional<std::vector<std::uint8_t>> entries_from_rgba(std::span<const std::uint8_t> rgba,
                                                           std::size_t width, std::size_t height,
                                                           std::span<const Palette> lines,
                                                           std::string& why);

}  // namespace genesis::sheet
