// The tool frame: what every program of the suite shares. The offset argument, loading the input
// image, option matching, output files that are either written whole or not left behind, the block
// of zero bytes the padding options write, and the report lines with the compression rate.
//
// Every text goes to standard output through the printf family; nothing goes to standard error.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "areas.h"
#include "genesis/core.h"
#include "special_stage.h"

namespace genesis::frame {

enum class LoadFailure { none, cannot_open, too_large, no_memory };

struct MappedFile;

// The whole input file, mapped into memory (a regular file) or read into it (a pipe, a device, a
// file that can't be mapped). Codecs see it as bytes().
class InputImage {
 public:
  InputImage() = default;
  InputImage(InputImage&& other) noexcept;
  InputImage& operator=(InputImage&& other) noexcept;
  InputImage(const InputImage&) = delete;
  InputImage& operator=(const InputImage&) = delete;
  ~InputImage();

  std::span<const std::uint8_t> bytes() const {
    return {mapping_ != nullptr ? mapped_bytes() : read_.data(), static_cast<std::size_t>(length)};
  }

  std::int32_t length = 0;

 private:
  friend std::optional<InputImage> load_input_image(const char* path, LoadFailure* failure,
                                                    bool mapped);
  const std::uint8_t* mapped_bytes() const;

  std::vector<std::uint8_t> read_;
  MappedFile* mapping_ = nullptr;
};

// Exit statuses of every program.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = -1;

// Offsets are hexadecimal, with or without a "0x" prefix (lower-case x only, and only as the
// second character). Nothing is validated: each character contributes (ch & 0x0F), plus 9 for
// the letter rows 0x40 and 0x60, and the value keeps its low 32 bits.
std::int32_t parse_offset_argument(std::string_view argument);

// Loads a whole file. Fails when the file can't be opened and read (a missing file, a directory),
// when it holds MAX_INPUT_LENGTH bytes or more, and when the memory for it can't be had; `failure`,
// when given, says which. On Linux a regular file is mapped, read-only and private: loading costs
// no copy, and pages are brought in as a codec touches them (elsewhere, and where mapping fails, it
// is read). An output written over it (a program writing onto its own input) is a new file renamed
// over the name, so the mapping keeps its bytes; should another process cut it short, the program
// stops with INPUT_CUT_SHORT_TEXT and EXIT_FAILED, its unfinished output files removed. A pipe or a
// device is read to its end, and refused once it passes the same limit. Game images are a few
// megabytes; the limit keeps every position a codec computes, a few bytes past the end included,
// inside 32 bits.
inline constexpr std::int32_t MAX_INPUT_LENGTH = 0x40000000;
// With `mapped` false the file is read even where it could be mapped (for a program that holds
// more files open than the system allows mappings).
std::optional<InputImage> load_input_image(const char* path, LoadFailure* failure = nullptr,
                                           bool mapped = true);

// What every program's main runs in: `body` is the program. Standard output closed under it (a
// broken pipe) does not stop a run halfway through writing a file: SIGPIPE is ignored, so the
// program finishes its work and its exit status tells how it went. SIGXFSZ is ignored too, so a
// file-size limit is a write that fails, reported as any other. Memory that runs out where no
// check of the program's own names it (a file name, a text) ends the run with
// NO_MEMORY_TO_GO_ON_TEXT and EXIT_FAILED; output files not yet closed are removed on the way.
// A program that joined the first six passes `new_program`: the memory text then follows
// ERROR_LINE_TEXT.
int program_main(int argc, char** argv, int (*body)(int argc, char** argv),
                 bool new_program = false);
inline constexpr const char* INPUT_CUT_SHORT_TEXT =
    "The input file was cut short by another program while it was being read.\n\n";

// The opening every program shares. print_usage prints the usage text (or texts, in order) and
// gives EXIT_FAILED for `return`; open_input_image and open_named_input load the input or print
// the program's own failure text (a template argument, so the compiler checks it as a printf
// format; NO_MEMORY_FOR_INPUT_TEXT when memory was short) and give nothing; output_area_ready
// prints NO_MEMORY_TEXT when the area could not be allocated. The newer programs open their inputs
// with open_named_input: their failure texts follow ERROR_LINE_TEXT, and a file over the limit
// gets INPUT_TOO_LARGE_TEXT. load_or_say_why is their common part: it prints the texts of its own
// and leaves `failure` set only where the program's text is still to be printed.
int print_usage(const char* text);
int print_usage(std::span<const char* const> texts);
std::optional<InputImage> load_or_say_why(const char* path, bool new_program, bool mapped,
                                          LoadFailure& failure);
// The first six name no file in their failure texts: printed as they stand.
template <const char* const& FAILURE_TEXT>
std::optional<InputImage> open_input_image(const char* path) {
  LoadFailure failure = LoadFailure::none;
  std::optional<InputImage> image = load_or_say_why(path, false, true, failure);
  if (!image && failure != LoadFailure::none) std::printf("%s", FAILURE_TEXT);
  return image;
}
// The newer programs' texts name the file with %s.
template <const char* const& FAILURE_TEXT>
std::optional<InputImage> open_named_input(const char* path, bool mapped = true) {
  LoadFailure failure = LoadFailure::none;
  std::optional<InputImage> image = load_or_say_why(path, true, mapped, failure);
  if (!image && failure != LoadFailure::none) std::printf(FAILURE_TEXT, path);
  return image;
}
inline constexpr const char* ERROR_LINE_TEXT = "Error!\n\n";
inline constexpr const char* INPUT_TOO_LARGE_TEXT = "The file %s is larger than 1 GiB.\n\n";

// How the programs that joined the first six refuse: ERROR_LINE_TEXT, then the text.
[[gnu::format(printf, 1, 2)]] void refuse(const char* format, ...);
class OutputArea;
bool output_area_ready(const OutputArea& area);

// The run every encoding program shares: `PROGRAM infile outfile`, exactly two arguments (else
// the usage text; at least two for a program with options, see `prepare`); a progress line; the
// input read whole before the output is created (so a file can be compressed onto itself;
// SOURCE_FAILURE_TEXT when it can't be loaded), refused with the program's own text (through
// `refuse`) where its format can't take it; the encoding, the output file written whole, "Done!"
// and a report of the original and compressed sizes, lines of the program's own, and the rate.
// Every failure prints "Error!" and its text (NO_MEMORY_FOR_WORK_TEXT for the encoder's memory, the
// usual text for an output that can't be written) and ends with EXIT_FAILED, leaving any file
// under the output name as it was.
struct EncodingProgram {
  const char* usage_text;
  // Refuses (prints through `refuse`) and gives false for an input its format can't take.
  bool (*accept)(std::span<const std::uint8_t> input);
  EncodeStatus (*encode)(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);
  // Report lines between the compressed size and the rate; may be null.
  void (*report)(std::span<const std::uint8_t> input, std::span<const std::uint8_t> stream);
  // For a program that takes options after outfile: makes the data to encode from the input and
  // the options (refuses through `refuse` and gives false). Null for none: then exactly two
  // arguments are taken, and the data is the input.
  bool (*prepare)(std::span<char* const> options, std::span<const std::uint8_t> input,
                  std::vector<std::uint8_t>& data) = nullptr;
};
int run_encoding_program(int argc, char** argv, const EncodingProgram& program);

// True when any of the arguments is exactly `option` (case-sensitive, whole argument).
bool option_given(std::span<char* const> arguments, std::string_view option);

// A codec's output area: a fixed number of zero bytes, allocated once. It comes from calloc, so
// the pages a codec never writes are never touched (a 16 MiB area costs nothing up front).
class OutputArea {
 public:
  explicit OutputArea(std::size_t size);
  ~OutputArea();
  OutputArea(const OutputArea&) = delete;
  OutputArea& operator=(const OutputArea&) = delete;

