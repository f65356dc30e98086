// MAPPNG infile outfile [options]: a plane map drawn through its art as a picture of the four
// palette lines, or (when infile is a PNG, by its signature) a picture cut into tiles and a map.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "sheet/palette_file.h"
#include "sheet/plane.h"
#include "sheet/png_file.h"
#include "tools/common/palette_files.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

// print_usage shows this when fewer than two arguments follow the program name.
constexpr const char* USAGE_TEXT =
    "Draws a plane map through its art as a PNG picture, and cuts a picture into tiles and a map.\n\nMAPPNG map outfile -w W -a art[@TILE] [-a art@TILE ...] [-c FILE] [-o] [-P low|high]\nMAPPNG picture.png map -t tiles [-b BASE] [-c FILE] [-a art@TILE ...] [-P]\nmap:\t\tA plane map: 16-bit words, W to a row.\noutfile:\tThe PNG picture to create.\n\n<options>\n-w W\tThe map's width in cells (decimal).\n-a FILE[@TILE]\tLoad a file of tiles at tile index TILE (hexadecimal; 0, or the next\n\tfree index). Cutting a picture, the tiles offered to be used first.\n-c FILE\tTake the four palette lines from a palette file (the console's words,\n\tGIMP, JASC-PAL or Adobe); four ramps by default.\n-C FILE\tWrite the four lines to a palette file (GIMP .gpl, JASC .pal, Adobe\n\t.act, or the console's words).\n-o\tShow colour 0 of every line opaque (transparent by default).\n-P low|high\tDraw only the low or only the high priority cells.\n-t FILE\tCutting a picture: the file of new tiles to create.\n-b BASE\tCutting a picture: the tile index of the first new tile (hexadecimal).\n-P\tCutting a picture: set priority on every cell.\n\n";
constexpr const char* DRAW_PROGRESS_TEXT = "Drawing the map......\t";
constexpr const char* CUT_PROGRESS_TEXT = "Cutting the picture......\t";
constexpr const char* DONE_TEXT = "Done!\n\n";
constexpr const char* OPTION_TEXT = "The option %s needs %s.\n\n";
constexpr const char* ART_FAILURE_TEXT = "Could not open the art file %s.\n\n";
constexpr const char* WIDTH_TEXT = "The map needs its width in cells: -w W.\n\n";
constexpr const char* MAP_SIZE_TEXT =
    "The map holds %i bytes: not a whole number of rows of %i words.\n\n";
// The sizes are printed with %lli, so draw casts them to long long.
constexpr const char* SHEET_SIZE_TEXT =
    "The picture would be %lli x %lli pixels: a picture holds at most 67108864 pixels and 1000000 a side.\n\n";
constexpr const char* TILES_OPTION_TEXT =
    "Cutting a picture needs the file of new tiles: -t FILE.\n\n";
constexpr const char* PNG_FAILURE_TEXT = "The picture could not be read: %s.\n\n";
constexpr const char* PNG_WRITE_FAILURE_TEXT = "The picture could not be made: %s.\n\n";
constexpr const char* PICTURE_SIZE_TEXT =
    "The picture is %i x %i pixels: its width and height must be multiples of 8.\n\n";
constexpr const char* CUT_TEXT = "The picture can't be cut: %s.\n\n";
constexpr const char* REPORT_DRAWN = "%s successfully drawn into %s\n\n";
constexpr const char* REPORT_CELLS = "Cells:\t\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_SIZE = "Picture size:\t\t%i x %i pixels\n";
constexpr const char* REPORT_LINES = "Cells by line:\t\t%i, %i, %i, %i\n";
constexpr const char* REPORT_FLIPPED = "Flipped cells:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_PRIORITY = "Priority cells:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_FILTERED = "Cells left out (-P):\t0x%X\t\t%i\n";
constexpr const char* REPORT_MISSING = "Cells without art:\t0x%X\t\t%i\n";
constexpr const char* REPORT_RAMPS = "Palette:\t\t4 ramps (grey, red, green, blue)\n\n";
constexpr const char* REPORT_PALETTE = "Palette:\t\t%s\n\n";
constexpr const char* REPORT_SHORT_PALETTE =
    "The palette file holds %i lines: lines %i to 3 are black.\n\n";
