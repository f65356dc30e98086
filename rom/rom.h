// Putting an archive back into a game image: the archive formats by name, each decoded where it
// stands to find the bytes it takes (its slot), the console header's checksum and end address, and
// the free space at the image's end. Shared by ROMPUT and whatever else puts data back.
//
// The console header: "SEGA" at 0x100 (or 0x101); the checksum at 0x18E, the 16-bit sum of the
// big-endian words from 0x200 to the image's end; the address of the image's last byte at 0x1A4
// (32-bit big-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace genesis::rom {

enum class Format { kozinski, kozinski_moduled, enigma, nemesis, crackers };

// The format of a name as the programs take it ("kozinski", "kozinski-moduled", "enigma",
// "nemesis", "crackers"), or nothing.
std::optional<Format> format_named(std::string_view name);
const char* name_of(Format format);

// An archive decoded where it stands.
struct Decoded {
  bool ok = false;
  std::string why;                 // when not ok: what the decoder said, in words
  std::size_t end = 0;             // the decoder's end position
  std::size_t used_end = 0;        // just past the last byte the archive uses (see archive_at)
  std::vector<std::uint8_t> data;  // the decoded bytes (Crackers: the modules, one after another)
  std::vector<std::uint16_t> load_locations;  // Crackers: each module's
  std::vector<std::size_t> module_sizes;      // Crackers: each module's decoded size
};

// Decodes the archive at `start` of `image` once, without measuring `used_end` (left 0).
Decoded decode_at(Format format, std::span<const std::uint8_t> image, std::size_t start,
                  std::size_t most);

// Decodes the archive at `start` of `image`. `used_end` is the smallest image length at which it
// still decodes the same: the decoders of Enigma and Nemesis look one or two bytes past the last
// bit a stream uses, and those bytes belong to whatever follows. The moduled form's padding is the
// archive's own (its end is used_end). `most` is the largest decoded size taken.
Decoded archive_at(Format format, std::span<const std::uint8_t> image, std::size_t start,
                   std::size_t most);

// The smallest archive of `data` in the format (the suite's smallest encoder for it): the stream,
// or nothing with `why` set. Crackers data is taken as an archive already, and is not encoded.
std::optional<std::vector<std::uint8_t>> encode(Format format, std::span<const std::uint8_t> data,
                                                std::string& why);

// The archive that replaces another: `file` encoded in the format by encode, or, when `encoded`
// (always for Crackers, whose data is taken as an archive already), `file` read as an archive;
// either way cut to the bytes it uses, with what it decodes to. `most` is the largest data taken.
struct Replacement {
  enum class Fault {
    none,
    not_encodable,  // the data can't be encoded (`why`)
    not_decodable,  // the archive given does not decode (`why`)
  };
  Fault fault = Fault::none;
  std::string why;
  std::vector<std::uint8_t> archive;
  std::vector<std::uint8_t> data;
};
Replacement replacement_of(Format format, std::span<const std::uint8_t> file, bool encoded,
                           std::size_t most);

// True when the archive at `start` of `image` decodes to `data`.
bool decodes_to(Format format, std::span<const std::uint8_t> image, std::size_t start,
                std::span<const std::uint8_t> data, std::size_t most);

// The console header.
inline constexpr std::size_t CHECKSUM_AT = 0x18E;
inline constexpr std::size_t END_ADDRESS_AT = 0x1A4;
inline constexpr std::size_t CHECKSUM_FROM = 0x200;
bool has_console_header(std::span<const std::uint8_t> image);
std::uint16_t stored_checksum(std::span<const std::uint8_t> image);
// The sum of the big-endian words from 0x200 to the end (a last odd byte counts as a word's high
// byte).
std::uint16_t computed_checksum(std::span<const std::uint8_t> image);
void store_checksum(std::vector<std::uint8_t>& image, std::uint16_t checksum);
std::uint32_t load_be32(std::span<const std::uint8_t> image, std::size_t at);
void store_be32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value);

// Where free space at the image's end begins: the start of the trailing run of the byte the image
// ends with, when that is 0xFF or 0x00 (the image's length when it ends with any other byte).
std::size_t free_space_start(std::span<const std::uint8_t> image);

}  // namespace genesis::rom
