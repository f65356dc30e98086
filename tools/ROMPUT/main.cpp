// ROMPUT rom datafile offset format [-e] [-r ADDRESS] [-o FILE] [-k] [-f BYTE]: puts new data back
// into a game image in place of the archive at `offset`, encoded as small as the format allows; in
// the old archive's slot when it fits, else (with -r) in the free space at the image's end through
// the pointer at ADDRESS; the header's checksum fixed. ROMPUT rom -c [-o FILE]: the checksum alone.
// The new image is decoded back and compared before it replaces the old one, which any failure
// leaves byte for byte as it was.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "rom/rom.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

constexpr const char* USAGE_TEXT =
    "Puts new data back into a game image in place of an archive, compressed as small as the\nformat allows, and fixes the header's checksum.\n\nROMPUT rom datafile offset format [<options>]\nROMPUT rom -c [-o FILE]\nrom:\t\tThe game image, changed in place unless -o is given.\ndatafile:\tThe new data, uncompressed.\noffset:\t\tWhere the archive to replace starts, in hexadecimal.\nformat:\t\tkozinski, kozinski-moduled, enigma, nemesis or crackers.\n\n<options>\n-e\tdatafile is an archive already (checked by decoding, put in as it is).\n\tFor crackers, datafile is always an archive as CRACKPACK writes it.\n-r ADDRESS\tWhen the archive does not fit its slot, put it in the free space at the\n\timage's end and rewrite the 32-bit pointer at ADDRESS (hexadecimal).\n-o FILE\tWrite the new image to FILE and leave rom as it is.\n-k\tKeep the header's checksum as it is.\n-f BYTE\tFill the rest of the slot with BYTE (hexadecimal; left as it was by\n\tdefault).\n-c\tOnly check the checksum, and fix it when it is wrong.\n\n";
constexpr const char* PROGRESS_TEXT = "Putting the archive back......\t";
constexpr const char* CHECKSUM_PROGRESS_TEXT = "Checking the checksum......\t";
constexpr const char* DONE_TEXT = "Done!\n\n";
constexpr const char* FORMAT_TEXT =
    "%s is no format: give kozinski, kozinski-moduled, enigma, nemesis or crackers.\n\n";
constexpr const char* OPTION_TEXT = "The option %s needs %s.\n\n";
constexpr const char* OLD_ARCHIVE_TEXT =
    "The archive at 0x%X does not decode as %s (%s): ROMPUT replaces only an archive it can read.\n\n";
constexpr const char* DATA_TEXT = "The file %s can't be encoded as %s: %s.\n\n";
constexpr const char* ENCODED_TEXT = "The file %s does not decode as %s: %s.\n\n";
constexpr const char* TOO_LARGE_TEXT =
    "The new archive takes %i bytes, %i more than its slot of %i bytes at 0x%X: nothing was written (-r ADDRESS moves it through its pointer).\n\n";
constexpr const char* POINTER_OUTSIDE_TEXT =
    "The pointer at 0x%X is not in the image: nothing was written.\n\n";
constexpr const char* POINTER_TEXT =
    "The pointer at 0x%X holds 0x%X, not the archive's offset 0x%X: nothing was written.\n\n";
constexpr const char* VERIFY_TEXT =
    "The new image does not decode back to the data at 0x%X: nothing was written.\n\n";
constexpr const char* NO_HEADER_TEXT =
    "%s has no console header (\"SEGA\" at 0x100): it has no checksum to check.\n\n";
constexpr const char* REPORT_PUT = "The %s archive at 0x%X of %s replaced in %s\n\n";
constexpr const char* REPORT_DATA = "Data:\t\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_NEW = "New archive:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_SLOT = "Old slot:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_FREE = "Slot bytes left free:\t0x%X\t\t%i\n";
constexpr const char* REPORT_FILLED = "Slot bytes filled:\t0x%X\t\t%i\n";
constexpr const char* REPORT_LOCATION = "Location in image:\t0x%X - 0x%X\n";
constexpr const char* REPORT_POINTER = "Pointer at 0x%X:\t0x%X -> 0x%X\n";
constexpr const char* REPORT_GREW =
    "Image size:\t\t0x%X -> 0x%X (end address at 0x1A4 set to 0x%X)\n";
