// GORVELT infile outfile offset [-p] [-f]: decodes the Nemesis archive of art tiles at `offset` of
// infile into outfile.
#include <cstdio>

#include "frame/frame.h"
#include "genesis/nemesis.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

// print_usage shows this when fewer than three arguments follow the program name.
constexpr const char* USAGE_TEXT =
    "Decompresses art tiles for the Genesis that have been compressed with Nemesis\ncompression.\n\nGORVELT infile outfile offset [<options>]\ninfile:\t\tThe file containing the archive.\noutfile:\tThe name of the file to create containing the decompressed data.offset:\t\tThe location of the archive in the source file.\n\n<options>\n-p\tAdd padding to file. Use this to get around the access violation error\n\tin TLP.\n-f\tForce the decompressor to attempt a decompression of an archive that\n\tappears to be invalid. Note that this could cause the program to crash\n\ton incorrect offsets. Provided in case it comes in handy. Only use this\n\tif you really know what you're doing.\n\n";
constexpr const char* OPEN_FAILURE_TEXT = "\nInvalid rom filename!";
constexpr const char* DICTIONARY_PROGRESS_TEXT = "Decompressing dictionary....\t";
constexpr const char* DICTIONARY_DONE_TEXT = "Done!\n";
constexpr const char* FILE_PROGRESS_TEXT = "Decompressing file....\t\t";
constexpr const char* FILE_DONE_TEXT = "Done!\n\n";
constexpr const char* ERROR_TEXT = "Error!\n\n";

// Each coded text begins with "Error!" itself, because it completes the open progress line.
constexpr const char* NO_WRITE_VALUE_TEXT =
    "Error!\n\nError code 0xFFFFFFFF\nAn attempt to write an entry was made before the writevalue was initialised\n\n";
constexpr const char* BAD_WRITE_COUNT_TEXT =
    "Error!\n\nError code 0xFFFFFFFE\nAn invalid writecount was encountered\n\n";
constexpr const char* PACKET_SIZE_ZERO_TEXT =
    "Error!\n\nError code 0xFFFFFFFD\nPacket size of 0 encountered\n\n";
constexpr const char* PACKET_SIZE_OVER_8_TEXT =
    "Error!\n\nError code 0xFFFFFFFC\nPacket size greater than 8 encountered\n\n";
constexpr const char* CODE_TOO_WIDE_TEXT =
    "Error!\n\nError code 0xFFFFFFFB\nSignificant bits of the buffer offset were discarded\n\n";
constexpr const char* ENTRY_TAKEN_TEXT =
    "Error!\n\nError code 0xFFFFFFFA\nA single location in the dictionary was referanced more than once\n\n";
constexpr const char* UNKNOWN_ERROR_TEXT = "Error!\n\nAn unknown error was encountered\n\n";
// Printed for every decode_tiles failure other than outside_input, whatever the status is.
constexpr const char* EMPTY_ENTRY_MET_TEXT =
    "Error!\n\nError code 0xFFFFFFFF\nA referance was made to an uninitialised dictionary entry\n\n";

constexpr const char* REPORT_EXTRACTED = "Archive in %s successfully extracted to file %s.\n\n";
constexpr const char* REPORT_COMPRESSED = "Compressed file size:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_UNCOMPRESSED = "Uncompressed file size:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_BLOCKS = "Blocks extracted:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_LOCATION = "Location in file:\t\t0x%X - 0x%X\n";
constexpr const char* REPORT_RATE = "Compression rate:\t\t%.2f%%\n\n";

// Maps a build_dictionary status to its text. Any status not listed, finished included, gives the
// unknown-error text; outside_input is handled by fail_outside before this is called.
const char* dictionary_error_text(Status result) {
  switch (result) {
    case Status::no_write_value:
      return NO_WRITE_VALUE_TEXT;
    case Status::bad_write_count:
      return BAD_WRITE_COUNT_TEXT;
    case Status::packet_size_zero:
      return PACKET_SIZE_ZERO_TEXT;
    case Status::packet_size_over_8:
      return PACKET_SIZE_OVER_8_TEXT;
    case Status::code_too_wide:
      return CODE_TOO_WIDE_TEXT;
    case Status::entry_taken:
      return ENTRY_TAKEN_TEXT;
    default:
      return UNKNOWN_ERROR_TEXT;
  }
}

