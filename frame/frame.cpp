#include "frame.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "frame_internal.h"

namespace genesis::frame {

std::int32_t parse_offset_argument(std::string_view argument) {
  // "0x" is a prefix only when x is the second character; the first is then not looked at.
  std::size_t first_digit = (argument.size() >= 2 && argument[1] == 'x') ? 2 : 0;
  std::uint32_t value = 0;
  for (std::size_t i = first_digit; i < argument.size(); ++i) {
    const auto ch = static_cast<unsigned char>(argument[i]);
    std::uint32_t digit = ch & 0x0F;
    if ((ch & 0xF0) == 0x40 || (ch & 0xF0) == 0x60) digit += 9;
    value = (value << 4) | digit;
  }
  return static_cast<std::int32_t>(value);
}

namespace {

// Reads a pipe or a device to its end into `data`, refusing it once it passes the limit. The
// buffer grows as bytes arrive, doubling but never past the limit, so an input that never ends
// costs at most the limit before it is refused. May throw std::bad_alloc.
bool read_to_end(std::FILE* file, std::vector<std::uint8_t>& data) {
  constexpr std::size_t LIMIT = MAX_INPUT_LENGTH;
  constexpr std::size_t STEP = 0x10000;
  for (;;) {
    if (data.capacity() - data.size() < STEP) {
      data.reserve(std::min(LIMIT, std::max(2 * data.capacity(), data.size() + STEP)));
    }
    const std::size_t room = std::min(STEP, data.capacity() - data.size());
    const std::size_t at = data.size();
    data.resize(at + room);
    const std::size_t got = std::fread(data.data() + at, 1, room, file);
    data.resize(at + got);
    if (got == 0) return true;
    if (data.size() >= LIMIT) return false;
  }
}

}  // namespace

// A mapped input file. The live ones form a list, so that a fault on one can be told.
struct MappedFile {
  std::uint8_t* address = nullptr;
  std::size_t size = 0;
  MappedFile* next = nullptr;
  MappedFile* previous = nullptr;
};

namespace {

// Input files are mapped on Linux. An output written over a mapped input replaces the file (a new
// file renamed over the name), so the mapping keeps the bytes it had.
#if defined(__linux__)
constexpr bool MAP_INPUT_FILES = true;
#else
constexpr bool MAP_INPUT_FILES = false;
#endif

MappedFile* live_mappings = nullptr;

}  // namespace

// The temporary files of the outputs being written now, for the fault handler to remove; a program
// has one or two open at a time. Copies, as an OutputFile's own string moves with it.
constexpr std::size_t MAX_OPEN_OUTPUTS = 8;
char open_outputs[MAX_OPEN_OUTPUTS][PATH_MAX] = {};

void note_open_output(const char* path) {
  if (std::strlen(path) >= PATH_MAX) return;
  for (char* slot : open_outputs) {
    if (slot[0] == '\0') {
      std::strcpy(slot, path);
      return;
    }
  }
}

void forget_open_output(const char* path) {
  for (char* slot : open_outputs) {
    if (slot[0] != '\0' && std::strcmp(slot, path) == 0) {
      slot[0] = '\0';
      return;
    }
  }
}

namespace {

// Another program cut a mapped input file short: the pages past its new end can't be read. Only
// async-signal-safe calls here: the text, the open output files removed, the exit. A bus error
// anywhere else is none of the input's doing, and ends the run as it would have.
extern "C" void input_cut_short(int signal, siginfo_t* info, void*) {
  const auto* address = static_cast<const std::uint8_t*>(info->si_addr);
  bool in_input = false;
  for (const MappedFile* mapping = live_mappings; mapping != nullptr; mapping = mapping->next) {
    in_input =
        in_input || (address >= mapping->address && address < mapping->address + mapping->size);
  }
  if (!in_input) {
    std::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  const char* text = INPUT_CUT_SHORT_TEXT;
  (void)!write(STDOUT_FILENO, text, std::strlen(text));
  for (const char* path : open_outputs) {
    struct stat status {};
    if (path[0] != '\0' && stat(path, &status) == 0 && S_ISREG(status.st_mode)) unlink(path);
  }
  _exit(EXIT_FAILED & 0xFF);
}

// Maps a regular file of `size` bytes (1 or more); null where it can't be mapped or has changed
// length meanwhile (the file is then read instead). `no_memory` tells a mapping refused for want
// of address space.
MappedFile* map_file(int descriptor, std::size_t size, bool& no_memory) {
  auto* mapping = new (std::nothrow) MappedFile;
  if (mapping == nullptr) {
    no_memory = true;
    return nullptr;
  }
  void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  struct stat now {};
  if (address == MAP_FAILED || fstat(descriptor, &now) != 0 ||
      static_cast<std::size_t>(now.st_size) != size) {
    no_memory = address == MAP_FAILED && errno == ENOMEM;
    if (address != MAP_FAILED) munmap(address, size);
    delete mapping;
    return nullptr;
  }
  mapping->address = static_cast<std::uint8_t*>(address);
  mapping->size = size;
  mapping->next = live_mappings;
  if (live_mappings != nullptr) live_mappings->previous = mapping;
  live_mappings = mapping;
  return mapping;
}

}  // namespace

InputImage::InputImage(InputImage&& other) noexcept
    : length(other.length), read_(std::move(other.read_)), mapping_(other.mapping_) {
  other.mapping_ = nullptr;
  other.length = 0;
}

InputImage& InputImage::operator=(InputImage&& other) noexcept {
  if (this != &other) {
    this->~InputImage();
    new (this) InputImage(std::move(other));
  }
  return *this;
}

InputImage::~InputImage() {
  if (mapping_ == nullptr) return;
  munmap(mapping_->address, mapping_->size);
  if (mapping_->previous != nullptr) mapping_->previous->next = mapping_->next;
  if (mapping_->next != nullptr) mapping_->next->previous = mapping_->previous;
  if (live_mappings == mapping_) live_mappings = mapping_->next;
  delete mapping_;
  mapping_ = nullptr;
}

const std::uint8_t* InputImage::mapped_bytes() const { return mapping_->address; }

std::optional<InputImage> load_input_image(const char* path, LoadFailure* failure, bool mapped) {
  LoadFailure ignored;
  LoadFailure& why = failure != nullptr ? *failure : ignored;
  why = LoadFailure::cannot_open;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  InputImage image;
  struct stat status {};
  const bool loaded = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
  bool too_large = false;
  try {
    if (loaded && S_ISREG(status.st_mode)) {
      if (status.st_size >= MAX_INPUT_LENGTH) {
        too_large = true;
      } else if (status.st_size > 0) {
        // A regular file: mapped; where it can't be, its length, then the whole of it in one
        // read (a short read leaves zeros).
        bool no_memory = false;
        const auto size = static_cast<std::size_t>(status.st_size);
        image.mapping_ =
            MAP_INPUT_FILES && mapped ? map_file(fileno(file), size, no_memory) : nullptr;
        if (no_memory) throw std::bad_alloc();
        if (image.mapping_ == nullptr) {
          image.read_.assign(size, 0);
          (void)std::fread(image.read_.data(), 1, size, file);
        }
        image.length = static_cast<std::int32_t>(size);
      }
    } else if (loaded) {
      // A pipe or a device has no length to take: read it to its end.
      too_large = !read_to_end(file, image.read_);
      image.length = static_cast<std::int32_t>(image.read_.size());
    }
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    why = LoadFailure::no_memory;
    return std::nullopt;
  }
  std::fclose(file);
  if (!loaded) return std::nullopt;
  if (too_large) {
    why = LoadFailure::too_large;
    return std::nullopt;
  }
  why = LoadFailure::none;
  return image;
}

int program_main(int argc, char** argv, int (*body)(int argc, char** argv), bool new_program) {
  // A broken pipe and a file-size limit make a write fail, which the program reports, instead of
  // ending it halfway through.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction bus_error {};
  bus_error.sa_sigaction = input_cut_short;
  bus_error.sa_flags = SA_SIGINFO;
  sigemptyset(&bus_error.sa_mask);
  sigaction(SIGBUS, &bus_error, nullptr);
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    if (new_program) std::printf("%s", ERROR_LINE_TEXT);
    std::printf("%s", NO_MEMORY_TO_GO_ON_TEXT);
    return EXIT_FAILED;
  }
}

int print_usage(const char* text) { return print_usage(std::span(&text, 1)); }

int print_usage(std::span<const char* const> texts) {
  for (const char* text : texts) std::printf("%s", text);
  return EXIT_FAILED;
}

std::optional<InputImage> load_or_say_why(const char* path, bool new_program, bool mapped,
                                          LoadFailure& failure) {
  std::optional<InputImage> image = load_input_image(path, &failure, mapped);
  if (image) return image;
  if (new_program) std::printf("%s", ERROR_LINE_TEXT);
  if (failure == LoadFailure::no_memory) {
    std::printf("%s", NO_MEMORY_FOR_INPUT_TEXT);
    failure = LoadFailure::none;  // said
  } else if (failure == LoadFailure::too_large && new_program) {
    std::printf(INPUT_TOO_LARGE_TEXT, path);
    failure = LoadFailure::none;
  }
  return image;
}

void refuse(const char* format, ...) {
  std::printf("%s", ERROR_LINE_TEXT);
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
}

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
  if (program.prepare == nullptr ? argc != 3 : argc < 3) return print_usage(program.usage_text);
  const char* infile = argv[1];
  const char* outfile = argv[2];
  std::printf("%s", ENCODE_PROGRESS_TEXT);
  std::fflush(stdout);
  const std::optional<InputImage> image = open_named_input<SOURCE_FAILURE_TEXT>(infile);
  if (!image) return EXIT_FAILED;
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