  // False when the memory could not be had; the area is then empty.
  bool allocated() const { return bytes_ != nullptr || size_ == 0; }
  std::span<std::uint8_t> bytes() { return {bytes_, bytes_ != nullptr ? size_ : 0}; }
  std::uint8_t* data() { return bytes_; }

 private:
  std::uint8_t* bytes_;
  std::size_t size_;
};

// What the programs that joined the first six print when their source file can't be loaded (a
// printf format naming the file).
inline constexpr const char* SOURCE_FAILURE_TEXT = "Could not open the source file %s.\n\n";

// What a program prints, then ending with -1, when memory runs out: for its output area, for the
// input file, for the work tables of an analysis or a scan, for a stream being encoded, and
// anywhere else.
inline constexpr const char* NO_MEMORY_TEXT = "There is not enough memory for the output area.\n\n";
inline constexpr const char* NO_MEMORY_FOR_INPUT_TEXT =
    "There is not enough memory for the input file.\n\n";
inline constexpr const char* NO_MEMORY_FOR_WORK_TEXT =
    "There is not enough memory for the work tables.\n\n";
inline constexpr const char* NO_MEMORY_FOR_STREAM_TEXT =
    "There is not enough memory for the compressed stream.\n\n";
inline constexpr const char* NO_MEMORY_TO_GO_ON_TEXT = "There is not enough memory to go on.\n\n";

// The 8192 zero bytes that the padding options write ahead of an output file's data.
struct PaddingBlock {
  static constexpr std::size_t SIZE = 0x2000;
  std::array<std::uint8_t, SIZE> bytes{};
};

// An output file being written. A regular file (or a new one) is written to a temporary file in
// the same folder and renamed over the name only when whole: until then the file that was there
// is untouched, and a failure removes the temporary file and nothing else. A symbolic link is
// followed, and its target replaced; the new file gets the old one's permission bits (a new
// name the usual ones). A device or a pipe (/dev/null, a terminal, a FIFO) is written directly.
// Writes are checked; close() reports whether every byte reached the file. A file dropped without
// close() is taken back the same way.
class OutputFile {
 public:
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();