constexpr const char* REPORT_REDUCED =
    "Colours reduced:\t%i of the palette file's were no console colours\n\n";
constexpr const char* REPORT_PALETTE_WRITTEN = "Palette written:\t%s\n\n";
constexpr const char* REPORT_CUT = "%s successfully cut into %s and %s\n\n";
constexpr const char* REPORT_DISTINCT = "Distinct tiles:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_NEW = "New tiles:\t\t0x%X\t\t%i (from tile 0x%X)\n";
constexpr const char* REPORT_SAVED = "Saved by flips:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_REUSED = "Reused from -a:\t\t0x%X\t\t%i\n\n";

// One -a argument: the file name, and its first tile index when @TILE was given. Without a tile,
// load_art places the file right after the previous file's tiles.
struct ArtFile {
  const char* name;
  std::optional<std::size_t> first_tile;
};

// Holds the options of both modes. Each mode reads only its own, and the rest keep these defaults.
struct Options {
  // 0 means -w was not given, and draw refuses it.
  std::size_t width = 0;
  std::vector<ArtFile> art;
  const char* palette_file = nullptr;
  const char* palette_output = nullptr;
  bool opaque = false;
  sheet::PriorityFilter filter = sheet::PriorityFilter::all;
  bool priority = false;  // cutting: -P
  const char* tiles_file = nullptr;
  // Default tile index for the first new tile when -b is absent.
  std::size_t base = 0;
};

// Parses argv from index 3, after the two file names. When drawing, -P takes low or high; when
// cutting, it is a bare flag. An argument that matches no option is passed over without complaint.
bool read_options(int argc, char** argv, bool cutting, Options& options) {
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    // An option in last place gets an empty value, which each check below refuses.
    const bool has_value = i + 1 < argc;
    const char* value = has_value ? argv[i + 1] : "";
    // Refuses by quoting the option as typed, then returns false.
    auto fail = [&](const char* what) {
      refuse(OPTION_TEXT, argv[i], what);
      return false;
    };
    if (option == "-o") {
      options.opaque = true;
    } else if (option == "-P" && cutting) {
      options.priority = true;
    } else if (option == "-P") {
      const std::string_view which = value;
      if (which != "low" && which != "high") return fail("low or high");
      options.filter = which == "low" ? sheet::PriorityFilter::low : sheet::PriorityFilter::high;
      ++i;
    } else if (option == "-w") {
      char* end = nullptr;
      // Base 10 with nothing after the digits: "64" passes, while "64x" or "0" is refused.
      const long width = std::strtol(value, &end, 10);
      if (end == value || *end != '\0' || width < 1 || width > 4096)
        return fail("a width of 1 to 4096 cells");
      options.width = static_cast<std::size_t>(width);
      ++i;
    } else if (option == "-a" || option == "-c" || option == "-C" || option == "-t" ||
               option == "-b") {
      // This one check serves all five options that take a value.
      if (!has_value) return fail("a value");
      if (option == "-a") {
        const std::string_view text = value;
        // The last @ splits the name from the tile, so a name that contains @ still works when a
        // tile follows.
        const std::size_t at = text.rfind('@');
        ArtFile art{value, std::nullopt};
        if (at != std::string_view::npos) {
          // The terminator ends art.name, which points at value, at the @. text was taken before
          // and keeps its full length, so text.substr(at + 1) still reads the tile: "font.bin@1A0"
          // gives the name font.bin and tile 0x1A0.
          argv[i + 1][at] = '\0';  // the name alone
          // The mask keeps 11 bits, so 0x900 becomes 0x100.
          art.first_tile = static_cast<std::size_t>(
              static_cast<std::uint32_t>(parse_offset_argument(text.substr(at + 1))) & 0x7FF);
        }
        options.art.push_back(art);
      }
      if (option == "-c") options.palette_file = value;
      if (option == "-C") options.palette_output = value;
      if (option == "-t") options.tiles_file = value;
      // Masked like the -a tile: 0x900 becomes 0x100.
      if (option == "-b")
        options.base = static_cast<std::uint32_t>(parse_offset_argument(value)) & 0x7FFu;
      // Steps past the value just used.
      ++i;
    }
  }
  return true;
}

