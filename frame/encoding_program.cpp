// The run every encoding program shares.
#include <cstdio>

#include "frame.h"

namespace genesis::frame {

namespace {

// The texts of the encoding programs.
constexpr const char* ENCODE_PROGRESS_TEXT = "Compressing file......\t";
constexpr const char* ENCODE_DONE_TEXT = "Done!\n\n";
constexpr const char* ENCODE_REPORT_INTO = "%s successfully compressed into file %s\n\n";
constexpr const char* ENCODE_REPORT_ORIGINAL = "Original filesize:\t0x%X\t\t%i\n";
constexpr const char* ENCODE_REPORT_COMPRESSED = "Compressed filesize:\t0x%X\t\t%i\n";
constexpr const char* ENCODE_REPORT_RATE = "Compression rate:\t%.2f%%\n\n";

}  // namespace

int run_encoding_program(int argc, char** argv, const EncodingProgram& program) {
  // Without a prepare step the program takes exactly the input and output names; with one, any
  // further arguments are passed to prepare.
  if (program.prepare == nullptr ? argc != 3 : argc < 3) return print_usage(program.usage_text);
  const char* infile = argv[1];
  const char* outfile = argv[2];
  std::printf("%s", ENCODE_PROGRESS_TEXT);
  // Flushed so the progress text shows before loading and encoding, which may take a while or
  // print their own failure.
  std::fflush(stdout);
  const std::optional<InputImage> image = open_named_input<SOURCE_FAILURE_TEXT>(infile);
  if (!image) return EXIT_FAILED;
  // Declared out here because data may come to view these bytes, so they must live until the end
  // of the run.
  std::vector<std::uint8_t> prepared;
  std::span<const std::uint8_t> data = image->bytes();
  if (program.prepare != nullptr) {
    if (!program.prepare(std::span(argv + 3, static_cast<std::size_t>(argc - 3)), data, prepared))
      return EXIT_FAILED;
    data = prepared;
  }
  if (!program.accept(data)) return EXIT_FAILED;

  std::vector<std::uint8_t> stream;
  if (program.encode(data, stream) != EncodeStatus::finished) {
    refuse("%s", NO_MEMORY_FOR_WORK_TEXT);
    return EXIT_FAILED;
  }
  if (!write_output_file(outfile, {stream})) {
    refuse(OUTPUT_FAILURE_TEXT, outfile);
    return EXIT_FAILED;
  }
  std::printf("%s", ENCODE_DONE_TEXT);

  // Both sizes, and so the rate, are of the data after prepare, which may differ from the input
  // file's length.
  const auto compressed = static_cast<std::int32_t>(stream.size());
  const auto original = static_cast<std::int32_t>(data.size());
  std::printf(ENCODE_REPORT_INTO, infile, outfile);
  print_size_line<ENCODE_REPORT_ORIGINAL>(original);
  print_size_line<ENCODE_REPORT_COMPRESSED>(compressed);
  // A program's own report lines come after the two sizes and before the rate.
  if (program.report != nullptr) program.report(data, stream);
  print_rate_line<ENCODE_REPORT_RATE>(compressed, original);
  return EXIT_DONE;
}

}  // namespace genesis::frame
