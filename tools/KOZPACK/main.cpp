// KOZPACK infile outfile: compresses a file into the smallest Kozinski archive the format allows,
// which TAMBRIX decodes back to exactly the same bytes.
#include <cstdio>

#include "frame/frame.h"
#include "genesis/kozinski.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

constexpr const char* USAGE_TEXT =
    "Compresses a file into an archive in the Kozinski compression format, the smallest the\nformat allows.\n\nKOZPACK infile outfile\ninfile:\t\tThe file to compress, at most 1048576 (0x100000) bytes.\noutfile:\tThe name of the file to create containing the archive.\n\n";
constexpr const char* TOO_LONG_TEXT =
    "The source file holds %i bytes: an archive decodes to at most 1048576 (0x100000).\n\n";

// An archive decodes into TAMBRIX's output area: a longer file could not come back.
bool accept(std::span<const std::uint8_t> input) {
  if (input.size() <= static_cast<std::size_t>(KOZINSKI_OUTPUT_SIZE)) return true;
  refuse(TOO_LONG_TEXT, static_cast<int>(input.size()));
  return false;
}

int run(int argc, char** argv) {
  return run_encoding_program(argc, argv, {USAGE_TEXT, accept, encode_kozinski, nullptr});
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
