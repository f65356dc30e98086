// TILEPNG infile outfile [options]: a file of art tiles to a PNG picture of them, or (when infile
// is a PNG, by its signature) a PNG picture back to tiles.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "sheet/palette_file.h"
#include "sheet/png_file.h"
#include "sheet/sheet.h"
#include "tools/common/palette_files.h"
#include "tools/common/picture_texts.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

constexpr const char* USAGE_TEXT =
    "Converts art tiles to a PNG picture, and a PNG picture back to art tiles.\n\nTILEPNG infile outfile [<options>]\ninfile:\t\tA file of tiles (32 bytes each), or a PNG picture of them.\noutfile:\tThe PNG picture, or the file of tiles, to create.\n\n<options>\n-w N\tMake the sheet N tiles wide (16 by default).\n-s WxH\tLay the tiles out as sprites of W x H tiles, each stored column by\n\tcolumn.\n-c FILE\tTake the colours from a palette file: 16-bit words 0000BBB0GGG0RRR0,\n\t16 to a line, or a GIMP, JASC-PAL or Adobe (.act) palette.\n-C FILE\tWrite the palette in use to FILE: GIMP (.gpl), JASC-PAL (.pal), Adobe\n\t(.act), or else the console's words.\n-l N\tUse line N of the palette file (0 by default).\n-o\tShow colour 0 opaque (it is transparent by default).\n-n COUNT\tWrite only the first COUNT tiles of a PNG picture.\n-a\tTake a colour the palette does not hold exactly as its nearest, and one\n\tit holds at several indexes as the first (refused by default).\n-z\tComplete a last part of a tile with zero bytes instead of refusing it.\n\n";
constexpr const char* PALETTE_LINE_TEXT =
    "The palette file %s holds %i lines of 16 colours: it has no line %i.\n\n";
constexpr const char* REPORT_REDUCED =
    "Colours reduced:\t%i of the palette file's were no console colours\n\n";
constexpr const char* REPORT_PALETTE_WRITTEN = "Palette written:\t%s\n\n";
constexpr const char* OPTION_TEXT = "The option %s needs %s.\n\n";
constexpr const char* TO_PNG_PROGRESS_TEXT = "Converting tiles to PNG......\t";
constexpr const char* TO_TILES_PROGRESS_TEXT = "Converting PNG to tiles......\t";
constexpr const char* DONE_TEXT = "Done!\n\n";
constexpr const char* ERROR_TEXT = "Error!\n\n";
constexpr const char* PART_TILE_TEXT =
    "The source file holds %i bytes, not a whole number of 32-byte tiles (-z completes the last with zero bytes).\n\n";
constexpr const char* NO_TILES_TEXT = "The source file holds no tiles.\n\n";
constexpr const char* PNG_FAILURE_TEXT = "The picture could not be read: %s.\n\n";
constexpr const char* PNG_WRITE_FAILURE_TEXT = "The picture could not be made: %s.\n\n";
constexpr const char* PICTURE_SIZE_TEXT =
    "The picture is %i x %i pixels: its width must be a multiple of %i and its height of %i.\n\n";
constexpr const char* SHEET_SIZE_TEXT =
    "The sheet would be %lli x %lli pixels: a picture holds at most 67108864 pixels and 1000000 a side, or it could not be read back (-w sets the width in tiles).\n\n";
constexpr const char* ZERO_COUNT_TEXT =
    "The picture's tile count is 0: it holds no tiles to write (-n COUNT takes some).\n\n";
constexpr const char* COUNT_TEXT = "The picture holds %i tiles: it has no %i.\n\n";
constexpr const char* REPORT_CONVERTED = "%s successfully converted into %s\n\n";
constexpr const char* REPORT_TILES = "Tiles:\t\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_SIZE = "Sheet size:\t\t%i x %i pixels\n";
constexpr const char* REPORT_GREYS = "Palette:\t\t16 greys\n\n";
constexpr const char* REPORT_PALETTE = "Palette:\t\t%s, line %i\n\n";
constexpr const char* REPORT_APPROXIMATE = "Pixels matched approximately:\t%i\n\n";
constexpr const char* REPORT_NO_COUNT =
    "The picture holds no tile count: all %i places written; -n COUNT writes fewer.\n\n";

// Filled by read_options from the command line; run then sets reduced from the palette file, and
// png_to_tiles overwrites layout.width with a copy of its own.
struct Options {
  sheet::Layout layout;
  const char* palette_file = nullptr;
  std::size_t palette_line = 0;
  const char* palette_output = nullptr;  // -C
  std::size_t reduced = 0;               // colours of the palette file that were reduced
  bool opaque = false;
  std::optional<std::size_t> count;
  bool complete_with_zeros = false;
  bool approximate = false;  // colours not in the palette exactly taken as the nearest
};

