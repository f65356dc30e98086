// The common header of the Genesis codecs: the library's version, the status an encoder returns,
// and the mark of the library's entry points. Every codec header includes it.
//
// The calling shape of every codec in the library:
//   decoders  decode_<format>(input, start, output): the input image as
//             std::span<const std::uint8_t> and a start position in it, an output span the caller
//             owns, and a result record: `status` (genesis::Status, whose success value is
//             `finished`), `end_position`, `decoded_length` and `error_position`, by the same
//             names in every codec.
//   encoders  encode_<format>(data, out): the data as std::span<const std::uint8_t>, the stream
//             appended to a std::vector<std::uint8_t>, an EncodeStatus returned. Memory that
//             can't be had is reported as EncodeStatus::no_memory, with the vector as it was.
// Nothing in the library prints, touches a file or throws: every entry point is noexcept.
#pragma once

#define GENESIS_VERSION_MAJOR 2
#define GENESIS_VERSION_MINOR 0
#define GENESIS_VERSION_PATCH 0

// The mark of an entry point: the libraries are built with hidden visibility, and only what this
// marks is exported from a shared library.
#if defined(_WIN32) && defined(GENESIS_SHARED)
#if defined(GENESIS_BUILDING)
#define GENESIS_API __declspec(dllexport)
#else
#define GENESIS_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define GENESIS_API __attribute__((visibility("default")))
#else
#define GENESIS_API
#endif

namespace genesis {

// What an encoder returns.
enum class EncodeStatus {
  finished,
  input_too_long,   // more data than the format (or its decoder's output area) can hold
  input_not_whole,  // data that is not a whole number of the format's units (words, tiles)
  no_memory,        // the stream or the encoder's work tables could not be allocated
};

// How a decoding ended: one vocabulary for every codec. Each codec's header says which of these
// its decoder gives and what its error_position then names.
enum class Status {
  finished,
  outside_input,  // a byte the stream consumes lies outside the input image
  output_full,    // the stream decodes to more than the output span holds
  // Kozinski: a copy would read before the first output byte (short and long copies, which the
  // format calls modes 00 and 01).
  invalid_short_copy_offset,
  invalid_long_copy_offset,
  // The moduled Kozinski form: a header of 0, and a module that decodes to another size than its
  // share of 4096 bytes.
  empty_header,
  wrong_module_length,
  // Sonic Crackers: a reference reaching before the module's first output byte.
  invalid_reference,
  // Nemesis, building the dictionary from the code table: an entry before any marker byte, a
  // length byte with bit 7 set, a packet size of 0 or over 8, code bits at or above the packet
  // size, two codes claiming one dictionary entry; and, checked by the scan, a filled entry after
  // an empty one among the codes whose first bit is 0.
  no_write_value,
  bad_write_count,
  packet_size_zero,
  packet_size_over_8,
  code_too_wide,
  entry_taken,
  dictionary_out_of_order,
  // Nemesis, decoding tiles: a code with no dictionary entry.
  empty_entry_met,
};

// The library's version, "MAJOR.MINOR.PATCH": that of the library linked, which may differ from
// the GENESIS_VERSION_* macros of the headers a program was compiled with.
GENESIS_API const char* version() noexcept;

}  // namespace genesis