constexpr const char* REPORT_CHECKSUM = "Checksum:\t\t0x%04X -> 0x%04X\n";
constexpr const char* REPORT_CHECKSUM_KEPT = "Checksum:\t\t0x%04X kept (-k)\n";
constexpr const char* REPORT_NO_HEADER =
    "Checksum:\t\tnone (no console header): neither checksum nor end address touched\n";
constexpr const char* REPORT_RATE = "Compression rate:\t%.2f%%\n\n";
constexpr const char* REPORT_STORED = "Stored checksum:\t0x%04X\n";
constexpr const char* REPORT_COMPUTED = "Computed checksum:\t0x%04X\n";
constexpr const char* REPORT_RIGHT = "The checksum is right: %s is left as it was.\n\n";
constexpr const char* REPORT_FIXED = "The checksum is fixed in %s.\n\n";

// The largest data ROMPUT decodes or puts back: the programs' areas (TAMBRIX's, QUIRNOL's).
constexpr std::size_t MOST_DATA = 0x100000;

// Filled by read_options; an empty optional means its option was not given, and a null output
// means the rom itself is rewritten.
struct Options {
  bool encoded = false;
  bool keep_checksum = false;
  bool checksum_only = false;
  std::optional<std::uint32_t> pointer;
  const char* output = nullptr;
  std::optional<std::uint8_t> fill;
};

// Options from argument `first` on; false, refused, when one lacks its value.
bool read_options(int argc, char** argv, int first, Options& options) {
  for (int i = first; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Checked before the next argument is taken as a value; arguments matching no option are
    // skipped without a message.
    const bool has_value = i + 1 < argc;
    if (option == "-e") {
      options.encoded = true;
    } else if (option == "-k") {
      options.keep_checksum = true;
    } else if (option == "-c") {
      options.checksum_only = true;
    } else if (option == "-r" || option == "-f" || option == "-o") {
      if (!has_value) {
        refuse(OPTION_TEXT, argv[i],
               option == "-o"   ? "a file name"
               : option == "-r" ? "an address"
                                : "a byte");
        return false;
      }
      // The pre-increment consumes the value, so in "-o new.bin -k" the name is not read as an
      // option and -k is still seen.
      const char* value = argv[++i];
      if (option == "-o") options.output = value;
      if (option == "-r")
        options.pointer = static_cast<std::uint32_t>(parse_offset_argument(value));
      if (option == "-f") options.fill = static_cast<std::uint8_t>(parse_offset_argument(value));
    }
  }
  return true;
}

bool write_image(const char* path, const std::vector<std::uint8_t>& image) {
  // The whole image goes out in a single write, and a failure is refused with the path that could
  // not be written.
  if (write_output_file(path, {image})) return true;
  refuse(OUTPUT_FAILURE_TEXT, path);
  return false;
}

// ROMPUT rom -c: the stored and the computed checksum, and the stored one fixed.
int check_checksum(const char* rom, const Options& options) {
  std::printf("%s", CHECKSUM_PROGRESS_TEXT);
  std::fflush(stdout);
  const std::optional<InputImage> loaded = open_named_input<SOURCE_FAILURE_TEXT>(rom);
  if (!loaded) return EXIT_FAILED;
  // Copied into a vector so the checksum can be stored before the image is written.
  std::vector<std::uint8_t> image(loaded->bytes().begin(), loaded->bytes().end());
  if (!rom::has_console_header(image)) return refuse(NO_HEADER_TEXT, rom), EXIT_FAILED;
  const std::uint16_t stored = rom::stored_checksum(image);
  const std::uint16_t computed = rom::computed_checksum(image);
  const char* output = options.output != nullptr ? options.output : rom;
  // Written when the checksum is wrong, and also whenever -o is given, so the named file always
  // receives the image; with a right checksum and no -o, nothing is written.
  if (stored != computed || options.output != nullptr) {
    rom::store_checksum(image, computed);
    if (!write_image(output, image)) return EXIT_FAILED;
  }
  std::printf("%s", DONE_TEXT);
  std::printf(REPORT_STORED, stored);
  std::printf(REPORT_COMPUTED, computed);
  if (stored == computed && options.output == nullptr) {
    std::printf(REPORT_RIGHT, rom);
  } else {
    std::printf(REPORT_FIXED, output);
  }
  return EXIT_DONE;
}