  // One write of a whole block; false once any write has failed.
  bool write(std::span<const std::uint8_t> block);
  // Bytes written so far (the file's current position).
  std::int64_t written() const { return written_; }
  // Flushes, closes and puts the file in place; false, with the old file left, if anything failed.
  bool close();

 private:
  friend std::optional<OutputFile> create_output_file(const char* path);
  OutputFile(std::FILE* file, std::string target, std::string temporary)
      : file_(file), target_(std::move(target)), temporary_(std::move(temporary)) {}
  void discard();

  std::FILE* file_;
  std::string target_;     // the name the file takes: the output name, links followed
  std::string temporary_;  // where it is written until whole; empty for a device or a pipe
  std::int64_t written_ = 0;
  bool failed_ = false;
};

// Starts writing the file named `path`, as above; nothing when no temporary file can be made
// beside it (or a device can't be opened).
std::optional<OutputFile> create_output_file(const char* path);

// Creates `path` and writes the blocks to it in order, one write each; true if the whole file was
// written and closed.
bool write_output_file(const char* path,
                       std::initializer_list<std::span<const std::uint8_t>> blocks);

// The text a decoding program prints, after "Error!\n\n", when an archive needs a byte that is not
// in the input file; it names the first such position.
inline constexpr const char* OUTSIDE_INPUT_TEXT =
    "The archive runs outside the file: the byte at 0x%X is not in it.\n\n";
void print_outside_input(std::int64_t position);

// The text a decoding program prints, after "Error!\n\n", when an archive would decode to more
// bytes than its output area holds; it names the area's size and where decoding stopped.
inline constexpr const char* OUTPUT_FULL_TEXT =
    "The archive decodes to more than 0x%X bytes; stopped at 0x%X.\n\n";
void print_output_full(std::int32_t capacity, std::int64_t position);

// The line a program prints when an output file could not be created or written, naming it.
inline constexpr const char* OUTPUT_FAILURE_TEXT = "Could not write the output file %s.\n\n";
void print_output_failure(const char* path);

// 100 - compressed / uncompressed * 100, in double precision.
double compression_rate(double compressed, double uncompressed);

// Report lines. A size line's format takes its value twice ("0x%X" and "%i"); a location line's
// takes the start offset and the end position; a rate line's holds "%.2f%%" for the rate.
// The format is a template argument (a program's constant), so that the compiler checks it
// against the values as it checks a printf call.
template <const char* const& FORMAT>
void print_size_line(std::int32_t value) {
  std::printf(FORMAT, static_cast<unsigned>(value), value);
}
// The same for a total that can pass 32 bits: printed in full, with the format's "0x%X" and "%i"
// widened to 64 bits (the format is checked as for 32 bits; the widened one is made from it).
void print_wide_size_line(const char* format, std::int64_t value);
template <const char* const& FORMAT>
void print_size_line(std::int64_t value) {
  if (false) std::printf(FORMAT, 0u, 0);  // only for the compiler's check of FORMAT
  print_wide_size_line(FORMAT, value);
}
template <const char* const& FORMAT>
void print_location_line(std::int32_t start, std::int32_t end) {
  std::printf(FORMAT, static_cast<unsigned>(start), static_cast<unsigned>(end));
}
// Over an uncompressed size of 0 the rate has no value: RATE_UNDEFINED_TEXT stands in place of
// the number and its percent sign, the rest of the line unchanged.
inline constexpr const char* RATE_UNDEFINED_TEXT = "n/a";
void print_rate_undefined(const char* format);
template <const char* const& FORMAT>
void print_rate_line(double compressed, double uncompressed) {
  if (uncompressed != 0) {
    std::printf(FORMAT, compression_rate(compressed, uncompressed));
  } else {
    print_rate_undefined(FORMAT);
  }
}

}  // namespace genesis::frame
