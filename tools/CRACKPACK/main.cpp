// CRACKPACK outfile infile location [infile location ...] [-m]: compresses each file into a Sonic
// Crackers art module with its load location, each the smallest module the format allows, and
// joins them into an archive (with -m, the one module alone); PILMARO takes it apart again.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "genesis/crackers.h"

using namespace genesis;
using namespace genesis::frame;

namespace {

// print_usage shows this when there is no outfile, no (infile, location) pair, or a location left
// off.
constexpr const char* USAGE_TEXT =
    "Compresses files into an archive in the Sonic Crackers art compression format, one\nmodule per file.\n\nCRACKPACK outfile infile location [infile location ...] [<options>]\noutfile:\tThe name of the file to create containing the archive.\ninfile:\t\tA file to compress into a module of its own.\nlocation:\tThe module's load location in VRAM, in hexadecimal like an offset.\n\n<options>\n-m\tWrite the one module alone, without the archive's module count, as\n\tPILMARO -m reads it.\n\n";
constexpr const char* SINGLE_MODULE_TEXT =
    "With -m, give exactly one file and its load location.\n\n";
constexpr const char* LOCATION_TEXT = "The load location %s does not fit in 16 bits.\n\n";
constexpr const char* TOO_MANY_TEXT = "%i modules given: an archive holds at most 65536.\n\n";
constexpr const char* BEGINNING_ONE_TEXT = "Beginning compression of %i module.\n\n";
constexpr const char* BEGINNING_MANY_TEXT = "Beginning compression of %i modules.\n\n";
constexpr const char* MODULE_PROGRESS_TEXT = "Compressing module %i....\t";
constexpr const char* DONE_TEXT = "Done!\n";
constexpr const char* TOO_LARGE_TEXT =
    "%s is too large for one module: a module holds at most 16384 groups of 8 items.\n\n";
constexpr const char* REPORT_ORIGINAL = "Original filesize:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_COMPRESSED = "Compressed filesize:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_LOAD_LOCATION = "Load location in VRAM:\t\t0x%X\t\t%i\n";
constexpr const char* REPORT_SHIFT = "Shift selector:\t\t\t%u\n";
constexpr const char* REPORT_ZEROS = "Zero bytes appended:\t\t%i\n";
constexpr const char* REPORT_RATE = "Compression rate:\t\t%.2f%%\n\n";
constexpr const char* SUMMARY_ONE_TEXT = "\n%i module successfully compressed into %s\n";
constexpr const char* SUMMARY_MANY_TEXT = "\n%i modules successfully compressed into %s\n";
constexpr const char* SUMMARY_ORIGINAL = "Total original filesize:\t0x%X\t\t%i\n";
constexpr const char* SUMMARY_COMPRESSED = "Total compressed filesize:\t0x%X\t\t%i\n";
constexpr const char* SUMMARY_RATE = "Total compression rate:\t\t%.2f%%\n\n";

// Cap on modules, matching TOO_MANY_TEXT; a longer list is refused before any Module is allocated
// or any file is opened.
constexpr std::size_t MOST_MODULES = 65536;
// Cap on inputs that are mapped; above it, every input is read instead.
constexpr std::size_t MOST_MAPPED_INPUTS = 4096;

// One (infile, location) pair. The name and location are filled from the arguments first, and data
// stays empty until the open pass, so every location is checked before any file is touched.
struct Module {
  const char* infile;
  std::uint16_t load_location = 0;
  std::optional<InputImage> data;
};

// The program, run by program_main.
int run(int argc, char** argv) {
  // outfile, then (infile, location) pairs; -m wherever it stands.
  const char* outfile = argc > 1 ? argv[1] : nullptr;
  // Holds every argument after outfile except -m, in order, so entries alternate infile and
  // location: for "out a.bin 100 -m" it holds a.bin and 100.
  std::vector<const char*> pairs;
  bool single_module = false;
  // Starts at 2 because argv[1] is taken as the outfile even when it reads -m.
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "-m") {
      single_module = true;
    } else {
      pairs.push_back(argv[i]);
    }
  }
  // For example "out a.bin", with its location left off, gives an odd count and shows usage.
  if (outfile == nullptr || pairs.empty() || pairs.size() % 2 != 0) return print_usage(USAGE_TEXT);
  // -m writes a single module with nothing joined to it, so it needs exactly one pair, which is
  // two entries.
  if (single_module && pairs.size() != 2) {
    refuse("%s", SINGLE_MODULE_TEXT);
    return EXIT_FAILED;
  }
  const std::size_t count = pairs.size() / 2;
  if (count > MOST_MODULES) {
    refuse(TOO_MANY_TEXT, static_cast<int>(count));
    return EXIT_FAILED;
  }
  std::vector<Module> modules(count);
  for (std::size_t m = 0; m < count; ++m) {
    // Module m takes pairs[2m] as its file and pairs[2m+1] as its location.
    const std::int32_t location = parse_offset_argument(pairs[2 * m + 1]);
    // Anything outside 0 to 0xFFFF is refused, so the cast below keeps every bit; 0x10000 is one
    // too many.
    if (location < 0 || location > 0xFFFF) {
      refuse(LOCATION_TEXT, pairs[2 * m + 1]);
      return EXIT_FAILED;
    }
    modules[m].infile = pairs[2 * m];
    modules[m].load_location = static_cast<std::uint16_t>(location);
  }
  // Every input is read before anything is written. Many inputs are read rather than mapped: the
  // system allows a process some 65,530 mappings, fewer than an archive's modules.
  const bool mapped = count <= MOST_MAPPED_INPUTS;
  // The first file that fails to open ends the run; at that point nothing has been encoded or
  // written.
  for (Module& module : modules) {
    module.data = open_named_input<SOURCE_FAILURE_TEXT>(module.infile, mapped);
    if (!module.data) return EXIT_FAILED;
  }

  // -m leaves out this opening line and the closing summary, but keeps each module's report.
  if (!single_module)
    std::printf(count == 1 ? BEGINNING_ONE_TEXT : BEGINNING_MANY_TEXT, static_cast<int>(count));
  std::vector<std::vector<std::uint8_t>> encoded(count);
  std::int64_t total_original = 0;
  for (std::size_t m = 0; m < count; ++m) {
    // Flushed so the progress line shows while encode_crackers runs; "Done!" or the refusal then
    // completes it.
    std::printf(MODULE_PROGRESS_TEXT, static_cast<int>(m + 1));
    std::fflush(stdout);
    const Module& module = modules[m];
    CrackersModuleInfo result;
    // result receives the shift selector and the count of appended zero bytes; both are only
    // reported below.
    const EncodeStatus status =
        encode_crackers(module.data->bytes(), encoded[m], module.load_location, &result);
    if (status != EncodeStatus::finished) {
      // Any status other than finished or input_too_long is reported as lack of working memory.
      if (status == EncodeStatus::input_too_long) {
        refuse(TOO_LARGE_TEXT, module.infile);
      } else {
        refuse("%s", NO_MEMORY_FOR_WORK_TEXT);
      }
      return EXIT_FAILED;
    }
    const auto compressed = static_cast<std::int32_t>(encoded[m].size());
    std::printf("%s", DONE_TEXT);
    print_size_line<REPORT_ORIGINAL>(module.data->length);
    print_size_line<REPORT_COMPRESSED>(compressed);
    print_size_line<REPORT_LOAD_LOCATION>(static_cast<std::int32_t>(module.load_location));
    std::printf(REPORT_SHIFT, result.shift_selector);
    // The zero-byte line appears only when bytes were appended.
    if (result.zeros_appended > 0)
      std::printf(REPORT_ZEROS, static_cast<int>(result.zeros_appended));
    print_rate_line<REPORT_RATE>(compressed, module.data->length);
    // The sum is kept in 64 bits, while each module's length is an int32.
    total_original += module.data->length;
  }

  std::vector<std::uint8_t> archive;
  // With -m, the one module's bytes are the whole output; they are moved, not joined, so no module
  // count comes before them.
  if (single_module) {
    archive = std::move(encoded[0]);
  } else if (join_crackers_archive(encoded, archive) != EncodeStatus::finished) {
    refuse("%s", NO_MEMORY_FOR_WORK_TEXT);
    return EXIT_FAILED;
  }
  // The file is written only after every module has encoded, so a module that fails leaves no
  // output file.
  if (!write_output_file(outfile, {archive})) {
    refuse(OUTPUT_FAILURE_TEXT, outfile);
    return EXIT_FAILED;
  }
  if (!single_module) {
    // The archive's size, not the sum of the modules' sizes, is the total compared with
    // total_original.
    const auto total_compressed = static_cast<std::int32_t>(archive.size());
    std::printf(count == 1 ? SUMMARY_ONE_TEXT : SUMMARY_MANY_TEXT, static_cast<int>(count),
                outfile);
    print_size_line<SUMMARY_ORIGINAL>(total_original);
    print_size_line<SUMMARY_COMPRESSED>(total_compressed);
    print_rate_line<SUMMARY_RATE>(total_compressed, static_cast<double>(total_original));
  }
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv, run, true); }
