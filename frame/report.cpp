// Report lines, the compression rate, and the texts of failures every decoding program shares.
#include <cstdio>
#include <string>
#include <string_view>

#include "frame.h"

namespace genesis::frame {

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
