// The codecs, the sheet drawing and the putting back of ROMPUT, as C functions for the WebAssembly
// module. genesis.mjs wraps them in JavaScript's idiom.
//
// Every function takes its inputs as pointers into the module's memory (the wrapper copies them
// there and frees them) and leaves its result in one place that the module owns until the next
// call: bytes, a list of numbers, an end position and a picture size; or, on failure, a message,
// the text the programs print for the same fault. They return 1 on success, 0 on failure.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "genesis/crackers.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"
#include "rom/rom.h"
#include "sheet/palette_file.h"
#include "sheet/plane.h"
#include "sheet/sheet.h"
#include "tools/common/palette_files.h"
#include "tools/common/picture_texts.h"

using namespace genesis;

namespace {

// The most a decoder writes, as the programs' output areas hold: 1 MiB.
constexpr std::size_t MOST_DATA = std::size_t{1} << 20;
// The largest picture drawn: what TILEPNG reads and writes.
constexpr std::size_t MOST_PIXELS = std::size_t{1} << 26;

struct Result {
  std::vector<std::uint8_t> data;
  std::vector<std::int32_t> numbers;
  std::int32_t end = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string message;
};
Result result;

std::span<const std::uint8_t> bytes_at(const std::uint8_t* at, std::size_t size) {
  return {at, size};
}

// A failure: the message, formatted as the programs print it but without their blank lines.
[[gnu::format(printf, 1, 2)]] int fail(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  result = Result{};
  result.message = text;
  while (!result.message.empty() && result.message.back() == '\n') result.message.pop_back();
  return 0;
}

bool known_format(int format) { return format >= 0 && format <= 4; }

rom::Format format_of(int format) { return static_cast<rom::Format>(format); }

}  // namespace

