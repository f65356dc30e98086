// NEMPACK infile outfile: compresses a file of art tiles into a Nemesis archive, as small as its
// search over the format's choices can make it; GORVELT decodes it back to the same bytes.
#include <cstdio>

#include "frame/frame.h"
#include "genesis/nemesis.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

constexpr const char* USAGE_TEXT =
    "Compresses art tiles into an archive in the Nemesis compression format.\n\nNEMPACK infile outfile\ninfile:\t\tThe file of tiles to compress: 32 bytes a tile, at most 32767 tiles.\noutfile:\tThe name of the file to create containing the archive.\n\n";
constexpr const char* NOT_WHOLE_TEXT =
    "The source file holds %i bytes, not a whole number of 32-byte tiles.\n\n";
constexpr const char* NO_TILES_TEXT = "The source file holds no tiles.\n\n";
constexpr const char* TOO_MANY_TEXT =
    "The source file holds %i tiles: an archive holds at most 32767.\n\n";
constexpr const char* REPORT_TILES = "Tiles:\t\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_XOR_MODE = "XOR mode:\t\t%s\n";

constexpr std::size_t TILE = 32;

bool accept(std::span<const std::uint8_t> input) {
  if (input.empty()) {
    refuse("%s", NO_TILES_TEXT);
    return false;
  }
  if (input.size() % TILE != 0) {
    refuse(NOT_WHOLE_TEXT, static_cast<int>(input.size()));
    return false;
  }
  if (input.size() / TILE > static_cast<std::size_t>(NEMESIS_MAX_TILES)) {
    refuse(TOO_MANY_TEXT, static_cast<int>(input.size() / TILE));
    return false;
  }
  return true;
}

// The tiles, and the mode the encoder chose (header bit 15).
void report(std::span<const std::uint8_t> input, std::span<const std::uint8_t> archive) {
  print_size_line<REPORT_TILES>(static_cast<std::int32_t>(input.size() / TILE));
  std::printf(REPORT_XOR_MODE, (archive[0] & 0x80) != 0 ? "yes" : "no");
}

int run(int argc, char** argv) {
  return run_encoding_program(argc, argv, {USAGE_TEXT, accept, encode_nemesis, report});
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
