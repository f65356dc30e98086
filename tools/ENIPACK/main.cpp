// ENIPACK infile outfile [-p]: compresses a file of 16-bit big-endian words into the smallest
// Enigma stream its search finds, never larger than VOLSKAR's; QUIRNOL decodes it back. With -p
// the words are the 4096 data bytes of a special stage in its extended 16 KB form.
#include <cstdio>
#include <string_view>

#include "frame/frame.h"
#include "genesis/enigma.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

constexpr const char* USAGE_TEXT =
    "Compresses a file of 16-bit words into the smallest stream in the Enigma compression\nformat that its search finds.\n\nENIPACK infile outfile [<options>]\ninfile:\t\tThe file of words (a plane map, a level), high byte first.\noutfile:\tThe name of the file to create containing the stream.\n\n<options>\n-p\tTake the words from a special stage in the extended 16 KB form.\n\n";
constexpr const char* ODD_LENGTH_TEXT =
    "The source file holds %i bytes, an odd number: it is not a file of 16-bit words.\n\n";
constexpr const char* TOO_LONG_TEXT =
    "The source file holds %i bytes of words: QUIRNOL decodes a stream to at most 1048576 (0x100000).\n\n";
constexpr const char* REPORT_GREEDY = "Greedy stream:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_SAVED = "Smaller by:\t\t0x%X\t\t%i\n";

// -p (or -P) takes the 4096 data bytes of the special stage form, as VOLSKAR -p does.
bool prepare(std::span<char* const> options, std::span<const std::uint8_t> input,
             std::vector<std::uint8_t>& data) {
  for (const std::string_view option : options) {
    if (option == "-p" || option == "-P") {
      const auto stage = strip_special_stage(input);
      data.assign(stage.begin(), stage.end());
      return true;
    }
  }
  data.assign(input.begin(), input.end());
  return true;
}

// A stream decodes into QUIRNOL's output area: longer words could not come back.
bool accept(std::span<const std::uint8_t> words) {
  if (words.size() % 2 != 0) {
    refuse(ODD_LENGTH_TEXT, static_cast<int>(words.size()));
    return false;
  }
  if (words.size() > static_cast<std::size_t>(ENIGMA_OUTPUT_SIZE)) {
    refuse(TOO_LONG_TEXT, static_cast<int>(words.size()));
    return false;
  }
  return true;
}

// The greedy stream's size, and what the search saved on it.
void report(std::span<const std::uint8_t> words, std::span<const std::uint8_t> stream) {
  std::vector<std::uint8_t> greedy;
  encode_enigma_greedy(words, greedy);
  const auto greedy_size = static_cast<std::int32_t>(greedy.size());
  print_size_line<REPORT_GREEDY>(greedy_size);
  print_size_line<REPORT_SAVED>(greedy_size - static_cast<std::int32_t>(stream.size()));
}

int run(int argc, char** argv) {
  return run_encoding_program(argc, argv, {USAGE_TEXT, accept, encode_enigma, report, prepare});
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
