// KOZPACK infile outfile: compresses a file into the smallest Kozinski archive the format allows,
// which TAMBRIX decodes back to exactly the same bytes.
#include <cstdio>
#include <vector>

#include "frame/frame.h"
#include "genesis/kozinski.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

constexpr const char* USAGE_TEXT =
    "Compresses a file into an archive in the Kozinski compression format, the smallest the\nformat allows.\n\nKOZPACK infile outfile\ninfile:\t\tThe file to compress, at most 1048576 (0x100000) bytes.\noutfile:\tThe name of the file to create containing the archive.\n\n";
constexpr const char* OPEN_FAILURE_TEXT = "Could not open the source file %s.\n\n";
constexpr const char* TOO_LONG_TEXT =
    "The source file holds %i bytes: an archive decodes to at most 1048576 (0x100000).\n\n";
constexpr const char* PROGRESS_TEXT = "Compressing file......\t";
constexpr const char* DONE_TEXT = "Done!\n\n";
constexpr const char* ERROR_TEXT = "Error!\n\n";
constexpr const char* REPORT_COMPRESSED_INTO = "%s successfully compressed into file %s\n\n";
constexpr const char* REPORT_ORIGINAL = "Original filesize:\t0x%X\t\t%i\n";
constexpr const char* REPORT_COMPRESSED = "Compressed filesize:\t0x%X\t\t%i\n";
constexpr const char* REPORT_RATE = "Compression rate:\t%.2f%%\n\n";

// The program, run by program_main.
int run(int argc, char** argv) {
  if (argc != 3) return print_usage(USAGE_TEXT);
  const char* infile = argv[1];
  const char* outfile = argv[2];

  // The source is read whole before the output is created, so a file can be compressed onto
  // itself.
  const std::optional<InputImage> image = open_input_image(infile, OPEN_FAILURE_TEXT);
  if (!image) return EXIT_FAILED;
  if (image->length > KOZINSKI_OUTPUT_SIZE) {
    std::printf(TOO_LONG_TEXT, image->length);
    return EXIT_FAILED;
  }

  std::printf("%s", PROGRESS_TEXT);
  std::fflush(stdout);
  std::vector<std::uint8_t> stream;
  if (encode_kozinski(image->bytes(), stream) != EncodeStatus::finished) {
    std::printf("%s%s", ERROR_TEXT, NO_MEMORY_FOR_WORK_TEXT);
    return EXIT_FAILED;
  }
  if (!write_output_file(outfile, {stream})) {
    std::printf("%s", ERROR_TEXT);
    print_output_failure(outfile);
    return EXIT_FAILED;
  }
  std::printf("%s", DONE_TEXT);

  const auto compressed = static_cast<std::int32_t>(stream.size());
  std::printf(REPORT_COMPRESSED_INTO, infile, outfile);
  print_size_line(REPORT_ORIGINAL, image->length);
  print_size_line(REPORT_COMPRESSED, compressed);
  print_rate_line(REPORT_RATE, compressed, image->length);
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run); }
