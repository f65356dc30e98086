/*
 * Loads and saves palette files for the tools: each failure is refused with the shared palette
 * texts and gives an empty or false result.
 */
#include "palette_files.h"

#include <string>

#include "frame/frame.h"

namespace genesis::tools {

std::optional<sheet::PaletteColours> load_palette_file(const char* path) {
  const std::optional<frame::InputImage> file = frame::open_named_input<PALETTE_FAILURE_TEXT>(path);
  if (!file) return std::nullopt;
  std::string why;
  // The format is told from both the name and the bytes; saving goes by the name alone.
  std::optional<sheet::PaletteColours> colours =
      sheet::read_palette(sheet::palette_format_of(path, file->bytes()), file->bytes(), why);
  if (!colours) frame::refuse(PALETTE_READ_TEXT, path, why.c_str());
  return colours;
}

bool save_palette_file(const char* path, std::span<const sheet::Colour> colours) {
  if (frame::write_output_file(path,
                               {sheet::write_palette(sheet::palette_format_for(path), colours)}))
    return true;
  frame::refuse(PALETTE_WRITE_TEXT, path);
  return false;
}

}  // namespace genesis::tools