// A whole number from 1 (or 0) to `most`, or nothing.
std::optional<std::size_t> number(const char* text, std::size_t least, std::size_t most) {
  // strtol in base 10; `end` shows how much of the text it used.
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Refused are empty text (nothing used), trailing characters such as "12x", and values outside
  // least..most. A value too large for long comes back as LONG_MAX and fails the upper bound.
  if (end == text || *end != '\0' || value < static_cast<long>(least) ||
      value > static_cast<long>(most)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(value);
}

// Reads the options from argument 3 on; an argument that is no option is ignored. False, with the
// text printed, when an option lacks its value.
bool read_options(int argc, char** argv, Options& options) {
  // Arguments 1 and 2 are the file names. A later repeat of an option overrides the earlier one.
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    // The value is empty when the option is the last argument; number refuses empty text, so -w,
    // -l, -n and -s need no separate check.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    auto fail = [&](const char* what) {
      refuse(OPTION_TEXT, argv[i], what);
      return false;
    };
    if (option == "-o") {
      options.opaque = true;
    } else if (option == "-a") {
      options.approximate = true;
    } else if (option == "-z") {
      options.complete_with_zeros = true;
    } else if (option == "-w") {
      const auto width = number(value, 1, 4096);
      if (!width) return fail("a width of 1 to 4096 tiles");
      options.layout.width = *width;
      // Skips the value just used, so it is not read as an option.
      ++i;
    } else if (option == "-l") {
      // Only bounds the number here; run checks that the palette file has that line.
      const auto line = number(value, 0, 1 << 20);
      if (!line) return fail("a palette line number, from 0");
      options.palette_line = *line;
      ++i;
    } else if (option == "-n") {
      const auto count = number(value, 1, 1 << 24);
      if (!count) return fail("a count of tiles, from 1");
      options.count = *count;
      ++i;
    } else if (option == "-C") {
      // A file name is taken as given and not parsed, so its absence has to be checked against
      // argc.
      if (i + 1 >= argc) return fail("the name of a palette file to write");
      options.palette_output = value;
      ++i;
    } else if (option == "-c") {
      if (i + 1 >= argc) return fail("the name of a palette file");
      options.palette_file = value;
      ++i;
    } else if (option == "-s") {
      // For "2x3", x is 1, W parses "2" and H parses "3". "2x" fails on an empty H, "x3" on an
      // empty W, and "2x3x4" because H's text "3x4" has trailing characters.
      const std::string size = value;
      const std::size_t x = size.find('x');
      const auto w =
          x == std::string::npos ? std::nullopt : number(size.substr(0, x).c_str(), 1, 64);
      const auto h =
          x == std::string::npos ? std::nullopt : number(size.substr(x + 1).c_str(), 1, 64);
      if (!w || !h) return fail("a sprite size W x H in tiles, such as 2x3 (1 to 64 each)");
      options.layout.sprite_width = *w;
      options.layout.sprite_height = *h;
      ++i;
    }
  }
  return true;
}

// Prints the summary after "Done!": the tile count in hex and decimal, the sheet size, where the
// colours came from, and any palette written.
void report(const char* infile, const char* outfile, std::size_t tiles, std::size_t width,
            std::size_t height, const Options& options) {
  std::printf(REPORT_CONVERTED, infile, outfile);
  print_size_line<REPORT_TILES>(static_cast<std::int32_t>(tiles));
  std::printf(REPORT_SIZE, static_cast<int>(width), static_cast<int>(height));
  if (options.palette_file == nullptr) {
    std::printf("%s", REPORT_GREYS);
  } else {
    std::printf(REPORT_PALETTE, options.palette_file, static_cast<int>(options.palette_line));
    if (options.reduced > 0) std::printf(REPORT_REDUCED, static_cast<int>(options.reduced));
  }
  if (options.palette_output != nullptr)
    std::printf(REPORT_PALETTE_WRITTEN, options.palette_output);
}

// -C: the palette in use, written in the format its name says.
bool write_palette_file(const Options& options, const sheet::Palette& palette) {
  // True when no -C was given; otherwise whether the save succeeded.
  return options.palette_output == nullptr ||
         tools::save_palette_file(options.palette_output, palette);
}

