// PNG files of tile sheets and plane maps, read and written through libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sheet/sheet.h"

namespace genesis::picture {

// What TILEPNG and MAPPNG write: indexed colour, 4 bits a pixel for a palette of up to 16 entries
// (TILEPNG's), else 8; the alpha of the first entries (a tRNS chunk: TILEPNG's entry 0, MAPPNG's
// entry 0 of every line, unless opaque); and a tile count in a text chunk (keyword "Tiles") when
// there is one, so that the padding of a last row can be told from the tiles.
struct SheetPicture {
  std::size_t width = 0;  // pixels
  std::size_t height = 0;
  std::vector<std::uint8_t> indexes;  // width x height, row by row
  std::vector<sheet::Colour> palette;
  std::vector<std::uint8_t> alpha;  // of the first entries; empty when all are opaque
  std::optional<std::size_t> tile_count;
};

// Why a PNG could not be read or written: libpng's text, and whether memory ran out.
struct PngError {
  std::string text;
  bool no_memory = false;
};

// The PNG file's bytes, or nothing with `error` set.
std::optional<std::vector<std::uint8_t>> write_png(const SheetPicture& picture, PngError& error);

// Any PNG as read: palette indexes when it is indexed colour, else 8-bit RGBA.
struct ReadPicture {
  std::size_t width = 0;
  std::size_t height = 0;
  bool indexed = false;
  std::vector<std::uint8_t> indexes;      // width x height, when indexed
  std::vector<std::uint8_t> rgba;         // width x height x 4, when not
  std::optional<std::size_t> tile_count;  // from a "Tiles" text chunk
};

// The largest picture read or written: at most 2^26 pixels (a sheet of 1048576 tiles), at most
// 1000000 a side (libpng's own limit, set on both ways). A sheet that reading would refuse is not
// written.
inline constexpr std::size_t MOST_PIXELS = std::size_t{1} << 26;
inline constexpr std::size_t MOST_SIDE = 1000000;
inline bool sheet_fits(std::size_t width, std::size_t height) {
  return width > 0 && height > 0 && width <= MOST_SIDE && height <= MOST_SIDE &&
         width <= MOST_PIXELS / height;
}

// True when the bytes start with the PNG signature.
bool is_png(std::span<const std::uint8_t> bytes);

std::optional<ReadPicture> read_png(std::span<const std::uint8_t> bytes, PngError& error);

}  // namespace genesis::picture
