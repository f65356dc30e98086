// KOZMOD infile outfile offset: decodes the moduled Kozinski archive at `offset` of infile into
// outfile: a header of the total size, then modules of 4096 bytes, each a Kozinski stream of its
// own padded to 16 bytes.
#include <cstdio>

#include "frame/frame.h"
#include "genesis/kozinski.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

// print_usage shows this unless exactly three arguments are given; there are no options.
constexpr const char* USAGE_TEXT =
    "Decompresses an archive in the moduled Kozinski compression format: a header of the\ntotal size, then modules of 4096 bytes, each a Kozinski stream padded to 16 bytes.\n\nKOZMOD infile outfile offset\ninfile:\t\tThe name of the file containing the archive.\noutfile:\tThe name of the file to create containing the extracted data.\noffset:\t\tThe location of the archive in the source file, in hexadecimal.\n\n";
constexpr const char* PROGRESS_TEXT = "Decompressing archive....\t";
constexpr const char* DONE_TEXT = "Done!\n\n";
constexpr const char* EMPTY_HEADER_TEXT =
    "The archive's header at 0x%X is 0: it holds no data.\n\n";
constexpr const char* MODULE_TEXT = "Module %i of %i, at 0x%X: ";
constexpr const char* SHORT_COPY_TEXT =
    "a short copy at 0x%X reads before the module's first byte.\n\n";
constexpr const char* LONG_COPY_TEXT =
    "a long copy at 0x%X reads before the module's first byte.\n\n";
constexpr const char* OUTSIDE_TEXT = "it runs outside the file: the byte at 0x%X is not in it.\n\n";
constexpr const char* LENGTH_TEXT =
    "it decodes to another size than its share (4096 bytes; the last module, what remains).\n\n";
constexpr const char* REPORT_EXTRACTED = "Archive in %s successfully extracted to file %s.\n\n";
constexpr const char* REPORT_COMPRESSED = "Compressed filesize:\t0x%X\t\t%i\n";
constexpr const char* REPORT_UNCOMPRESSED = "Uncompressed filesize:\t0x%X\t\t%i\n";
constexpr const char* REPORT_MODULES = "Modules:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_LOCATION = "Location of archive:\t0x%X - 0x%X\n";
constexpr const char* REPORT_RATE = "Compression rate:\t%.2f%%\n\n";

// Says after "Error!" what stopped the decoder, naming the module.
void print_decode_error(const KozinskiModuledResult& result, std::int32_t start) {
  // An empty header is reported at the archive's start, since no module has been read.
  if (result.status == Status::empty_header) {
    refuse(EMPTY_HEADER_TEXT, static_cast<unsigned>(start));
    return;
  }
  // Running outside the file before any module was counted means the header itself could not be
  // read, so no module is named.
  if (result.status == Status::outside_input && result.modules == 0) {
    refuse(OUTSIDE_INPUT_TEXT, static_cast<unsigned>(result.error_position));
    return;
  }
  // Otherwise the line names the failing module, counted from 1, with the total, e.g. "Module 3 of
  // 5, at 0x1200: ", and the reason printed below finishes it.
  refuse(MODULE_TEXT, result.failed_module + 1, result.modules,
         static_cast<unsigned>(result.module_start));
  const auto position = static_cast<unsigned>(result.error_position);
  switch (result.status) {
    case Status::invalid_short_copy_offset:
      std::printf(SHORT_COPY_TEXT, position);
      break;
    case Status::invalid_long_copy_offset:
      std::printf(LONG_COPY_TEXT, position);
      break;
    case Status::outside_input:
      std::printf(OUTSIDE_TEXT, position);
      break;
    // Every other status is reported as a module that decoded to a size other than its share.
    default:
      std::printf("%s", LENGTH_TEXT);
      break;
  }
}

// The program, run by program_main.
int run(int argc, char** argv) {
  if (argc != 4) return print_usage(USAGE_TEXT);
  const char* infile = argv[1];
  const char* outfile = argv[2];
  const std::int32_t start = parse_offset_argument(argv[3]);

  // The progress line is printed and flushed before the file is opened, so whatever follows, a
  // refusal included, completes it.
  std::printf("%s", PROGRESS_TEXT);
  std::fflush(stdout);
  const std::optional<InputImage> image = open_named_input<SOURCE_FAILURE_TEXT>(infile);
  if (!image) return EXIT_FAILED;
  // The decoder gets a fixed area of KOZINSKI_MODULED_MOST bytes, whatever the header says.
  OutputArea output(KOZINSKI_MODULED_MOST);
  if (!output.allocated()) {
    refuse("%s", NO_MEMORY_TEXT);
    return EXIT_FAILED;
  }
  const KozinskiModuledResult result =
      decode_kozinski_moduled(image->bytes(), start, output.bytes());
  if (result.status != Status::finished) {
    print_decode_error(result, start);
    return EXIT_FAILED;
  }

  // Only decoded_length bytes of the area are written.
  const std::span<const std::uint8_t> decoded(output.data(),
                                              static_cast<std::size_t>(result.decoded_length));
  if (!write_output_file(outfile, {decoded})) {
    refuse(OUTPUT_FAILURE_TEXT, outfile);
    return EXIT_FAILED;
  }

  // end_position - start is the archive's length: a start of 0x1000 and an end of 0x1800 give
  // 0x800.
  const std::int32_t compressed = result.end_position - start;
  std::printf("%s", DONE_TEXT);
  std::printf(REPORT_EXTRACTED, infile, outfile);
  print_size_line<REPORT_COMPRESSED>(compressed);
  print_size_line<REPORT_UNCOMPRESSED>(result.decoded_length);
  print_size_line<REPORT_MODULES>(result.modules);
  print_location_line<REPORT_LOCATION>(start, result.end_position);
  print_rate_line<REPORT_RATE>(compressed, result.decoded_length);
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
