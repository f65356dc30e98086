// What every program's run shares: its main, the opening (usage, input, output area), the offset
// argument, options, and the newer programs' refusals.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame.h"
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

int program_main(int argc, char** argv, int (*body)(int argc, char** argv), bool new_program) {
  // A broken pipe and a file-size limit make a write fail, which the program reports, instead of
  // ending it halfway through.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  catch_input_cut_short();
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

}  // namespace genesis::frame
