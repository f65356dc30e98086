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

// True when the bytes start with the PNG signature.
bool is_png(std::span<const std::uint8_t> bytes);

std::optional<ReadPicture> read_png(std::span<const std::uint8_t> bytes, PngError& error);

}  // namespace genesis::tilepng