extern "C" {

const std::uint8_t* genesis_result_data() { return result.data.data(); }
std::size_t genesis_result_size() { return result.data.size(); }
const std::int32_t* genesis_result_numbers() { return result.numbers.data(); }
std::size_t genesis_result_count() { return result.numbers.size(); }
std::int32_t genesis_result_end() { return result.end; }
std::int32_t genesis_result_width() { return result.width; }
std::int32_t genesis_result_height() { return result.height; }
const char* genesis_message() { return result.message.c_str(); }
void genesis_release() { result = Result{}; }

// Decodes the archive at `offset`: the data and the decoder's end position; for Crackers, the
// modules one after another and, for each, its load location and size.
int genesis_decode(int format, const std::uint8_t* image, std::size_t size, std::size_t offset) {
  if (!known_format(format)) return fail("%i is no format.", format);
  if (offset >= size) {
    return fail("The offset 0x%X is past the end of the image (%i bytes).",
                static_cast<unsigned>(offset), static_cast<int>(size));
  }
  rom::Decoded decoded =
      rom::decode_at(format_of(format), bytes_at(image, size), offset, MOST_DATA);
  if (!decoded.ok) {
    return fail("The archive at 0x%X does not decode as %s: %s.", static_cast<unsigned>(offset),
                rom::name_of(format_of(format)), decoded.why.c_str());
  }
  result = Result{};
  result.data = std::move(decoded.data);
  result.end = static_cast<std::int32_t>(decoded.end);
  for (std::size_t m = 0; m < decoded.load_locations.size(); ++m) {
    result.numbers.push_back(decoded.load_locations[m]);
    result.numbers.push_back(static_cast<std::int32_t>(decoded.module_sizes[m]));
  }
  return 1;
}

// Encodes the data with the suite's smallest encoder of the format (Kozinski, its moduled form,
// Enigma's search, Nemesis).
int genesis_encode(int format, const std::uint8_t* data, std::size_t size) {
  if (!known_format(format) || format == static_cast<int>(rom::Format::crackers)) {
    return fail("%i is no format that encodes data alone.", format);
  }
  std::string why;
  if (size > MOST_DATA) why = "it is more than the 1 MiB the decoders' areas hold";
  std::optional<std::vector<std::uint8_t>> encoded;
  if (why.empty()) encoded = rom::encode(format_of(format), bytes_at(data, size), why);
  if (!encoded) {
    return fail("The data can't be encoded as %s: %s.", rom::name_of(format_of(format)),
                why.c_str());
  }
  result = Result{};
  result.data = std::move(*encoded);
  result.end = static_cast<std::int32_t>(result.data.size());
  return 1;
}

// A Crackers archive of `count` modules: their data one after another, `sizes` and `locations`
// giving each module's size and load location.
int genesis_encode_crackers(const std::uint8_t* data, const std::uint32_t* sizes,
                            const std::uint32_t* locations, std::size_t count) {
  if (count == 0 || count > 65536) return fail("A Crackers archive holds 1 to 65536 modules.");
  std::vector<std::vector<std::uint8_t>> modules(count);
  std::size_t at = 0;
  for (std::size_t m = 0; m < count; ++m) {
    if (locations[m] > 0xFFFF) {
      return fail("Module %i's load location 0x%X is more than 16 bits.", static_cast<int>(m),
                  locations[m]);
    }
    const EncodeStatus status = encode_crackers(bytes_at(data + at, sizes[m]), modules[m],
                                                static_cast<std::uint16_t>(locations[m]));
    if (status != EncodeStatus::finished) {
      return fail(
          status == EncodeStatus::no_memory
              ? "Module %i can't be encoded: there is not enough memory for the work tables."
              : "Module %i can't be encoded: it is more than a module holds.",
          static_cast<int>(m));
    }
    at += sizes[m];
  }
  std::vector<std::uint8_t> archive;
  if (join_crackers_archive(modules, archive) != EncodeStatus::finished) {
    return fail("The modules can't be joined into an archive.");
  }
  result = Result{};
  result.data = std::move(archive);
  result.end = static_cast<std::int32_t>(result.data.size());
  return 1;
}

// Every Nemesis archive a scan finds: offset, end and tile count of each, three numbers apiece.
int genesis_find_nemesis(const std::uint8_t* image, std::size_t size) {
  std::vector<std::int32_t> found;
  if (!find_nemesis_archives(bytes_at(image, size), found)) {
    return fail("There is not enough memory to scan the image.");
  }
  result = Result{};
  std::vector<std::uint8_t> tiles(static_cast<std::size_t>(NEMESIS_MAX_TILES) * 32);
  for (const std::int32_t offset : found) {
    const NemesisResult r = decode_nemesis(bytes_at(image, size), offset, tiles);
    if (r.status != Status::finished) continue;
    result.numbers.insert(result.numbers.end(), {offset, r.end_position, r.tile_count});
  }
  return 1;
}

// Art as a sheet of colour indexes, one byte a pixel: `width` tiles wide, sprites of
// sprite_width x sprite_height tiles stored column by column.
int genesis_draw_art(const std::uint8_t* tiles, std::size_t size, std::size_t width,
                     std::size_t sprite_width, std::size_t sprite_height) {
  if (size == 0 || size % sheet::TILE_BYTES != 0) {
    return fail("The art holds %i bytes, not a whole number of 32-byte tiles.",
                static_cast<int>(size));
  }
  if (width == 0 || sprite_width == 0 || sprite_height == 0 || width > 4096 || sprite_width > 64 ||
      sprite_height > 64) {
    return fail("A sheet is 1 to 4096 tiles wide, of sprites of 1 to 64 tiles a side.");
  }
  const sheet::Layout layout{width, sprite_width, sprite_height};
  const std::size_t count = size / sheet::TILE_BYTES;
  const std::size_t columns = sheet::sheet_columns(layout) * sheet::TILE_PIXELS;
  const std::size_t rows = sheet::sheet_rows(layout, count) * sheet::TILE_PIXELS;
  if (rows > MOST_PIXELS / columns) {
    return fail("The sheet would be %i x %i pixels: a picture holds at most 67108864 pixels.",
                static_cast<int>(columns), static_cast<int>(rows));
  }
  result = Result{};
  result.data = sheet::tiles_to_indexes(bytes_at(tiles, size), layout);
  result.width = static_cast<std::int32_t>(columns);
  result.height = static_cast<std::int32_t>(rows);
  return 1;
}

// A plane map drawn through art loaded from tile `first_tile` on: palette entries (line x 16 +
// colour), one byte a pixel. The numbers: cells, cells no art covers, flipped cells.
int genesis_draw_map(const std::uint8_t* map, std::size_t size, std::size_t width_cells,
                     const std::uint8_t* art, std::size_t art_size, std::size_t first_tile) {
  if (width_cells == 0 || width_cells > 4096) return fail("A map is 1 to 4096 cells wide.");
  if (size < 2 * width_cells) {
    return fail("The map holds %i bytes: not one row of %i cells of 2 bytes.",
                static_cast<int>(size), static_cast<int>(width_cells));
  }
  if (art_size % sheet::TILE_BYTES != 0) {
    return fail("The art holds %i bytes, not a whole number of 32-byte tiles.",
                static_cast<int>(art_size));
  }
  const sheet::ArtSet set{bytes_at(art, art_size), first_tile};
  sheet::DrawnMap drawn = sheet::draw_map(bytes_at(map, size), width_cells, {&set, 1});
  result = Result{};
  result.data = std::move(drawn.entries);
  result.width = static_cast<std::int32_t>(drawn.width);
  result.height = static_cast<std::int32_t>(drawn.height);
  result.numbers = {static_cast<std::int32_t>(drawn.cells),
                    static_cast<std::int32_t>(drawn.missing),
                    static_cast<std::int32_t>(drawn.flipped)};
  return 1;
}

// A picture back into tiles, as TILEPNG reads one: an indexed picture's indexes as they stand,
// else each RGBA pixel matched exactly against the 16 colours of `palette` (RGB triples). With a
// recorded tile count (0 or more; -1 for none), the places after it are dropped when blank.
int genesis_picture_tiles(const std::uint8_t* pixels, std::size_t size, std::size_t width,
                          std::size_t height, int indexed, const std::uint8_t* palette,
                          std::size_t sprite_width, std::size_t sprite_height, int recorded) {
  const std::size_t across = sheet::TILE_PIXELS * sprite_width;
  const std::size_t down = sheet::TILE_PIXELS * sprite_height;
  if (across == 0 || down == 0 || width == 0 || height == 0 || width % across != 0 ||
      height % down != 0) {
    return fail(
        "The picture is %i x %i pixels: its width must be a multiple of %i and its height "
        "of %i.",
        static_cast<int>(width), static_cast<int>(height), static_cast<int>(across),
        static_cast<int>(down));
  }
  if (width > MOST_PIXELS / height) return fail("A picture holds at most 67108864 pixels.");
  const std::size_t channels = indexed != 0 ? 1 : 4;
  if (size != width * height * channels) {
    return fail("The picture's pixels are %i bytes, not %i x %i x %i.", static_cast<int>(size),
                static_cast<int>(width), static_cast<int>(height), static_cast<int>(channels));
  }
  sheet::Palette colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  }
  std::size_t approximated = 0;
  sheet::PixelFault fault;
  const std::optional<std::vector<std::uint8_t>> indexes = sheet::picture_indexes(
      bytes_at(pixels, size), indexed != 0, width, height, colours, false, approximated, fault);
  if (!indexes) {
    const int x = static_cast<int>(fault.x);
    const int y = static_cast<int>(fault.y);
    const sheet::Colour& c = fault.colour;
    switch (fault.kind) {
      case sheet::PixelFault::Kind::index:
        return fail(tools::INDEX_TEXT, x, y, static_cast<int>(fault.index));
      case sheet::PixelFault::Kind::ambiguous:
        return fail(tools::AMBIGUOUS_TEXT, x, y, c.red, c.green, c.blue, fault.index);
      default:
        return fail(tools::COLOUR_TEXT, x, y, c.red, c.green, c.blue);
    }
  }
  const sheet::Layout layout{width / sheet::TILE_PIXELS, sprite_width, sprite_height};
  const std::size_t places = sheet::tiles_in_picture(width, height);
  std::vector<std::uint8_t> tiles =
      sheet::indexes_to_tiles(*indexes, width, height, layout, places);
  std::optional<std::size_t> count;
  if (recorded >= 0) count = static_cast<std::size_t>(recorded);
  tiles.resize(sheet::tiles_kept(tiles, places, count) * sheet::TILE_BYTES);
  result = Result{};
  result.data = std::move(tiles);
  return 1;
}