// Four ramps that tell the lines apart: greys, reds, greens, blues, each from black.
std::vector<sheet::Palette> ramps() {
  std::vector<sheet::Palette> lines(4);
  for (std::size_t i = 0; i < 16; ++i) {
    // i * 17 spreads 0 to 15 over 0 to 255: index 15 gives 255.
    const auto level = static_cast<std::uint8_t>(i * 17);
    lines[0][i] = {level, level, level};
    lines[1][i] = {level, 0, 0};
    lines[2][i] = {0, level, 0};
    lines[3][i] = {0, 0, level};
  }
  return lines;
}

// The four lines of the palette file (-c), or the ramps; false, refused, when it can't be read.
bool load_lines(const Options& options, std::vector<sheet::Palette>& lines, std::size_t& held,
                std::size_t& reduced) {
  // The ramps are set first, so without -c the result is the ramps with held 4 and reduced 0.
  lines = ramps();
  held = 4;
  reduced = 0;
  if (options.palette_file == nullptr) return true;
  const std::optional<sheet::PaletteColours> colours =
      tools::load_palette_file(options.palette_file);
  if (!colours) return false;
  // Counts the lines the file fills, rounded up: 40 colours give (40 + 15) / 16 = 3, and 64 or
  // more give 4.
  held = std::min<std::size_t>(4, (colours->colours.size() + 15) / 16);
  for (std::size_t l = 0; l < 4; ++l)
    lines[l] = sheet::line_of(*colours, l).value_or(sheet::Palette{});
  reduced = colours->changed;
  return true;
}

// The art files, loaded (each at its tile, or at the next free one); false, refused, when one
// can't be opened.
bool load_art(const Options& options, std::vector<InputImage>& files,
              std::vector<sheet::ArtSet>& sets) {
  std::size_t next = 0;
  // Every file is opened before any set is made, so a failure returns before sets holds anything,
  // and each set's bytes() is taken from its InputImage in its final place in files.
  for (const ArtFile& art : options.art) {
    std::optional<InputImage> file = open_named_input<ART_FAILURE_TEXT>(art.name);
    if (!file) return false;
    files.push_back(std::move(*file));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A tile given with @ wins; otherwise the set starts where the previous one ended, at 0 for
    // the first.
    const std::size_t first = options.art[i].first_tile.value_or(next);
    sets.push_back({files[i].bytes(), first});
    // A tile is 32 bytes: a set at 0x100 of 0x1000 bytes covers 128 tiles, so the next unplaced
    // file starts at 0x180. Trailing bytes short of a whole tile are not counted.
    next = first + files[i].bytes().size() / 32;
  }
  return true;
}

// -C writes the four lines one after another, 64 colours. Without -C nothing is written and the
// result is true.
bool write_palette_file(const Options& options, const std::vector<sheet::Palette>& lines) {
  if (options.palette_output == nullptr) return true;
  std::vector<sheet::Colour> colours;
  for (const sheet::Palette& line : lines) colours.insert(colours.end(), line.begin(), line.end());
  return tools::save_palette_file(options.palette_output, colours);
}

// Reports the palette: the ramps, or the -c file with notes when it filled fewer than four lines
// or had colours changed, then the -C file if one was written.
void report_palette(const Options& options, std::size_t held, std::size_t reduced) {
  if (options.palette_file == nullptr) {
    std::printf("%s", REPORT_RAMPS);
  } else {
    std::printf(REPORT_PALETTE, options.palette_file);
    if (held < 4) std::printf(REPORT_SHORT_PALETTE, static_cast<int>(held), static_cast<int>(held));
    if (reduced > 0) std::printf(REPORT_REDUCED, static_cast<int>(reduced));
  }
  if (options.palette_output != nullptr)
    std::printf(REPORT_PALETTE_WRITTEN, options.palette_output);
}

