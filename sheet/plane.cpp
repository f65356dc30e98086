/*
 * Converts between plane maps and pictures of palette entries. draw_map loads the art sets into a
 * table of tile addresses laid out like video memory, decodes each big-endian map word with
 * cell_of and paints its tile, flipped, into a picture while counting the cells by kind.
 * map_from_picture goes the other way: it cuts a picture into 8x8 cells, looks each one up among
 * the known tiles in all four flips, appends the tiles it hasn't seen and encodes the words with
 * word_of. entries_from_rgba makes such a picture from RGBA by exact colour matching against
 * palette lines.
 */
#include "plane.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace genesis::sheet {
namespace {

// The 11-bit tile field reaches 0 to 2047, so tables of this size take any index a word can hold.
constexpr std::size_t MOST_TILES = 2048;

// A tile's 64 colour indexes, row by row.
using TilePixels = std::array<std::uint8_t, 64>;

// A tile is 32 bytes at 4 bits a pixel, with the left pixel in the high nibble: 0x1F gives 1 then
// 15.
TilePixels pixels_of(std::span<const std::uint8_t> tile) {
  TilePixels pixels{};
  for (std::size_t i = 0; i < 32; ++i) {
    pixels[2 * i] = tile[i] >> 4;
    pixels[2 * i + 1] = tile[i] & 0x0F;
  }
  return pixels;
}

TilePixels flipped(const TilePixels& pixels, bool horizontal, bool vertical) {
  TilePixels out{};
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      // Reads from the mirrored place, so both flips together turn the tile half a turn: out (0,0)
      // comes from (7,7).
      out[y * 8 + x] = pixels[(vertical ? 7 - y : y) * 8 + (horizontal ? 7 - x : x)];
    }
  }
  return out;
}

void append_tile(std::vector<std::uint8_t>& tiles, const TilePixels& pixels) {
  for (std::size_t i = 0; i < 32; ++i)
    tiles.push_back(static_cast<std::uint8_t>(pixels[2 * i] << 4 | pixels[2 * i + 1]));
}

}  // namespace

MapCell cell_of(std::uint16_t word) {
  // 0xA805 decodes as priority, line (0xA805 >> 13) & 3 = 1, no vertical flip, horizontal flip,
  // and tile 5.
  return {(word & 0x8000) != 0, (word >> 13) & 3u, (word & 0x1000) != 0, (word & 0x0800) != 0,
          word & 0x07FFu};
}

std::uint16_t word_of(const MapCell& cell) {
  return static_cast<std::uint16_t>((cell.priority ? 0x8000u : 0u) | (cell.line & 3u) << 13 |
                                    (cell.vertical_flip ? 0x1000u : 0u) |
                                    (cell.horizontal_flip ? 0x0800u : 0u) | (cell.tile & 0x07FFu));
}

DrawnMap draw_map(std::span<const std::uint8_t> map, std::size_t width_cells,
                  std::span<const ArtSet> art, PriorityFilter filter) {
  DrawnMap drawn;
  if (width_cells == 0) return drawn;
  // Trailing words that make no whole row are dropped: 130 bytes 8 cells wide are 65 words, so 8
  // rows.
  const std::size_t rows = map.size() / 2 / width_cells;
  drawn.width = width_cells * 8;
  drawn.height = rows * 8;
  drawn.entries.assign(drawn.width * drawn.height, 0);
  // Video memory as the art loads it: which tiles are covered, and by what.
  std::vector<const std::uint8_t*> memory(MOST_TILES, nullptr);
  for (const ArtSet& set : art) {
    // A later set overwrites an earlier one's entries; tiles past 2047 and a last part tile are
    // left out.
    for (std::size_t t = 0; t < set.tiles.size() / 32 && set.first_tile + t < MOST_TILES; ++t)
      memory[set.first_tile + t] = set.tiles.data() + 32 * t;
  }
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < width_cells; ++column) {
      const std::size_t at = 2 * (row * width_cells + column);
      const MapCell cell = cell_of(static_cast<std::uint16_t>(map[at] << 8 | map[at + 1]));
      ++drawn.cells;
      // A filtered cell keeps entry 0 and counts only in `cells` and `filtered`.
      if ((filter == PriorityFilter::low && cell.priority) ||
          (filter == PriorityFilter::high && !cell.priority)) {
        ++drawn.filtered;
        continue;
      }
      drawn.by_line[cell.line] += 1;
      if (cell.horizontal_flip || cell.vertical_flip) ++drawn.flipped;
      if (cell.priority) ++drawn.priority;
      const std::uint8_t* tile = memory[cell.tile];
      if (tile == nullptr) ++drawn.missing;
      // A tile no art covers is drawn as colour 0 of its own line, so its entries are line x 16,
      // not 0.
      const TilePixels pixels = tile == nullptr ? TilePixels{}
                                                : flipped(pixels_of({tile, 32}),
                                                          cell.horizontal_flip, cell.vertical_flip);
      for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
          drawn.entries[(row * 8 + y) * drawn.width + column * 8 + x] =
              static_cast<std::uint8_t>(cell.line * 16 + pixels[y * 8 + x]);
        }
      }
    }
  }
  return drawn;
}

