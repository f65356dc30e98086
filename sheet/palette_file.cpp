/*
 * Reads and writes palette files in four formats, keeping only colours the console can show.
 * palette_format_of picks the format for reading from the file's first bytes, or from its name and
 * size; palette_format_for picks the format for writing from the name alone. read_palette decodes
 * the bytes into a PaletteColours and counts the colours it had to reduce, and write_palette
 * encodes colours back into bytes. line_of cuts the read colours into lines of 16.
 */
#include "palette_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace genesis::sheet {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// Compares without regard to case by lowering the name's letters only, so `ending` must be given
// in lower case; "SKY.ACT" matches ".act".
bool ends_with(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = name[name.size() - ending.size() + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != ending[i]) return false;
  }
  return true;
}

// The colour as the console shows it, and whether that changed it.
Colour console_colour(Colour colour, std::size_t& changed) {
  // Each channel goes to 3 bits and back, so a colour already on the console's steps returns equal
  // and any other moves to a step; `changed` rises once a colour, however many channels moved.
  const Colour shown{channel_from_3_bits(channel_to_3_bits(colour.red)),
                     channel_from_3_bits(channel_to_3_bits(colour.green)),
                     channel_from_3_bits(channel_to_3_bits(colour.blue))};
  if (!(shown == colour)) ++changed;
  return shown;
}

// "R G B" at the start of a line of text, each 0 to 255.
bool read_rgb(const std::string& line, Colour& colour) {
  std::istringstream in(line);
  int red = -1, green = -1, blue = -1;
  // Only three numbers are taken, so a GIMP colour name after them is ignored; a missing or
  // non-numeric field fails the extraction.
  if (!(in >> red >> green >> blue)) return false;
  if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) return false;
  colour = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(blue)};
  return true;
}

std::vector<std::string> lines_of(std::span<const std::uint8_t> bytes) {
  // Starts with one empty line, so empty input gives one line and a closing newline leaves an
  // empty last line; dropping '\r' lets CRLF files compare like LF ones.
  std::vector<std::string> lines(1);
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') {
      lines.emplace_back();
    } else if (byte != '\r') {
      lines.back() += static_cast<char>(byte);
    }
  }
  return lines;
}

}  // namespace

PaletteFormat palette_format_of(std::string_view name, std::span<const std::uint8_t> bytes) {
  // The text signatures are tried first, so a file named .act that opens with "GIMP Palette" reads
  // as GIMP.
  if (starts_with(bytes, "GIMP Palette")) return PaletteFormat::gimp;
  if (starts_with(bytes, "JASC-PAL")) return PaletteFormat::jasc;
  // Only the two exact Adobe sizes count; a .act file of any other size falls through to console
  // words.
  if (ends_with(name, ".act") && (bytes.size() == 768 || bytes.size() == 772))
    return PaletteFormat::act;
  return PaletteFormat::console;
}

PaletteFormat palette_format_for(std::string_view name) {
  if (ends_with(name, ".gpl")) return PaletteFormat::gimp;
  if (ends_with(name, ".pal")) return PaletteFormat::jasc;
  if (ends_with(name, ".act")) return PaletteFormat::act;
  return PaletteFormat::console;
}

