// Palette files as TILEPNG and MAPPNG take them (-c) and write them (-C): opened, read in whatever
// format they are in, and refused with the programs' common texts.
#pragma once

#include <optional>
#include <span>

#include "sheet/palette_file.h"

namespace genesis::tools {

inline constexpr const char* PALETTE_FAILURE_TEXT = "Could not open the palette file %s.\n\n";
inline constexpr const char* PALETTE_READ_TEXT = "The palette file %s can't be read: %s.\n\n";
inline constexpr const char* PALETTE_WRITE_TEXT = "Could not write the palette file %s.\n\n";

// The colours of the palette file at `path`; nothing, refused with its text, when it can't be
// opened or read.
std::optional<sheet::PaletteColours> load_palette_file(const char* path);

// Writes the colours to `path` in the format its name says; false, refused, when it can't.
bool save_palette_file(const char* path, std::span<const sheet::Colour> colours);

}  // namespace genesis::tools