// The program, run by program_main.
int run(int argc, char** argv) {
  // The checksum form is recognised only when -c is the second argument; options are read from
  // there on, so a following -o FILE still names the output.
  if (argc >= 3 && std::string_view(argv[2]) == "-c") {
    Options options;
    if (!read_options(argc, argv, 2, options)) return EXIT_FAILED;
    return check_checksum(argv[1], options);
  }
  // The replacing form needs rom, datafile, offset and format, in that order, before any option.
  if (argc < 5) return print_usage(USAGE_TEXT);
  const char* rom_name = argv[1];
  const char* datafile = argv[2];
  const auto offset = static_cast<std::uint32_t>(parse_offset_argument(argv[3]));
  const std::optional<rom::Format> format = rom::format_named(argv[4]);
  if (!format) return refuse(FORMAT_TEXT, argv[4]), EXIT_FAILED;
  Options options;
  if (!read_options(argc, argv, 5, options)) return EXIT_FAILED;
  const char* format_name = rom::name_of(*format);
  const char* output = options.output != nullptr ? options.output : rom_name;

  std::printf("%s", PROGRESS_TEXT);
  std::fflush(stdout);
  const std::optional<InputImage> loaded = open_named_input<SOURCE_FAILURE_TEXT>(rom_name);
  if (!loaded) return EXIT_FAILED;
  const std::optional<InputImage> data_file = open_named_input<SOURCE_FAILURE_TEXT>(datafile);
  if (!data_file) return EXIT_FAILED;
  // Every change is made to this copy, and nothing reaches a file until the decode check passes.
  std::vector<std::uint8_t> image(loaded->bytes().begin(), loaded->bytes().end());

  // The slot: the bytes the old archive uses.
  const rom::Decoded old = rom::archive_at(*format, image, offset, MOST_DATA);
  // The old archive must decode, because its used_end fixes the slot; for example, offset 0x1000
  // with used_end 0x1240 gives a slot of 0x240 bytes.
  if (!old.ok) return refuse(OLD_ARCHIVE_TEXT, offset, format_name, old.why.c_str()), EXIT_FAILED;
  const std::size_t slot = old.used_end - offset;

  // The new archive, and what it decodes to.
  rom::Replacement made =
      rom::replacement_of(*format, data_file->bytes(), options.encoded, MOST_DATA);
  // A datafile given with -e that fails to decode and data that cannot be encoded get different
  // messages.
  if (made.fault == rom::Replacement::Fault::not_decodable)
    return refuse(ENCODED_TEXT, datafile, format_name, made.why.c_str()), EXIT_FAILED;
  if (made.fault == rom::Replacement::Fault::not_encodable)
    return refuse(DATA_TEXT, datafile, format_name, made.why.c_str()), EXIT_FAILED;
  const std::vector<std::uint8_t> archive = std::move(made.archive);
  const std::vector<std::uint8_t> data = std::move(made.data);

  // In place, or moved into the free space through the pointer.
  const std::size_t old_size = image.size();
  std::size_t place = offset;
  std::optional<std::uint32_t> old_pointer;
  // In place: with -f, the part of the slot past the new archive is filled; without it, the old
  // archive's trailing bytes stay behind.
  if (archive.size() <= slot) {
    std::copy(archive.begin(), archive.end(), image.begin() + static_cast<long>(offset));
    if (options.fill)
      std::fill(image.begin() + static_cast<long>(offset + archive.size()),
                image.begin() + static_cast<long>(offset + slot), *options.fill);
  } else if (!options.pointer) {
    // For example, a 0x260-byte archive and a slot of 0x240 report 0x20 bytes too many.
    const auto needed = static_cast<int>(archive.size());
    return refuse(TOO_LARGE_TEXT, needed, needed - static_cast<int>(slot), static_cast<int>(slot),
                  offset),
           EXIT_FAILED;
  } else {
    const std::size_t at = *options.pointer;
    // All four bytes of the pointer must lie inside the image.
    if (at + 4 > image.size()) return refuse(POINTER_OUTSIDE_TEXT, *options.pointer), EXIT_FAILED;
    old_pointer = rom::load_be32(image, at);
    // The pointer must hold the archive's offset now, so only a pointer that really leads to this
    // archive gets rewritten.
    if (*old_pointer != offset)
      return refuse(POINTER_TEXT, *options.pointer, *old_pointer, offset), EXIT_FAILED;
    // Rounded up to an even address: a free-space start of 0x7FFF1 gives 0x7FFF2, while 0x7FFF2
    // stays as it is.
    place = (rom::free_space_start(image) + 1) / 2 * 2;
    if (place + archive.size() > image.size()) {
      // The image grows with 0xFF bytes to fit the archive, then by one more 0xFF when that leaves
      // an odd length.
      image.resize(place + archive.size(), 0xFF);
      if (image.size() % 2 != 0) image.push_back(0xFF);
    }
    std::copy(archive.begin(), archive.end(), image.begin() + static_cast<long>(place));
    rom::store_be32(image, at, static_cast<std::uint32_t>(place));
  }

  // The header: the end address when the image grew, and the checksum.
  const bool header = rom::has_console_header(image);
  const std::uint16_t old_checksum = header ? rom::stored_checksum(image) : 0;
  // Only a grown image changes the end address, set to the last byte's index; for example, a new
  // size of 0x80400 stores 0x803FF.
  if (header && image.size() != old_size)
    rom::store_be32(image, rom::END_ADDRESS_AT, static_cast<std::uint32_t>(image.size() - 1));
  // Computed after the end address is stored, so it reflects the image as it will be written; with
  // -k it is computed but not stored.
  const std::uint16_t new_checksum = header ? rom::computed_checksum(image) : 0;
  if (header && !options.keep_checksum) rom::store_checksum(image, new_checksum);

  // The new archive, decoded from the new image, must give the data back before anything is
  // written.
  if (!rom::decodes_to(*format, image, place, data, MOST_DATA))
    return refuse(VERIFY_TEXT, static_cast<unsigned>(place)), EXIT_FAILED;
  if (!write_image(output, image)) return EXIT_FAILED;

  std::printf("%s", DONE_TEXT);
  std::printf(REPORT_PUT, format_name, offset, rom_name, output);
  print_size_line<REPORT_DATA>(static_cast<std::int32_t>(data.size()));
  print_size_line<REPORT_NEW>(static_cast<std::int32_t>(archive.size()));
  print_size_line<REPORT_SLOT>(static_cast<std::int32_t>(slot));
  if (!old_pointer) {
    // Only an in-place archive has room left in its slot; a moved one skips this line.
    const auto left = static_cast<std::int32_t>(slot - archive.size());
    if (options.fill) {
      print_size_line<REPORT_FILLED>(left);
    } else {
      print_size_line<REPORT_FREE>(left);
    }
  }
  print_location_line<REPORT_LOCATION>(static_cast<std::int32_t>(place),
                                       static_cast<std::int32_t>(place + archive.size()));
  // Shows the pointer's address with its old and new contents.
  if (old_pointer)
    std::printf(REPORT_POINTER, *options.pointer, *old_pointer, static_cast<unsigned>(place));
  if (header && image.size() != old_size)
    std::printf(REPORT_GREW, static_cast<unsigned>(old_size), static_cast<unsigned>(image.size()),
                static_cast<unsigned>(image.size() - 1));
  if (!header) {
    std::printf("%s", REPORT_NO_HEADER);
  } else if (options.keep_checksum) {
    std::printf(REPORT_CHECKSUM_KEPT, old_checksum);
  } else {
    std::printf(REPORT_CHECKSUM, old_checksum, new_checksum);
  }
  // The rate compares the new archive's size with the size of the data it holds.
  print_rate_line<REPORT_RATE>(static_cast<double>(archive.size()),
                               static_cast<double>(data.size()));
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
