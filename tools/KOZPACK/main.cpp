// KOZPACK infile outfile [-m]: compresses a file into the smallest Kozinski archive the format
// allows, which TAMBRIX decodes back to exactly the same bytes; with -m, into the moduled form
// (modules of 4096 bytes, each the smallest stream), which KOZMOD decodes.
#include <cstdio>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "genesis/kozinski.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

constexpr const char* USAGE_TEXT =
    "Compresses a file into an archive in the Kozinski compression format, the smallest the\nformat allows.\n\nKOZPACK infile outfile [<options>]\ninfile:\t\tThe file to compress, at most 1048576 (0x100000) bytes.\noutfile:\tThe name of the file to create containing the archive.\n\n<options>\n-m\tWrite the moduled form (1 to 65535 bytes): a header of the size, then\n\tmodules of 4096 bytes, each padded to 16 bytes, as KOZMOD reads it.\n\n";
constexpr const char* TOO_LONG_TEXT =
    "The source file holds %i bytes: an archive decodes to at most 1048576 (0x100000).\n\n";

constexpr const char* MODULED_SIZE_TEXT =
    "The source file holds %i bytes: a moduled archive holds 1 to 65535 (0xFFFF).\n\n";
constexpr const char* REPORT_MODULES = "Modules:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_MODULE = "Module %i:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_HEADER_WARNING =
    "Warning:\t\tthe header is 0xA000, which one loader reads as 0x8000.\n";

// -m, the moduled form; the run's one option.
bool moduled = false;

// An archive decodes into TAMBRIX's output area: a longer file could not come back. The moduled
// form's header holds 1 to 65535.
bool accept(std::span<const std::uint8_t> input) {
  if (moduled &&
      (input.empty() || input.size() > static_cast<std::size_t>(KOZINSKI_MODULED_MOST))) {
    refuse(MODULED_SIZE_TEXT, static_cast<int>(input.size()));
    return false;
  }
  if (input.size() <= static_cast<std::size_t>(KOZINSKI_OUTPUT_SIZE)) return true;
  refuse(TOO_LONG_TEXT, static_cast<int>(input.size()));
  return false;
}

EncodeStatus encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  return moduled ? encode_kozinski_moduled(data, out) : encode_kozinski(data, out);
}

// The moduled form: the modules and each one's size in the archive, padding included.
void report(std::span<const std::uint8_t> data, std::span<const std::uint8_t> archive) {
  if (!moduled) return;
  const KozinskiModuledResult layout = [&] {
    std::vector<std::uint8_t> decoded(data.size());
    return decode_kozinski_moduled(archive, 0, decoded);
  }();
  print_size_line<REPORT_MODULES>(layout.modules);
  std::int32_t position = 2;
  for (std::int32_t m = 0; m < layout.modules; ++m) {
    std::vector<std::uint8_t> module(KOZINSKI_MODULE_SIZE);
    const KozinskiResult one = decode_kozinski(archive, position, module);
    const std::int32_t size = (one.end_position - position + 15) / 16 * 16;
    std::printf(REPORT_MODULE, static_cast<int>(m + 1), static_cast<unsigned>(size), size);
    position += size;
  }
  if (data.size() == 0xA000) std::printf("%s", REPORT_HEADER_WARNING);
}

int run(int argc, char** argv) {
  // Two file names, and -m or nothing after them.
  if (argc > 4 || (argc == 4 && std::string_view(argv[3]) != "-m")) return print_usage(USAGE_TEXT);
  // The option is taken here, so that the input is encoded where it lies (mapped, not copied).
  moduled = argc == 4;
  return run_encoding_program(moduled ? 3 : argc, argv, {USAGE_TEXT, accept, encode, report});
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