int draw(const char* infile, const char* outfile, std::span<const std::uint8_t> map,
         const Options& options) {
  // The progress line is printed before any check, so each refusal below completes it.
  std::printf("%s", DRAW_PROGRESS_TEXT);
  std::fflush(stdout);
  // The comma expression refuses first, then yields EXIT_FAILED.
  if (options.width == 0) return refuse("%s", WIDTH_TEXT), EXIT_FAILED;
  // The map must be whole rows of width words: at 64 cells wide, each row is 128 bytes.
  if (map.size() % (2 * options.width) != 0 || map.empty())
    return refuse(MAP_SIZE_TEXT, static_cast<int>(map.size()), static_cast<int>(options.width)),
           EXIT_FAILED;
  std::vector<sheet::Palette> lines;
  std::size_t held = 0, reduced = 0;
  if (!load_lines(options, lines, held, reduced)) return EXIT_FAILED;
  std::vector<InputImage> files;
  std::vector<sheet::ArtSet> sets;
  if (!load_art(options, files, sets)) return EXIT_FAILED;
  // Each cell is 8 pixels: a 0x1000-byte map 64 cells wide has 2048 words, 32 rows, so 512 x 256
  // pixels.
  const std::size_t width = options.width * 8;
  const std::size_t height = map.size() / 2 / options.width * 8;
  // Checked before draw_map, so an oversized picture is never built.
  if (!picture::sheet_fits(width, height))
    return refuse(SHEET_SIZE_TEXT, static_cast<long long>(width), static_cast<long long>(height)),
           EXIT_FAILED;

  const sheet::DrawnMap drawn = sheet::draw_map(map, options.width, sets, options.filter);
  picture::SheetPicture picture;
  picture.width = drawn.width;
  picture.height = drawn.height;
  picture.indexes = drawn.entries;
  // Four lines of 16 in line order, so colour c of line l is index 16l + c.
  for (const sheet::Palette& line : lines)
    picture.palette.insert(picture.palette.end(), line.begin(), line.end());
  // alpha gets entries for indexes 0 to 48 only; colour 0 of each line (0, 16, 32, 48) is set to 0
  // and the rest to 0xFF.
  if (!options.opaque) {
    picture.alpha.assign(49, 0xFF);
    for (std::size_t l = 0; l < 4; ++l) picture.alpha[16 * l] = 0;
  }
  picture::PngError error;
  const std::optional<std::vector<std::uint8_t>> png = picture::write_png(picture, error);
  if (!png) {
    // A memory failure gets the shared memory text; any other failure quotes error.text.
    if (error.no_memory) return refuse("%s", NO_MEMORY_FOR_WORK_TEXT), EXIT_FAILED;
    return refuse(PNG_WRITE_FAILURE_TEXT, error.text.c_str()), EXIT_FAILED;
  }
  // The picture is written before the palette file, so a failure writing the palette leaves the
  // picture in place.
  if (!write_output_file(outfile, {*png})) return refuse(OUTPUT_FAILURE_TEXT, outfile), EXIT_FAILED;
  if (!write_palette_file(options, lines)) return EXIT_FAILED;
  std::printf("%s", DONE_TEXT);
  std::printf(REPORT_DRAWN, infile, outfile);
  print_size_line<REPORT_CELLS>(static_cast<std::int32_t>(drawn.cells));
  std::printf(REPORT_SIZE, static_cast<int>(drawn.width), static_cast<int>(drawn.height));
  std::printf(REPORT_LINES, static_cast<int>(drawn.by_line[0]), static_cast<int>(drawn.by_line[1]),
              static_cast<int>(drawn.by_line[2]), static_cast<int>(drawn.by_line[3]));
  print_size_line<REPORT_FLIPPED>(static_cast<std::int32_t>(drawn.flipped));
  print_size_line<REPORT_PRIORITY>(static_cast<std::int32_t>(drawn.priority));
  // The left-out count is shown only when -P low or high was given.
  if (options.filter != sheet::PriorityFilter::all)
    print_size_line<REPORT_FILTERED>(static_cast<std::int32_t>(drawn.filtered));
  print_size_line<REPORT_MISSING>(static_cast<std::int32_t>(drawn.missing));
  report_palette(options, held, reduced);
  return EXIT_DONE;
}

