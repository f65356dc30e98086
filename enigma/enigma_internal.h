// The greedy Enigma encoder's measures, shared by the encoder and its tests.
#pragma once

#include <cstdint>
#include <span>

#include "genesis/enigma.h"
#include "genesis_core_internal.h"

namespace genesis {

struct RunMeasures {
  std::int32_t incrementing_run = 0;  // w_k = incrementing word + k, as signed numbers
  std::int32_t common_run = 0;        // w_k = common_word
  std::int32_t repeat_run = 0;        // w_k = w_0
  std::int32_t ascending_run = 0;     // w_k = w_0 + k, as signed numbers
  std::int32_t descending_run = 0;    // w_k = w_0 - k, as signed numbers
  // Words that are neither common_word nor the current incrementing word and whose successor is
  // neither equal to them nor one more or less (as signed numbers); the last word has no successor.
  std::int32_t list_run = 0;
};

// The runs at word index `word` of `words` words.
RunMeasures measure_runs(std::span<const std::uint8_t> data, std::int32_t word,
                         std::uint16_t incrementing_word, std::uint16_t common_word);

struct WordBits {
  std::uint8_t inline_bits = 1;  // bit length of the words' bits 0-10 ORed, at least 1
  std::uint8_t flag_mask = 0;    // the word bits 11-15 any word uses, as bits 0-4
};
WordBits scan_word_bits(std::span<const std::uint8_t> data);

struct CommonAndIncrement {
  std::uint16_t common_word = 0;     // the word found most often
  std::uint16_t increment_word = 0;  // the v with the longest chain v, v + 1, ... in order
};
// Both by the smallest value on a tie, and 0 for no words. chain(v) counts the words met, in order,
// that equal an expected value starting at v and rising by one (modulo 0x10000) at each match.
CommonAndIncrement choose_common_and_increment(std::span<const std::uint8_t> data);

// The 6 header bytes: inline_bits, flag_mask, increment_word and common_word (big-endian).
void write_header(const EnigmaHeader& header, std::vector<std::uint8_t>& out);

// The flag bits flag_mask selects (word bit 15 first), then inline_bits low bits.
void write_inline_value(BitWriter& writer, const EnigmaHeader& header, std::uint16_t word);

}  // namespace genesis
