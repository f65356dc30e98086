/*
 * Builds the name of each output file from the outfile argument, putting the module's load
 * location in front of the extension so the modules of an archive land in separate files.
 */
#include "module_file_name.h"

#include <algorithm>
#include <cstdio>

std::string module_file_name(std::string_view outfile, std::uint16_t load_location,
                             bool single_module) {
  constexpr std::size_t NAME_CUT = 64;
  if (single_module) return std::string(outfile.substr(0, NAME_CUT));
  // find gives npos when there is no '.', so the minimum falls to the length or 64; for example,
  // "art.bin" with 0x1A00 gives base 3 and the name "art - 0x1A00.bin".
  const std::size_t base = std::min({outfile.find('.'), outfile.size(), NAME_CUT});
  char digits[5];
  // Five bytes fit four hex digits and the terminator, and a 16-bit location never needs more than
  // four digits.
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(load_location));
  return std::string(outfile.substr(0, base)) + " - 0x" + digits +
         std::string(outfile.substr(base, 4));
}
