/*
 * Decodes, re-encodes and measures archives in a game image for the five formats, and reads and
 * writes the console header's checksum and big-endian words. decode_at runs one format's decoder
 * into a buffer sized in advance and turns its status into words. archive_at calls decode_at again
 * on shortened images to find the last byte an archive really uses. replacement_of builds on both,
 * either reading a file as an archive or encoding it with encode, then trimming the result the
 * same way. The checksum helpers sum big-endian words from CHECKSUM_FROM, and free_space_start
 * finds the trailing fill run.
 */
#include "rom.h"

#include <algorithm>

#include "genesis/crackers.h"
#include "genesis/enigma.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"

namespace genesis::rom {
namespace {

// The most any Crackers module can decode to: 131072 items of 17 bytes at most.
constexpr std::size_t CRACKERS_MODULE_AREA = 131072 * 17 + 1;

// Maps a decoder status to the phrase shown after a failure; the three copy statuses share one
// phrase, and any status not listed reads as an invalid code table.
const char* words_of(Status status) {
  switch (status) {
    case Status::outside_input:
      return "it runs outside the image";
    case Status::output_full:
      return "it decodes to more than the largest size taken";
    case Status::invalid_short_copy_offset:
    case Status::invalid_long_copy_offset:
    case Status::invalid_reference:
      return "a copy reaches before its first output byte";
    case Status::empty_header:
      return "its header is 0";
    case Status::wrong_module_length:
      return "a module decodes to another size than its share";
    case Status::empty_entry_met:
      return "a code has no entry in its code table";
    default:
      return "its code table is invalid";
  }
}

}  // namespace

Decoded decode_at(Format format, std::span<const std::uint8_t> image, std::size_t start,
                  std::size_t most) {
  Decoded d;
  const auto at = static_cast<std::int32_t>(start);
  // Each decoder writes into d.data sized beforehand, so on success the buffer is cut to the
  // decoded length and the end recorded; on failure the data is cleared and end stays 0.
  auto done = [&](Status status, std::int32_t end, std::int32_t length) {
    d.ok = status == Status::finished;
    if (!d.ok) {
      d.why = words_of(status);
      d.data.clear();
      return d;
    }
    d.end = static_cast<std::size_t>(end);
    d.data.resize(static_cast<std::size_t>(length));
    return d;
  };
  switch (format) {
    case Format::kozinski: {
      d.data.resize(most);
      const KozinskiResult r = decode_kozinski(image, at, d.data);
      return done(r.status, r.end_position, r.decoded_length);
    }
    case Format::kozinski_moduled: {
      // The moduled decoder's area is capped at KOZINSKI_MODULED_MOST even when `most` is larger.
      d.data.resize(std::min<std::size_t>(most, KOZINSKI_MODULED_MOST));
      const KozinskiModuledResult r = decode_kozinski_moduled(image, at, d.data);
      return done(r.status, r.end_position, r.decoded_length);
    }
    case Format::enigma: {
      d.data.resize(most);
      const EnigmaResult r = decode_enigma(image, at, d.data);
      return done(r.status, r.end_position, r.decoded_length);
    }
    case Format::nemesis: {
      // Nemesis ignores `most`: the buffer always holds NEMESIS_MAX_TILES tiles of 32 bytes.
      d.data.resize(static_cast<std::size_t>(NEMESIS_MAX_TILES) * 32);
      const NemesisResult r = decode_nemesis(image, at, d.data);
      return done(r.status, r.end_position, r.decoded_length);
    }
    case Format::crackers: {
      // Modules are decoded one after another, each starting where the previous one ended, and
      // their bytes are appended to d.data.
      const CrackersArchiveHeader header = read_module_count(image, at);
      if (!header.inside) return done(Status::outside_input, 0, 0);
      std::int32_t position = header.first_module;
      // The decoder wants room for the most a module's header allows, whatever it decodes to.
      std::vector<std::uint8_t> module(std::max<std::size_t>(most, CRACKERS_MODULE_AREA));
      for (std::int32_t m = 0; m < header.module_count; ++m) {
        const CrackersResult r = decode_crackers(image, position, module);
        // A failing module discards every module gathered so far, since done clears the data.
        if (r.status != Status::finished) return done(r.status, 0, 0);
        d.data.insert(d.data.end(), module.begin(), module.begin() + r.decoded_length);
        d.load_locations.push_back(r.load_location);
        d.module_sizes.push_back(static_cast<std::size_t>(r.decoded_length));
        position = r.end_position;
      }
      // Crackers sets its result directly rather than through done; with a module count of 0 the
      // data is empty and end is the first module's position.
      d.ok = true;
      d.end = static_cast<std::size_t>(position);
      return d;
    }
  }
  // Reached only for a value outside the five formats; ok stays false with no words.
  return d;
}

// Matches against name_of, so each name is spelled in one place; an unknown name gives nothing.
std::optional<Format> format_named(std::string_view name) {
  for (const Format f : {Format::kozinski, Format::kozinski_moduled, Format::enigma,
                         Format::nemesis, Format::crackers}) {
    if (name == name_of(f)) return f;
  }
  return std::nullopt;
}

const char* name_of(Format format) {
  switch (format) {
    case Format::kozinski:
      return "kozinski";
    case Format::kozinski_moduled:
      return "kozinski-moduled";
    case Format::enigma:
      return "enigma";
    case Format::nemesis:
      return "nemesis";
    case Format::crackers:
      return "crackers";
  }
  return "";
}

Decoded archive_at(Format format, std::span<const std::uint8_t> image, std::size_t start,
                   std::size_t most) {
  Decoded d = decode_at(format, image, start, most);
  if (!d.ok) return d;
  d.used_end = d.end;
  if (format == Format::kozinski_moduled) return d;
  // The bytes a look ahead takes past the last used bit: cut them off and see whether the
  // archive still decodes to the same.
  for (std::size_t cut = std::max(start, d.end >= 2 ? d.end - 2 : 0); cut < d.end; ++cut) {
    // A decoder end past the image's length stops the trials and leaves used_end at end.
    if (cut > image.size()) break;
    const Decoded shorter = decode_at(format, image.first(cut), start, most);
    if (shorter.ok && shorter.data == d.data) {
      d.used_end = cut;
      break;
    }
  }
  return d;
}

std::optional<std::vector<std::uint8_t>> encode(Format format, std::span<const std::uint8_t> data,
                                                std::string& why) {
  std::vector<std::uint8_t> stream;
  EncodeStatus status = EncodeStatus::finished;
  switch (format) {
    case Format::kozinski:
      status = encode_kozinski(data, stream);
      break;
    case Format::kozinski_moduled:
      status = encode_kozinski_moduled(data, stream);
      break;
    case Format::enigma:
      status = encode_enigma(data, stream);
      break;
    case Format::nemesis:
      // Empty data is rejected here as not whole, before the Nemesis encoder runs.
      status = data.empty() ? EncodeStatus::input_not_whole : encode_nemesis(data, stream);
      break;
    case Format::crackers:
      // Crackers data is copied unchanged, so its status stays finished.
      stream.assign(data.begin(), data.end());
      break;
  }
  switch (status) {
    case EncodeStatus::finished:
      return stream;
    case EncodeStatus::input_too_long:
      why = "it is more than the format holds";
      break;
    case EncodeStatus::input_not_whole:
      why = format == Format::nemesis ? "it is not a whole number of 32-byte tiles (at least one)"
                                      : "it is not a whole number of 16-bit words";
      break;
    case EncodeStatus::no_memory:
      why = "there is not enough memory for the work tables";
      break;
  }
  return std::nullopt;
}

bool has_console_header(std::span<const std::uint8_t> image) {
  for (const std::size_t at : {std::size_t{0x100}, std::size_t{0x101}}) {
    // The size test comes first, and because it requires at least CHECKSUM_FROM bytes, the 4-byte
    // read at 0x101 stays inside the image.
    if (image.size() >= CHECKSUM_FROM &&
        std::equal(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 4,
                   std::string_view("SEGA").begin()))
      return true;
  }
  return false;
}

std::uint16_t stored_checksum(std::span<const std::uint8_t> image) {
  // Reads the image unchecked, so it must reach past CHECKSUM_AT + 1.
  return static_cast<std::uint16_t>(image[CHECKSUM_AT] << 8 | image[CHECKSUM_AT + 1]);
}

std::uint16_t computed_checksum(std::span<const std::uint8_t> image) {
  // The sum runs in unsigned and is cut to 16 bits only at the end, so carries wrap: words 0xFFFF
  // and 0x0002 give 0x0001.
  unsigned sum = 0;
  for (std::size_t at = CHECKSUM_FROM; at < image.size(); at += 2) {
    // An odd last byte has no partner, so it pairs with a low byte of 0.
    const unsigned low = at + 1 < image.size() ? image[at + 1] : 0u;
    sum += static_cast<unsigned>(image[at]) << 8 | low;
  }
  return static_cast<std::uint16_t>(sum);
}

void store_checksum(std::vector<std::uint8_t>& image, std::uint16_t checksum) {
  image[CHECKSUM_AT] = static_cast<std::uint8_t>(checksum >> 8);
  image[CHECKSUM_AT + 1] = static_cast<std::uint8_t>(checksum);
}

// Example: bytes 12 34 56 78 at `at` give 0x12345678.
std::uint32_t load_be32(std::span<const std::uint8_t> image, std::size_t at) {
  return static_cast<std::uint32_t>(image[at]) << 24 |
         static_cast<std::uint32_t>(image[at + 1]) << 16 |
         static_cast<std::uint32_t>(image[at + 2]) << 8 | image[at + 3];
}

void store_be32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  // Writes the high byte first: i = 0 stores value >> 24 at `at`.
  for (int i = 0; i < 4; ++i)
    image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::size_t free_space_start(std::span<const std::uint8_t> image) {
  if (image.empty()) return 0;
  const std::uint8_t fill = image.back();
  if (fill != 0xFF && fill != 0x00) return image.size();
  std::size_t start = image.size();
  while (start > 0 && image[start - 1] == fill) --start;
  return start;
}

Replacement replacement_of(Format format, std::span<const std::uint8_t> file, bool encoded,
                           std::size_t most) {
  Replacement made;
  // The file is read as an archive at offset 0, so the archive kept is the file cut to used_end,
  // and the data is what it decodes to.
  if (encoded || format == Format::crackers) {
    Decoded given = archive_at(format, file, 0, most);
    if (!given.ok) {
      made.fault = Replacement::Fault::not_decodable;
      made.why = given.why;
      return made;
    }
    made.archive.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(given.used_end));
    made.data = std::move(given.data);
    return made;
  }
  std::optional<std::vector<std::uint8_t>> stream;
  // Data larger than `most` is refused before encoding, leaving stream empty.
  if (file.size() > most) {
    made.why = "it is more than the 1 MiB the decoders' areas hold";
  } else {
    stream = encode(format, file, made.why);
  }
  if (!stream) {
    made.fault = Replacement::Fault::not_encodable;
    return made;
  }
  made.archive = std::move(*stream);
  // Decodes its own stream once more so that the look-ahead bytes past the last used bit are cut
  // off.
  made.archive.resize(archive_at(format, made.archive, 0, most).used_end);
  made.data.assign(file.begin(), file.end());
  return made;
}

bool decodes_to(Format format, std::span<const std::uint8_t> image, std::size_t start,
                std::span<const std::uint8_t> data, std::size_t most) {
  const Decoded back = decode_at(format, image, start, most);
  // Compares the whole decoding, its length included; decode_at does no used_end measuring.
  return back.ok && std::equal(back.data.begin(), back.data.end(), data.begin(), data.end());
}

}  // namespace genesis::rom