int cut(const char* infile, const char* outfile, std::span<const std::uint8_t> bytes,
        const Options& options) {
  std::printf("%s", CUT_PROGRESS_TEXT);
  std::fflush(stdout);
  // -t is required; the check comes before any file is loaded.
  if (options.tiles_file == nullptr) return refuse("%s", TILES_OPTION_TEXT), EXIT_FAILED;
  std::vector<sheet::Palette> lines;
  std::size_t held = 0, reduced = 0;
  if (!load_lines(options, lines, held, reduced)) return EXIT_FAILED;
  std::vector<InputImage> files;
  std::vector<sheet::ArtSet> sets;
  if (!load_art(options, files, sets)) return EXIT_FAILED;
  picture::PngError error;
  const std::optional<picture::ReadPicture> read = picture::read_png(bytes, error);
  // A memory failure gets the shared memory text; any other read failure quotes error.text.
  if (!read && error.no_memory) return refuse("%s", NO_MEMORY_FOR_WORK_TEXT), EXIT_FAILED;
  if (!read) return refuse(PNG_FAILURE_TEXT, error.text.c_str()), EXIT_FAILED;
  if (read->width % 8 != 0 || read->height % 8 != 0)
    return refuse(PICTURE_SIZE_TEXT, static_cast<int>(read->width), static_cast<int>(read->height)),
           EXIT_FAILED;
  std::string why;
  // An indexed PNG keeps its own indexes. Only a picture without indexes is matched against the
  // palette lines, and that can fail with a reason in why.
  std::vector<std::uint8_t> entries = read->indexes;
  if (!read->indexed) {
    const std::optional<std::vector<std::uint8_t>> matched =
        sheet::entries_from_rgba(read->rgba, read->width, read->height, lines, why);
    if (!matched) return refuse(CUT_TEXT, why.c_str()), EXIT_FAILED;
    entries = *matched;
  }
  // The picture's size, the -b base, the -a sets and the -P flag all go to map_from_picture, which
  // fills why when it can't build a map.
  const std::optional<sheet::ImportedMap> imported = sheet::map_from_picture(
      entries, read->width, read->height, options.base, sets, options.priority, why);
  if (!imported) return refuse(CUT_TEXT, why.c_str()), EXIT_FAILED;
  // The tiles file is written before the map, so a failure writing the map leaves the tiles file
  // in place.
  if (!write_output_file(options.tiles_file, {imported->tiles}))
    return refuse(OUTPUT_FAILURE_TEXT, options.tiles_file), EXIT_FAILED;
  if (!write_output_file(outfile, {imported->map}))
    return refuse(OUTPUT_FAILURE_TEXT, outfile), EXIT_FAILED;
  if (!write_palette_file(options, lines)) return EXIT_FAILED;
  std::printf("%s", DONE_TEXT);
  std::printf(REPORT_CUT, infile, outfile, options.tiles_file);
  print_size_line<REPORT_CELLS>(static_cast<std::int32_t>(imported->cells));
  std::printf(REPORT_SIZE, static_cast<int>(read->width), static_cast<int>(read->height));
  print_size_line<REPORT_DISTINCT>(static_cast<std::int32_t>(imported->distinct));
  // Each new tile is 32 bytes, so 0x400 bytes are 32 new tiles.
  const auto new_tiles = static_cast<int>(imported->tiles.size() / 32);
  std::printf(REPORT_NEW, static_cast<unsigned>(new_tiles), new_tiles,
              static_cast<unsigned>(options.base));
  print_size_line<REPORT_SAVED>(static_cast<std::int32_t>(imported->saved_by_flips));
  print_size_line<REPORT_REUSED>(static_cast<std::int32_t>(imported->reused));
  // The palette is reported only when colours were matched against its lines.
  if (!read->indexed) report_palette(options, held, reduced);
  return EXIT_DONE;
}

// The program, run by program_main.
int run(int argc, char** argv) {
  if (argc < 3) return print_usage(USAGE_TEXT);
  const char* infile = argv[1];
  const char* outfile = argv[2];
  const std::optional<InputImage> image = open_named_input<SOURCE_FAILURE_TEXT>(infile);
  if (!image) return EXIT_FAILED;
  // The input's PNG signature, not its name, picks the mode, and with it how read_options reads
  // -P.
  const bool cutting = picture::is_png(image->bytes());
  Options options;
  if (!read_options(argc, argv, cutting, options)) return EXIT_FAILED;
  return cutting ? cut(infile, outfile, image->bytes(), options)
                 : draw(infile, outfile, image->bytes(), options);
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