// The tiles are taken by value so that -z can pad them in place.
int tiles_to_png(const char* infile, const char* outfile, std::vector<std::uint8_t> tiles,
                 const sheet::Palette& palette, const Options& options) {
  if (tiles.size() % sheet::TILE_BYTES != 0) {
    if (!options.complete_with_zeros) {
      refuse(PART_TILE_TEXT, static_cast<int>(tiles.size()));
      return EXIT_FAILED;
    }
    // Rounds up to the next whole tile; for example, 70 bytes give 70 / 32 = 2, then 3 tiles, so
    // 96 bytes with 26 zero bytes.
    tiles.resize((tiles.size() / sheet::TILE_BYTES + 1) * sheet::TILE_BYTES, 0);
  }
  // Reached by an empty file as well, since 0 bytes is a whole number of tiles.
  if (tiles.empty()) {
    refuse("%s", NO_TILES_TEXT);
    return EXIT_FAILED;
  }
  std::printf("%s", TO_PNG_PROGRESS_TEXT);
  std::fflush(stdout);
  picture::SheetPicture picture;
  const std::size_t tile_count = tiles.size() / sheet::TILE_BYTES;
  // Recorded in the picture so that png_to_tiles can later tell the tiles from the padding in a
  // last row.
  picture.tile_count = tile_count;
  picture.width = sheet::sheet_columns(options.layout) * sheet::TILE_PIXELS;
  picture.height = sheet::sheet_rows(options.layout, tile_count) * sheet::TILE_PIXELS;
  // Checked before any pixels are laid out or encoded, so that an oversized sheet fails early with
  // the size named. For example, -w 4096 makes a wide sheet that can exceed the side limit.
  if (!picture::sheet_fits(picture.width, picture.height)) {
    std::printf("%s", ERROR_TEXT);
    std::printf(SHEET_SIZE_TEXT, static_cast<long long>(picture.width),
                static_cast<long long>(picture.height));
    return EXIT_FAILED;
  }
  picture.indexes = sheet::tiles_to_indexes(tiles, options.layout);
  picture.palette.assign(palette.begin(), palette.end());
  // Marks index 0 as fully transparent; -o leaves alpha empty so that colour 0 shows opaque.
  if (!options.opaque) picture.alpha = {0};
  picture::PngError error;
  const std::optional<std::vector<std::uint8_t>> png = picture::write_png(picture, error);
  if (!png) {
    std::printf("%s", ERROR_TEXT);
    // Running out of memory gets its own text; any other failure prints the writer's text.
    if (error.no_memory) {
      std::printf("%s", NO_MEMORY_FOR_WORK_TEXT);
    } else {
      std::printf(PNG_WRITE_FAILURE_TEXT, error.text.c_str());
    }
    return EXIT_FAILED;
  }
  if (!write_output_file(outfile, {*png})) {
    std::printf("%s", ERROR_TEXT);
    print_output_failure(outfile);
    return EXIT_FAILED;
  }
  // The palette is written only after the PNG, so a -C failure still leaves the picture written
  // but reports failure.
  if (!write_palette_file(options, palette)) return EXIT_FAILED;
  std::printf("%s", DONE_TEXT);
  report(infile, outfile, tile_count, picture.width, picture.height, options);
  return EXIT_DONE;
}