// The colours of a palette file (told by its name and bytes, as TILEPNG takes one), RGB triples as
// the console shows them; the number: how many were reduced to console colours.
int genesis_read_palette(const char* name, const std::uint8_t* bytes, std::size_t size) {
  std::string why;
  const std::optional<sheet::PaletteColours> colours = sheet::read_palette(
      sheet::palette_format_of(name, bytes_at(bytes, size)), bytes_at(bytes, size), why);
  if (!colours) return fail(tools::PALETTE_READ_TEXT, name, why.c_str());
  result = Result{};
  for (const sheet::Colour& c : colours->colours)
    result.data.insert(result.data.end(), {c.red, c.green, c.blue});
  result.numbers = {static_cast<std::int32_t>(colours->changed)};
  return 1;
}

// A palette file of `count` RGB colours in the format its name says (.gpl, .pal, .act, else the
// console's words).
int genesis_write_palette(const char* name, const std::uint8_t* rgb, std::size_t count) {
  std::vector<sheet::Colour> colours(count);
  for (std::size_t i = 0; i < count; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  result = Result{};
  result.data = sheet::write_palette(sheet::palette_format_for(name), colours);
  return 1;
}

// ROMPUT in place: the data encoded in the format, put over the archive at `offset` when it fits
// the bytes the old one uses (the rest of them left as they were), the header's checksum fixed, and
// the new archive decoded back from the new image. The numbers: slot, new archive's size, old and
// new checksum (-1 without a console header).
int genesis_put_back(int format, const std::uint8_t* image_at, std::size_t size, std::size_t offset,
                     const std::uint8_t* data_at, std::size_t data_size) {
  if (!known_format(format)) return fail("%i is no format.", format);
  const rom::Format f = format_of(format);
  const char* name = rom::name_of(f);
  std::vector<std::uint8_t> image(image_at, image_at + size);
  const rom::Decoded old = rom::archive_at(f, image, offset, MOST_DATA);
  if (offset >= size || !old.ok) {
    return fail(
        "The archive at 0x%X does not decode as %s (%s): only an archive that can be read "
        "is replaced.",
        static_cast<unsigned>(offset), name,
        offset >= size ? "it is past the end of the image" : old.why.c_str());
  }
  const std::size_t slot = old.used_end - offset;
  rom::Replacement made = rom::replacement_of(f, bytes_at(data_at, data_size), false, MOST_DATA);
  if (made.fault == rom::Replacement::Fault::not_decodable) {
    return fail("The data does not decode as %s: %s.", name, made.why.c_str());
  }
  if (made.fault == rom::Replacement::Fault::not_encodable) {
    return fail("The data can't be encoded as %s: %s.", name, made.why.c_str());
  }
  const std::vector<std::uint8_t>& archive = made.archive;
  if (archive.size() > slot) {
    const auto needed = static_cast<int>(archive.size());
    return fail(
        "The new archive takes %i bytes, %i more than its slot of %i bytes at 0x%X: "
        "nothing was written.",
        needed, needed - static_cast<int>(slot), static_cast<int>(slot),
        static_cast<unsigned>(offset));
  }
  std::copy(archive.begin(), archive.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  const bool header = rom::has_console_header(image);
  const std::int32_t old_checksum = header ? rom::stored_checksum(image) : -1;
  const std::int32_t new_checksum = header ? rom::computed_checksum(image) : -1;
  if (header) rom::store_checksum(image, static_cast<std::uint16_t>(new_checksum));
  if (!rom::decodes_to(f, image, offset, made.data, MOST_DATA)) {
    return fail("The new image does not decode back to the data at 0x%X: nothing was written.",
                static_cast<unsigned>(offset));
  }
  result = Result{};
  result.data = std::move(image);
  result.numbers = {static_cast<std::int32_t>(slot), static_cast<std::int32_t>(archive.size()),
                    old_checksum, new_checksum};
  return 1;
}

}  // extern "C"