std::optional<ImportedMap> map_from_picture(std::span<const std::uint8_t> entries,
                                            std::size_t width, std::size_t height, std::size_t base,
                                            std::span<const ArtSet> existing, bool priority,
                                            std::string& why) {
  ImportedMap result;
  // Every tile known so far, in each of its four flips, to the word that draws it so.
  std::map<TilePixels, MapCell> known;
  // Each of the four flips maps to this tile. try_emplace keeps the first mapping, so earlier
  // tiles win and a symmetric tile's matching flips stay unflipped.
  auto offer = [&](const TilePixels& pixels, unsigned tile) {
    for (const bool vertical : {false, true}) {
      for (const bool horizontal : {false, true}) {
        known.try_emplace(flipped(pixels, horizontal, vertical),
                          MapCell{priority, 0, vertical, horizontal, tile});
      }
    }
  };
  std::vector<bool> offered(MOST_TILES, false);
  for (const ArtSet& set : existing) {
    for (std::size_t t = 0; t < set.tiles.size() / 32 && set.first_tile + t < MOST_TILES; ++t) {
      offer(pixels_of(set.tiles.subspan(32 * t, 32)), static_cast<unsigned>(set.first_tile + t));
      offered[set.first_tile + t] = true;
    }
  }
  std::vector<bool> used(MOST_TILES, false);
  char text[160];
  // Rows and columns past the last whole cell are left out.
  for (std::size_t row = 0; row < height / 8; ++row) {
    for (std::size_t column = 0; column < width / 8; ++column) {
      TilePixels pixels{};
      int line = -1;
      // A cell of colour 0 alone keeps the line its pixels are in, when they agree on one.
      int zero_line = entries[row * 8 * width + column * 8] / 16;
      for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
          const std::uint8_t entry = entries[(row * 8 + y) * width + column * 8 + x];
          if (entry >= 64) {
            std::snprintf(
                text, sizeof text,
                "the pixel at (%zu, %zu) has the entry %u: a map draws 64 (4 lines of 16)",
                column * 8 + x, row * 8 + y, static_cast<unsigned>(entry));
            why = text;
            return std::nullopt;
          }
          // Only the colour is kept, so the same shape in different lines shares one tile.
          pixels[y * 8 + x] = entry % 16;
          if (entry % 16 == 0) {
            if (entry / 16 != zero_line) zero_line = 0;
            continue;
          }
          if (line >= 0 && line != entry / 16) {
            std::snprintf(text, sizeof text,
                          "the cell at (%zu, %zu) holds colours of palette lines %d and %u", column,
                          row, line, static_cast<unsigned>(entry / 16));
            why = text;
            return std::nullopt;
          }
          line = entry / 16;
        }
      }
      ++result.cells;
      MapCell cell;
      const auto found = known.find(pixels);
      if (found != known.end()) {
        cell = found->second;
        // Hits on tiles from `existing` count as reused; hits on new tiles through a flip count as
        // saved, and an unflipped repeat of a new tile counts as neither.
        if (offered[cell.tile]) {
          ++result.reused;
        } else if (cell.horizontal_flip || cell.vertical_flip) {
          ++result.saved_by_flips;
        }
      } else {
        // New tiles are numbered on from `base`: base 100 with 3 new tiles so far gives 103. A
        // base of 2048 or more refuses the first new tile.
        const std::size_t tile = base + result.tiles.size() / 32;
        if (tile >= MOST_TILES) {
          std::snprintf(text, sizeof text,
                        "the cell at (%zu, %zu) needs tile %zu: a map word holds 0 to 2047", column,
                        row, tile);
          why = text;
          return std::nullopt;
        }
        append_tile(result.tiles, pixels);
        offer(pixels, static_cast<unsigned>(tile));
        cell = MapCell{priority, 0, false, false, static_cast<unsigned>(tile)};
      }
      used[cell.tile] = true;
      // `line` stays negative only for a cell of colour 0 alone.
      cell.line = static_cast<unsigned>(line < 0 ? zero_line : line);
      const std::uint16_t word = word_of(cell);
      result.map.push_back(static_cast<std::uint8_t>(word >> 8));
      result.map.push_back(static_cast<std::uint8_t>(word));
    }
  }
  // Counts tile indexes, not pixel patterns.
  result.distinct = static_cast<std::size_t>(std::count(used.begin(), used.end(), true));
  return result;
}

