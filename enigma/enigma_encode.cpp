/*
 * Encodes 16-bit words into the Enigma format that decode_enigma reads. choose_enigma_header scans
 * the words for the flag mask and inline width, takes the most frequent word as the common word,
 * and takes the start of the longest rising chain as the incrementing word. encode_words writes
 * the 6-byte header, then walks the words greedily, writing at each position the packet that
 * measure_runs finds by a fixed priority, and ends with the end code. The incrementing word is the
 * only state carried from packet to packet. Data of odd length is refused before anything is
 * written.
 */
#include <algorithm>
#include <memory>
#include <new>

#include "append_guard.h"
#include "enigma_internal.h"

namespace genesis {
namespace {

// Word `word` of the data, big-endian from bytes 2 * word and 2 * word + 1; callers keep `word`
// below data.size() / 2.
std::uint16_t word_at(std::span<const std::uint8_t> data, std::size_t word) {
  return static_cast<std::uint16_t>(data[2 * word] << 8 | data[2 * word + 1]);
}

// The run tests compare signed values, so an ascending run stops between 0x7FFF and 0x8000 but
// goes on through 0xFFFF to 0, since -1 + 1 == 0.
int as_signed(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// A packet's 4-bit count holds n - 1, so a run takes at most 16 words; a list of 16 would be head
// 7 with count 15, which is the end code, so lists stop at 15.
constexpr std::int32_t LONGEST_RUN = 16;
constexpr std::int32_t LONGEST_LIST = 15;

}  // namespace

WordBits scan_word_bits(std::span<const std::uint8_t> data) {
  // The OR of all words: its bits 11 to 15 become the flag mask, and inline_bits is one more than
  // its highest set bit among bits 0 to 10, at least 1. Example: used = 0x0123 stops the loop at
  // bit 8, giving 9. A trailing odd byte is not scanned.
  unsigned used = 0;
  for (std::size_t i = 0; i < data.size() / 2; ++i) used |= word_at(data, i);
  WordBits bits;
  bits.flag_mask = static_cast<std::uint8_t>(used >> 11);
  int inline_bits = 11;
  for (int b = 10; b >= 1 && ((used >> b) & 1u) == 0; --b) --inline_bits;
  bits.inline_bits = static_cast<std::uint8_t>(inline_bits);
  return bits;
}

CommonAndIncrement choose_common_and_increment(std::span<const std::uint8_t> data) {
  const std::size_t words = data.size() / 2;
  // count(v) is a histogram. chain(v) is found in one pass from the end: chain_from[v] holds the
  // length of the chain that starts at the nearest later occurrence of v (0 if none), so a word w
  // at position i starts a chain of 1 + chain_from[w + 1], and becomes the nearest occurrence of w.
  // After the pass chain_from[v] is the chain from v's first occurrence: chain(v).
  auto count = std::make_unique<std::uint32_t[]>(0x10000);
  auto chain_from = std::make_unique<std::uint32_t[]>(0x10000);  // both may throw std::bad_alloc
  // Example with words 5, 3, 6: at 6, chain_from[6] = 1; at 3, chain_from[3] = 1; at 5,
  // chain_from[5] = 1 + chain_from[6] = 2. The uint16 cast lets a chain pass 0xFFFF on to 0.
  for (std::size_t i = words; i-- > 0;) {
    const std::uint16_t word = word_at(data, i);
    ++count[word];
    chain_from[word] = 1 + chain_from[static_cast<std::uint16_t>(word + 1)];
  }
  CommonAndIncrement chosen;
  std::uint32_t best_count = 0;
  std::uint32_t best_chain = 0;
  // Strict comparisons keep the lowest value on a tie; empty data leaves both words 0.
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
    if (count[v] > best_count) {
      best_count = count[v];
      chosen.common_word = static_cast<std::uint16_t>(v);
    }
    if (chain_from[v] > best_chain) {
      best_chain = chain_from[v];
      chosen.increment_word = static_cast<std::uint16_t>(v);
    }
  }
  return chosen;
}

RunMeasures measure_runs(std::span<const std::uint8_t> data, std::int32_t word,
                         std::uint16_t incrementing_word, std::uint16_t common_word) {
  const auto words = static_cast<std::int32_t>(data.size() / 2);
  // Runs are cut at 16 words and at the words that are left.
  const std::int32_t ahead = std::min(LONGEST_RUN, words - word);
  auto w = [&](std::int32_t k) { return word_at(data, static_cast<std::size_t>(word + k)); };
  const std::uint16_t first = w(0);
  RunMeasures runs;
  // An incrementing run exists only when the current word is the incrementing word; otherwise it
  // stays 0.
  if (first == incrementing_word) {
    while (runs.incrementing_run < ahead &&
           as_signed(w(runs.incrementing_run)) ==
               as_signed(incrementing_word) + runs.incrementing_run) {
      ++runs.incrementing_run;
    }
  }
  while (runs.common_run < ahead && w(runs.common_run) == common_word) ++runs.common_run;
  while (runs.repeat_run < ahead && w(runs.repeat_run) == first) ++runs.repeat_run;
  while (runs.ascending_run < ahead &&
         as_signed(w(runs.ascending_run)) == as_signed(first) + runs.ascending_run) {
    ++runs.ascending_run;
  }
  while (runs.descending_run < ahead &&
         as_signed(w(runs.descending_run)) == as_signed(first) - runs.descending_run) {
    ++runs.descending_run;
  }
  const std::int32_t list_ahead = std::min(LONGEST_LIST, words - word);
  // The list stops before a word that a run packet could take: the common or incrementing word, or
  // a word whose follower equals it or differs from it by one.
  while (runs.list_run < list_ahead) {
    const std::uint16_t current = w(runs.list_run);
    if (current == common_word || current == incrementing_word) break;
    if (word + runs.list_run + 1 < words) {
      const int next = as_signed(w(runs.list_run + 1));
      if (next == as_signed(current) || next == as_signed(current) + 1 ||
          next == as_signed(current) - 1)
        break;
    }
    ++runs.list_run;
  }
  return runs;
}

void write_inline_value(BitWriter& writer, const EnigmaHeader& header, std::uint16_t word) {
  const unsigned value = word;
  // Flag bits go first: mask bit 4 - k selects word bit 15 - k, the order in which the decoder
  // spreads them. Then the inline_bits low bits follow from the highest, and positions 16 and up
  // are written as 0.
  for (int k = 0; k <= 4; ++k) {
    if ((header.flag_mask >> (4 - k)) & 1u) writer.put_bit(value >> (15 - k));
  }
  for (int j = header.inline_bits - 1; j >= 0; --j) writer.put_bit(j < 16 ? value >> j : 0u);
}

// Same field order as decode_enigma reads: the two bytes, then the two words big-endian.
void write_header(const EnigmaHeader& header, std::vector<std::uint8_t>& out) {
  out.push_back(header.inline_bits);
  out.push_back(header.flag_mask);
  out.push_back(static_cast<std::uint8_t>(header.increment_word >> 8));
  out.push_back(static_cast<std::uint8_t>(header.increment_word));
  out.push_back(static_cast<std::uint8_t>(header.common_word >> 8));
  out.push_back(static_cast<std::uint8_t>(header.common_word));
}

namespace {

// The stream for whole words; may throw std::bad_alloc, leaving `out` longer than it was.
void encode_words(std::span<const std::uint8_t> data, const EnigmaHeader& header,
                  std::vector<std::uint8_t>& out) {
  write_header(header, out);

  BitWriter writer(out);
  auto packet = [&](unsigned head, int head_width, std::int32_t n) {
    writer.put_bits(head, head_width);
    writer.put_bits(static_cast<unsigned>(n - 1), 4);
  };
  const auto words = static_cast<std::int32_t>(data.size() / 2);
  std::uint16_t incrementing_word = header.increment_word;
  for (std::int32_t word = 0; word < words;) {
    const RunMeasures runs = measure_runs(data, word, incrementing_word, header.common_word);
    const std::uint16_t first = word_at(data, static_cast<std::size_t>(word));
    std::int32_t n = 0;
    // The list branch is reached only when every run is 1. The first word is then neither the
    // common nor the incrementing word, and its follower is not within one of it, so list_run is
    // at least 1 and `word` always advances.
    if (runs.incrementing_run > 0) {
      n = runs.incrementing_run;
      packet(0b00, 2, n);
      // Advances as the decoder's incrementing word does, so the next measure compares against the
      // value the decoder will hold.
      incrementing_word = static_cast<std::uint16_t>(incrementing_word + n);
    } else if (runs.common_run > 0) {
      n = runs.common_run;
      packet(0b01, 2, n);
    } else if (runs.repeat_run > runs.ascending_run && runs.repeat_run > runs.descending_run) {
      n = runs.repeat_run;
      packet(0b100, 3, n);
      write_inline_value(writer, header, first);
    } else if (runs.ascending_run > runs.descending_run) {
      n = runs.ascending_run;
      packet(0b101, 3, n);
      write_inline_value(writer, header, first);
    } else if (runs.descending_run > 1) {
      n = runs.descending_run;
      packet(0b110, 3, n);
      write_inline_value(writer, header, first);
    } else {
      n = runs.list_run;
      packet(0b111, 3, n);
      for (std::int32_t k = 0; k < n; ++k) {
        write_inline_value(writer, header, word_at(data, static_cast<std::size_t>(word + k)));
      }
    }
    word += n;
  }
  // Head 111 with count 1111, which no list packet writes.
  writer.put_bits(0x7F, 7);  // the end code
  writer.finish();
}

}  // namespace

EncodeStatus choose_enigma_header(std::span<const std::uint8_t> data,
                                  EnigmaHeader& header) noexcept {
  // Checked before the scan, so an odd byte never reaches word_at.
  if (data.size() % 2 != 0) return EncodeStatus::input_not_whole;
  try {
    const WordBits bits = scan_word_bits(data);
    const CommonAndIncrement values = choose_common_and_increment(data);
    header =
        EnigmaHeader{bits.inline_bits, bits.flag_mask, values.increment_word, values.common_word};
  } catch (const std::bad_alloc&) {
    return EncodeStatus::no_memory;
  }
  return EncodeStatus::finished;
}

EncodeStatus encode_enigma_greedy(std::span<const std::uint8_t> data, const EnigmaHeader& header,
                                  std::vector<std::uint8_t>& out) noexcept {
  if (data.size() % 2 != 0) return EncodeStatus::input_not_whole;
  // encode_words' result, or a std::bad_alloc it throws, goes through append_or_report, which
  // gives the status returned.
  return append_or_report(out, [&] {
    encode_words(data, header, out);
    return EncodeStatus::finished;
  });
}

// Picks the header from the data, then encodes with it; if choosing fails, the function returns
// before `out` is touched.
EncodeStatus encode_enigma_greedy(std::span<const std::uint8_t> data,
                                  std::vector<std::uint8_t>& out) noexcept {
  EnigmaHeader header;
  const EncodeStatus chosen = choose_enigma_header(data, header);
  if (chosen != EncodeStatus::finished) return chosen;
  return encode_enigma_greedy(data, header, out);
}

}  // namespace genesis
