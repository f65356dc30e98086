// Enigma: a stream of 16-bit words (plane maps, special stage layouts).
//
// A stream is a 6-byte header and a bit stream read from the most significant bit of each byte:
//   byte 0     inline_bits: low bits stored for each inline value
//   byte 1     flag_mask: bit k set means word bit 11 + k is stored as a flag bit (bits 5-7 unused)
//   bytes 2-3  increment_word, big-endian: start of the incrementing word
//   bytes 4-5  common_word, big-endian
// Packets: a head of 2 bits (first bit 0) or 3 bits (first bit 1), then a 4-bit count field; the
// packet makes n = count + 1 words.
//   00   the incrementing word, n times, rising by one each time (it carries across packets)
//   01   common_word, n times
//   100  one inline value v, n times
//   101  one inline value v, then v + 1, ... (n words)
//   110  one inline value v, then v - 1, ... (n words)
//   111  n inline values, each once (count 0 to 14); count 15 is the end code
// An inline value is its flag bits (word bit 15 first, only those flag_mask selects) followed by
// inline_bits low bits; the value is (flags + low) modulo 0x10000. Words are written high byte
// first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "genesis/core.h"

namespace genesis {

struct EnigmaHeader {
  std::uint8_t inline_bits = 0;
  std::uint8_t flag_mask = 0;
  std::uint16_t increment_word = 0;
  std::uint16_t common_word = 0;
};

struct EnigmaResult {
  Status status = Status::finished;
  std::int32_t end_position = 0;    // the window's position after the end code
  std::int32_t decoded_length = 0;  // bytes written, twice the words
  // The first consumed position outside the input; or where decoding stopped for a full area.
  std::int32_t error_position = 0;
};

// Decodes the stream whose header is at `start` of `image` into `output`, from its first byte. A
// stream that decodes to more than `output` holds stops with output_full.
//
// Past the decoded length the decoder may overwrite up to ENIGMA_SLACK_BYTES bytes of `output`
// (never past its end), whatever the status: its fast loop stores 16 words for each run, and
// keeps only those the packet makes. Bytes further on are left as they were.
inline constexpr std::size_t ENIGMA_SLACK_BYTES = 30;
GENESIS_API EnigmaResult decode_enigma(std::span<const std::uint8_t> image, std::int32_t start,
                                       std::span<std::uint8_t> output) noexcept;

// ---- Encoding ----
//
// The encoder works greedily over the words (big-endian pairs of `data`): at each position it
// measures the runs below, takes the first packet kind whose rule applies, emits it and moves past
// its words. Runs stop at 16 words (a list at 15) and at the end of the data. "As signed numbers"
// means the words are taken as signed 16-bit values and compared without wrapping, so 0x7FFF + 1
// matches no word while 0xFFFF + 1 matches 0x0000.
//   1. incrementing run > 0            incrementing copy
//   2. common run > 0                  common copy
//   3. repeat > ascending, descending  inline repeat
//   4. ascending > descending          inline ascending
//   5. descending > 1                  inline descending
//   6. otherwise                       inline list of the list run

// The entry points below: the header worked out from the data, and the stream for the data with a
// given header. `data` must be a whole number of words; odd data is refused (input_not_whole) and
// nothing is appended.

// The header for the words of `data`: inline_bits the bit length of the words' bits 0-10 ORed (at
// least 1), flag_mask the word bits 11-15 any word uses; common_word the word found most often,
// increment_word the v with the longest chain v, v + 1, ... met in order (both the smallest on a
// tie, 0 for no words). Fails only for odd data or when its work tables can't be allocated.
GENESIS_API EncodeStatus choose_enigma_header(std::span<const std::uint8_t> data,
                                              EnigmaHeader& header) noexcept;

// Appends the stream for the words of `data` to `out`: the header, the packets, the end code and
// the final byte. Its length is 6 + floor(B / 8) + 1 for a bit stream of B bits.
GENESIS_API EncodeStatus encode_enigma_greedy(std::span<const std::uint8_t> data,
                                              const EnigmaHeader& header,
                                              std::vector<std::uint8_t>& out) noexcept;

// The whole encoding in one call: choose_enigma_header, then the stream.
GENESIS_API EncodeStatus encode_enigma_greedy(std::span<const std::uint8_t> data,
                                              std::vector<std::uint8_t>& out) noexcept;

// The smallest stream a search finds for the words of `data` (a whole number of words): packets
// chosen by a dynamic programme over the words (every length of every kind, the incrementing
// word's value carried in a beam of states), the common and incrementing words tried among several
// candidates, the flag mask and inline width narrowed to the words written inline. Never larger
// than encode_enigma_greedy's stream: where the search finds nothing smaller, that stream is
// appended. Odd data gives input_not_whole, memory that can't be had no_memory; nothing is
// appended then.
GENESIS_API EncodeStatus encode_enigma(std::span<const std::uint8_t> data,
                                       std::vector<std::uint8_t>& out) noexcept;

}  // namespace genesis
