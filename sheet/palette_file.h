// Palette files in the formats paint programs read and write, and the console's own:
//   console  16-bit big-endian words 0000BBB0GGG0RRR0, 16 to a line (any file not one of the
//   others) GIMP     a text file that opens with "GIMP Palette"; a colour a line, "R G B" then a
//   name;
//            "Name:", "Columns:" and "#" lines are no colours
//   JASC     a text file that opens with "JASC-PAL", then "0100", the count, and "R G B" lines
//   Adobe    .act: 256 RGB triples (768 bytes), or those and a big-endian count and transparent
//            index (772 bytes), told by the name's extension
// Colours are read as the console shows them: each channel reduced to 3 bits and shown as
// c x 255 / 7, rounded; the count of colours that changed is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheet.h"

namespace genesis::sheet {

enum class PaletteFormat { console, gimp, jasc, act };

// The format of a file to read: by its first bytes (GIMP, JASC), by its name and size (Adobe),
// else the console's words.
PaletteFormat palette_format_of(std::string_view name, std::span<const std::uint8_t> bytes);
// The format to write a file of that name in: .gpl GIMP, .pal JASC, .act Adobe, else the
// console's words.
PaletteFormat palette_format_for(std::string_view name);

struct PaletteColours {
  std::vector<Colour> colours;  // as the console shows them
  std::size_t changed = 0;      // colours that were not console colours, reduced
};

// The colours of a file; nothing, with `why` set, for a text file that can't be read as its
// format says, or a console file of an odd number of bytes.
std::optional<PaletteColours> read_palette(PaletteFormat format,
                                           std::span<const std::uint8_t> bytes, std::string& why);

// A file of the colours in the format (Adobe: padded to 256 colours, with the count).
std::vector<std::uint8_t> write_palette(PaletteFormat format, std::span<const Colour> colours);

// Line `line` of 16 colours; colours past the file's are black. Nothing past the last line that
// holds any colour.
std::optional<Palette> line_of(const PaletteColours& colours, std::size_t line);

}  // namespace genesis::sheet