  const auto compressed = static_cast<std::int32_t>(stream.size());
  const auto original = static_cast<std::int32_t>(data.size());
  std::printf(ENCODE_REPORT_INTO, infile, outfile);
  print_size_line<ENCODE_REPORT_ORIGINAL>(original);
  print_size_line<ENCODE_REPORT_COMPRESSED>(compressed);
  if (program.report != nullptr) program.report(data, stream);
  print_rate_line<ENCODE_REPORT_RATE>(compressed, original);
  return EXIT_DONE;
}

bool output_area_ready(const OutputArea& area) {
  if (area.allocated()) return true;
  std::printf("%s", NO_MEMORY_TEXT);
  return false;
}

bool option_given(std::span<char* const> arguments, std::string_view option) {
  for (const char* argument : arguments) {
    if (option == argument) return true;
  }
  return false;
}

OutputArea::OutputArea(std::size_t size)
    : bytes_(size > 0 ? static_cast<std::uint8_t*>(std::calloc(size, 1)) : nullptr), size_(size) {}

OutputArea::~OutputArea() { std::free(bytes_); }

void print_outside_input(std::int64_t position) {
  std::printf(OUTSIDE_INPUT_TEXT, static_cast<unsigned>(position));
}

void print_output_full(std::int32_t capacity, std::int64_t position) {
  std::printf(OUTPUT_FULL_TEXT, static_cast<unsigned>(capacity), static_cast<unsigned>(position));
}

