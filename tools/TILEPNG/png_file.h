// PNG files of tile sheets, read and written through libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sheet/sheet.h"

namespace genesis::tilepng {

// What TILEPNG writes: 4-bit indexed colour, a palette of 16 entries, index 0 transparent unless
// `opaque`, and the tile count in a text chunk (keyword "Tiles") so that the padding of a last row
// can be told from the tiles.
struct SheetPicture {
  std::size_t width = 0;  // pixels
  std::size_t height = 0;
  std::vector<std::uint8_t> indexes;  // width x height, row by row
  sheet::Palette palette{};
  bool opaque = false;
  std::size_t tile_count = 0;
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

}  // namespace genesis::tilepng