std::optional<std::vector<std::uint8_t>> entries_from_rgba(std::span<const std::uint8_t> rgba,
                                                           std::size_t width, std::size_t height,
                                                           std::span<const Palette> lines,
                                                           std::string& why) {
  // Zero-filled, so transparent pixels and pixels past the last whole cell stay at entry 0.
  std::vector<std::uint8_t> entries(width * height, 0);
  char text[160];
  for (std::size_t row = 0; row < height / 8; ++row) {
    for (std::size_t column = 0; column < width / 8; ++column) {
      // The first line that holds every opaque colour of the cell.
      std::size_t chosen = lines.size();
      Colour missing{};
      for (std::size_t l = 0; l < lines.size() && chosen == lines.size(); ++l) {
        bool fits = true;
        for (std::size_t y = 0; y < 8 && fits; ++y) {
          for (std::size_t x = 0; x < 8 && fits; ++x) {
            const std::uint8_t* p = rgba.data() + 4 * ((row * 8 + y) * width + column * 8 + x);
            if (p[3] == 0) continue;
            const Colour colour{p[0], p[1], p[2]};
            // Matches exact RGB over all 16 entries, index 0 included.
            fits = std::find(lines[l].begin(), lines[l].end(), colour) != lines[l].end();
            // The loops stop at the first miss, so `missing` names the first colour the last line
            // tried lacks.
            if (!fits) missing = colour;
          }
        }
        if (fits) chosen = l;
      }
      if (chosen == lines.size()) {
        std::snprintf(
            text, sizeof text,
            "the cell at (%zu, %zu) fits no palette line: no line holds all its colours (#%02X%02X%02X is one)",
            column, row, missing.red, missing.green, missing.blue);
        why = text;
        return std::nullopt;
      }
      for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
          const std::size_t at = (row * 8 + y) * width + column * 8 + x;
          const std::uint8_t* p = rgba.data() + 4 * at;
          if (p[3] == 0) continue;
          const Palette& palette = lines[chosen];
          const Colour colour{p[0], p[1], p[2]};
          // The colour's first index of 1-15 in the line, else 0.
          std::size_t index = 0;
          // Searching from 1 means a colour at both 0 and 5 takes 5, and a colour found only at
          // index 0 becomes colour 0.
          for (std::size_t i = 1; i < 16 && index == 0; ++i) {
            if (palette[i] == colour) index = i;
          }
          // From a fifth line on, entries are 64 or more, which map_from_picture refuses.
          entries[at] = static_cast<std::uint8_t>(chosen * 16 + index);
        }
      }
    }
  }
  return entries;
}

}  // namespace genesis::sheet
