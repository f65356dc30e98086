// The picture and palette readers on any bytes: a PNG as TILEPNG and MAPPNG read it (and, when it
// is a picture of whole cells, cut into tiles and a map that must draw it again), and every palette
// format. Nothing may crash, leak or read out of bounds, and what is read must be consistent.
#include <cstdint>
#include <string>
#include <vector>

#include "sheet/palette_file.h"
#include "sheet/plane.h"
#include "sheet/png_file.h"

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::string why;
  for (const sheet::PaletteFormat format :
       {sheet::PaletteFormat::console, sheet::PaletteFormat::gimp, sheet::PaletteFormat::jasc,
        sheet::PaletteFormat::act}) {
    const auto colours = sheet::read_palette(format, bytes, why);
    if (colours && colours->changed > colours->colours.size()) __builtin_trap();
  }
  picture::PngError error;
  const auto read = picture::read_png(bytes, error);
  if (!read) return 0;
  const std::size_t pixels = read->width * read->height;
  if ((read->indexed ? read->indexes.size() : read->rgba.size() / 4) != pixels) __builtin_trap();
  if (!read->indexed || read->width % 8 != 0 || read->height % 8 != 0 || pixels > (1u << 16))
    return 0;
  const auto cut =
      sheet::map_from_picture(read->indexes, read->width, read->height, 0, {}, false, why);
  if (!cut) return 0;
  const sheet::ArtSet art[] = {{cut->tiles, 0}};
  const sheet::DrawnMap drawn = sheet::draw_map(cut->map, read->width / 8, art);
  // Drawn again, every pixel of a colour other than 0 comes back as it was.
  for (std::size_t i = 0; i < pixels; ++i) {
    if (read->indexes[i] % 16 != 0 && drawn.entries[i] != read->indexes[i]) __builtin_trap();
  }
  return 0;
}