// An archive that runs outside the file completes the open progress line with "Error!".
int fail_outside(const NemesisState& state) {
  std::printf("%s", ERROR_TEXT);
  // Reports the position stored in state.outside_position.
  print_outside_input(state.outside_position);
  return EXIT_FAILED;
}

// The program, run by program_main.
int run(int argc, char** argv) {
  // The arguments after the offset are searched only for -p and -f.
  if (argc < 4) return print_usage(USAGE_TEXT);
  const char* infile = argv[1];
  const char* outfile = argv[2];
  NemesisState state;
  const std::int32_t offset = parse_offset_argument(argv[3]);
  const std::span<char* const> options(argv + 4, static_cast<std::size_t>(argc - 4));
  const bool padding = option_given(options, "-p");
  // -f is stored in state.force as 1 or 0.
  state.force = option_given(options, "-f") ? 1 : 0;

  const std::optional<InputImage> image = open_input_image<OPEN_FAILURE_TEXT>(infile);
  if (!image) return EXIT_FAILED;
  NemesisDictionary dictionary;
  // state holds a pointer to this local dictionary, so state must not be used once run returns.
  state.dictionary = &dictionary;
  const PaddingBlock padding_block;

  // The header is read before anything is printed because its tile count sizes the output. Its
  // status is checked only after the progress line is printed, so an outside_input failure
  // completes that line with "Error!".
  const Status header = start_archive(state, image->bytes(), offset);
  // Read right after start_archive, before build_dictionary and decode_tiles work on state, so the
  // blocks report shows the header's count.
  const std::int32_t tile_count = state.tiles_left;
  // The area takes 32 bytes per tile: 0x40 tiles need 0x800 bytes.
  OutputArea output(static_cast<std::size_t>(tile_count) * 32);
  // If the area is not ready, the run ends before any progress text is printed.
  if (!output_area_ready(output)) return EXIT_FAILED;
  state.output = output.bytes();

  std::printf("%s", DICTIONARY_PROGRESS_TEXT);
  if (header == Status::outside_input) return fail_outside(state);
  // outside_input goes to fail_outside, as the header's does; any other failure prints its own
  // coded text.
  const Status built = build_dictionary(state);
  if (built == Status::outside_input) return fail_outside(state);
  if (built != Status::finished) {
    std::printf("%s", dictionary_error_text(built));
    return EXIT_FAILED;
  }
  std::printf("%s", DICTIONARY_DONE_TEXT);

  std::printf("%s", FILE_PROGRESS_TEXT);
  // Flushed so the progress line shows while decode_tiles runs.
  std::fflush(stdout);
  const Status decoded = decode_tiles(state);
  if (decoded == Status::outside_input) return fail_outside(state);
  if (decoded != Status::finished) {
    std::printf("%s", EMPTY_ENTRY_MET_TEXT);
    return EXIT_FAILED;
  }
  std::printf("%s", FILE_DONE_TEXT);

  // Only the write_pos bytes actually produced are written, not the whole area sized from the
  // header.
  const std::span<const std::uint8_t> tiles(output.data(),
                                            static_cast<std::size_t>(state.write_pos));
  // -p writes padding_block's bytes ahead of the tiles in the same file; the reported sizes leave
  // the padding out.
  const bool written = padding ? write_output_file(outfile, {padding_block.bytes, tiles})
                               : write_output_file(outfile, {tiles});
  if (!written) {
    print_output_failure(outfile);
    return EXIT_FAILED;
  }

  // read_pos is where decoding stopped, so end - offset is the archive's length: an offset of
  // 0x1000 and an end of 0x1400 give 0x400.
  const std::int32_t end = state.read_pos;
  std::printf(REPORT_EXTRACTED, infile, outfile);
  print_size_line<REPORT_COMPRESSED>(end - offset);
  print_size_line<REPORT_UNCOMPRESSED>(state.write_pos);
  print_size_line<REPORT_BLOCKS>(tile_count);
  print_location_line<REPORT_LOCATION>(offset, end);
  print_rate_line<REPORT_RATE>(end - offset, state.write_pos);
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run); }