std::optional<PaletteColours> read_palette(PaletteFormat format,
                                           std::span<const std::uint8_t> bytes, std::string& why) {
  PaletteColours result;
  switch (format) {
    case PaletteFormat::console: {
      if (bytes.size() % 2 != 0) {
        why = "a file of console colours holds 16-bit words: its length is odd";
        return std::nullopt;
      }
      for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        // Big-endian: bytes 0x0E 0x00 give 0x0E00, so blue is (0x0E00 >> 9) & 7 = 7 and green and
        // red are 0. Bits 0, 4, 8 and 12-15 are ignored.
        const unsigned word = static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]);
        result.colours.push_back({channel_from_3_bits((word >> 1) & 7),
                                  channel_from_3_bits((word >> 5) & 7),
                                  channel_from_3_bits((word >> 9) & 7)});
      }
      return result;
    }
    case PaletteFormat::gimp: {
      const std::vector<std::string> lines = lines_of(bytes);
      // Starts at 1 to pass the signature line unchecked; `i + 1` below is the 1-based line
      // number.
      for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Blank lines and "#" comments are skipped even after leading blanks, but "Name:" and
        // "Columns:" only at the start of the line.
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line.rfind("Name:", 0) == 0 ||
            line.rfind("Columns:", 0) == 0)
          continue;
        Colour colour;
        if (!read_rgb(line, colour)) {
          why = "line " + std::to_string(i + 1) + " of the GIMP palette is no colour";
          return std::nullopt;
        }
        result.colours.push_back(console_colour(colour, result.changed));
      }
      return result;
    }
    case PaletteFormat::jasc: {
      const std::vector<std::string> lines = lines_of(bytes);
      std::size_t count = 0;
      // The first line is not checked here. The count must fit in the lines after the header: a
      // count of 16 needs at least 19 lines, and an empty last line after a closing newline counts
      // toward them. Lines past the count are ignored.
      if (lines.size() < 3 || lines[1] != "0100" ||
          std::sscanf(lines[2].c_str(), "%zu", &count) != 1 || count > lines.size() - 3) {
        why = "the JASC palette's header (JASC-PAL, 0100, the count) is not whole";
        return std::nullopt;
      }
      for (std::size_t i = 0; i < count; ++i) {
        Colour colour;
        if (!read_rgb(lines[3 + i], colour)) {
          why = "line " + std::to_string(4 + i) + " of the JASC palette is no colour";
          return std::nullopt;
        }
        result.colours.push_back(console_colour(colour, result.changed));
      }
      return result;
    }
    case PaletteFormat::act: {
      std::size_t count = 256;
      if (bytes.size() == 772)
        count = std::min<std::size_t>(256, static_cast<std::size_t>(bytes[768] << 8 | bytes[769]));
      if (count == 0) count = 256;
      // Stops at the last whole triple, so a span shorter than the count gives fewer colours.
      for (std::size_t i = 0; i < count && 3 * i + 2 < bytes.size(); ++i)
        result.colours.push_back(
            console_colour({bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]}, result.changed));
      return result;
    }
  }
  return result;
}

std::vector<std::uint8_t> write_palette(PaletteFormat format, std::span<const Colour> colours) {
  std::string text;
  std::vector<std::uint8_t> bytes;
  char line[64];
  switch (format) {
    case PaletteFormat::console:
      for (const Colour& c : colours) {
        // The inverse of reading: each channel's 3 bits land at bits 9-11, 5-7 and 1-3, so blue 7
        // with red and green 0 writes 0x0E00 as bytes 0x0E 0x00.
        const unsigned word = static_cast<unsigned>(channel_to_3_bits(c.blue)) << 9 |
                              static_cast<unsigned>(channel_to_3_bits(c.green)) << 5 |
                              static_cast<unsigned>(channel_to_3_bits(c.red)) << 1;
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes.push_back(static_cast<std::uint8_t>(word));
      }
      return bytes;
    case PaletteFormat::gimp:
      text = "GIMP Palette\nName: Genesis\nColumns: 16\n#\n";
      for (std::size_t i = 0; i < colours.size(); ++i) {
        std::snprintf(line, sizeof line, "%3u %3u %3u\tline %zu colour %zu\n", colours[i].red,
                      colours[i].green, colours[i].blue, i / 16, i % 16);
        text += line;
      }
      break;
    case PaletteFormat::jasc:
      text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
      for (const Colour& c : colours) {
        std::snprintf(line, sizeof line, "%u %u %u\r\n", c.red, c.green, c.blue);
        text += line;
      }
      break;
    case PaletteFormat::act:
      // Zero-filled, so unused triples are black; colours past 256 are dropped.
      bytes.assign(772, 0);
      for (std::size_t i = 0; i < colours.size() && i < 256; ++i) {
        bytes[3 * i] = colours[i].red;
        bytes[3 * i + 1] = colours[i].green;
        bytes[3 * i + 2] = colours[i].blue;
      }
      // Big-endian count: 256 is written as 0x01 0x00. No colours writes a count of 0, which
      // read_palette takes as 256 black colours.
      bytes[768] = static_cast<std::uint8_t>(std::min<std::size_t>(colours.size(), 256) >> 8);
      bytes[769] = static_cast<std::uint8_t>(std::min<std::size_t>(colours.size(), 256));
      bytes[770] = 0xFF;  // no transparent index
      bytes[771] = 0xFF;
      return bytes;
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<Palette> line_of(const PaletteColours& colours, std::size_t line) {
  if (line * 16 >= colours.colours.size() && !(line == 0 && colours.colours.empty())) {
    return std::nullopt;
  }
  Palette palette{};
  for (std::size_t i = 0; i < 16 && line * 16 + i < colours.colours.size(); ++i)
    palette[i] = colours.colours[line * 16 + i];
  return palette;
}

}  // namespace genesis::sheet