// Options come by value because layout.width is replaced by the picture's own width below.
int png_to_tiles(const char* infile, const char* outfile, std::span<const std::uint8_t> bytes,
                 const sheet::Palette& palette, Options options) {
  std::printf("%s", TO_TILES_PROGRESS_TEXT);
  std::fflush(stdout);
  picture::PngError error;
  const std::optional<picture::ReadPicture> picture = picture::read_png(bytes, error);
  // The comma operator discards refuse's result and returns EXIT_FAILED.
  if (!picture && error.no_memory) return refuse("%s", NO_MEMORY_FOR_WORK_TEXT), EXIT_FAILED;
  if (!picture) return refuse(PNG_FAILURE_TEXT, error.text.c_str()), EXIT_FAILED;
  const std::size_t width = picture->width;
  const std::size_t height = picture->height;
  // The picture must hold whole sprites; with -s 2x3, the width must be a multiple of two tiles'
  // pixels and the height of three.
  const std::size_t across = sheet::TILE_PIXELS * options.layout.sprite_width;
  const std::size_t down = sheet::TILE_PIXELS * options.layout.sprite_height;
  if (width % across != 0 || height % down != 0) {
    return refuse(PICTURE_SIZE_TEXT, static_cast<int>(width), static_cast<int>(height),
                  static_cast<int>(across), static_cast<int>(down)),
           EXIT_FAILED;
  }
  // The colour indexes: as they are in an indexed picture, else each colour found in the palette
  // (a wholly transparent pixel is colour 0).
  std::size_t approximate = 0;  // pixels matched by -a
  sheet::PixelFault fault;
  const std::optional<std::vector<std::uint8_t>> indexes =
      sheet::picture_indexes(picture->indexed ? picture->indexes : picture->rgba, picture->indexed,
                             width, height, palette, options.approximate, approximate, fault);
  if (!indexes) {
    const int x = static_cast<int>(fault.x);
    const int y = static_cast<int>(fault.y);
    const sheet::Colour& c = fault.colour;
    // The fault names the first pixel that could not be given an index, by its x and y; the kind
    // chooses which of the shared texts explains it.
    switch (fault.kind) {
      case sheet::PixelFault::Kind::index:
        return refuse(tools::INDEX_TEXT, x, y, static_cast<int>(fault.index)), EXIT_FAILED;
      case sheet::PixelFault::Kind::ambiguous:
        return refuse(tools::AMBIGUOUS_TEXT, x, y, c.red, c.green, c.blue, fault.index),
               EXIT_FAILED;
      default:
        return refuse(tools::COLOUR_TEXT, x, y, c.red, c.green, c.blue), EXIT_FAILED;
    }
  }
  // The layout the picture was made in, and how many of its tiles to write: the count asked for;
  // else the count TILEPNG recorded, when the places after it are all colour 0; else all.
  options.layout.width = width / sheet::TILE_PIXELS;
  // Every tile place the picture's size allows, padding included; tiles holds this many tiles
  // before it is cut to `count`.
  const std::size_t places = sheet::tiles_in_picture(width, height);
  std::vector<std::uint8_t> tiles =
      sheet::indexes_to_tiles(*indexes, width, height, options.layout, places);
  std::size_t count = places;
  if (options.count) {
    // -n larger than the picture holds is refused; for example, -n 50 on 48 places.
    if (*options.count > places)
      return refuse(COUNT_TEXT, static_cast<int>(places), static_cast<int>(*options.count)),
             EXIT_FAILED;
    count = *options.count;
  } else if (picture->tile_count && *picture->tile_count == 0) {
    return refuse("%s", ZERO_COUNT_TEXT), EXIT_FAILED;
  } else {
    count = sheet::tiles_kept(tiles, places, picture->tile_count);
  }
  // Cuts the tiles to the chosen count; for example, -n 5 on 48 places keeps the first 5 tiles and
  // drops 43.
  tiles.resize(count * sheet::TILE_BYTES);
  if (!write_output_file(outfile, {tiles})) {
    std::printf("%s", ERROR_TEXT);
    print_output_failure(outfile);
    return EXIT_FAILED;
  }
  if (!write_palette_file(options, palette)) return EXIT_FAILED;
  std::printf("%s", DONE_TEXT);
  report(infile, outfile, count, width, height, options);
  if (options.approximate) std::printf(REPORT_APPROXIMATE, static_cast<int>(approximate));
  // Warns only when neither -n nor a recorded count limited the output, so padding may have been
  // written as tiles.
  if (!options.count && !picture->tile_count)
    std::printf(REPORT_NO_COUNT, static_cast<int>(places));
  return EXIT_DONE;
}

// The program, run by program_main.
int run(int argc, char** argv) {
  if (argc < 3) return print_usage(USAGE_TEXT);
  const char* infile = argv[1];
  const char* outfile = argv[2];
  Options options;
  // Options are checked before the input is opened, so a bad option fails without touching any
  // file.
  if (!read_options(argc, argv, options)) return EXIT_FAILED;

  const std::optional<InputImage> image = open_named_input<SOURCE_FAILURE_TEXT>(infile);
  if (!image) return EXIT_FAILED;
  // Sixteen greys unless -c names a palette file.
  sheet::Palette palette = sheet::grey_ramp();
  if (options.palette_file != nullptr) {
    const std::optional<sheet::PaletteColours> colours =
        tools::load_palette_file(options.palette_file);
    if (!colours) return EXIT_FAILED;
    const std::optional<sheet::Palette> line = sheet::line_of(*colours, options.palette_line);
    if (!line) {
      refuse(PALETTE_LINE_TEXT, options.palette_file,
             static_cast<int>((colours->colours.size() + 15) / 16),
             static_cast<int>(options.palette_line));
      return EXIT_FAILED;
    }
    palette = *line;
    // Kept only for the report, which says how many of the file's colours were changed.
    options.reduced = colours->changed;
  }
  // The direction is chosen by the PNG signature in the bytes, not by the file name.
  if (picture::is_png(image->bytes()))
    return png_to_tiles(infile, outfile, image->bytes(), palette, options);
  // The bytes are copied into a vector because tiles_to_png may pad them.
  return tiles_to_png(infile, outfile, {image->bytes().begin(), image->bytes().end()}, palette,
                      options);
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