void print_output_failure(const char* path) { std::printf(OUTPUT_FAILURE_TEXT, path); }

double compression_rate(double compressed, double uncompressed) {
  return 100.0 - compressed / uncompressed * 100.0;
}

void print_wide_size_line(const char* format, std::int64_t value) {
  std::string wide;
  for (const char* at = format; *at != '\0'; ++at) {
    wide += *at;
    if (*at == '%' && (at[1] == 'X' || at[1] == 'i')) wide += "ll";
    if (*at == '%' && at[1] == '%') wide += *++at;
  }
  // The widened format is the caller's, checked at its call, with "ll" before X and i.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::printf(wide.c_str(), static_cast<unsigned long long>(value), static_cast<long long>(value));
#pragma GCC diagnostic pop
}

void print_rate_undefined(const char* format) {
  // The rate's conversion "%.2f%%" gives way to the fixed text; the label and the line breaks
  // around it stay as the format has them.
  const std::string_view line = format;
  const std::string_view conversion = "%.2f%%";
  const std::size_t at = line.find(conversion);
  if (at == std::string_view::npos) {
    std::fputs(format, stdout);
    return;
  }
  const std::string_view before = line.substr(0, at);
  const std::string_view after = line.substr(at + conversion.size());
  std::printf("%.*s%s%.*s", static_cast<int>(before.size()), before.data(), RATE_UNDEFINED_TEXT,
              static_cast<int>(after.size()), after.data());
}

}  // namespace genesis::frame
