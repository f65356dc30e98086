// The smallest Enigma stream this encoder's search finds, never larger than the greedy one.
//
// Bits. A packet head and its count take 6 bits (incrementing and common copies) or 7 (inline
// kinds); an inline value takes W = popcount(flag_mask) + inline_bits more. So a copy of n words
// costs 6, a repeat, ascending or descending run 7 + W, an inline list of n words 7 + n W, and the
// end code 7; the stream is 6 + floor(B / 8) + 1 bytes for B bits.
//
// The search:
//   - packets are chosen by a dynamic programme over word positions. The incrementing word's value
//     depends on how many words incrementing copies have made so far, so a position has several
//     states, one per incrementing value reached; the cheapest few of them (a beam) are kept;
//   - runs may be cut anywhere: every length of every kind of packet the words allow is tried, so
//     a run is cut short where the next packet gains more, and an inline list competes with short
//     packets;
//   - the header: the common word and the first incrementing word are tried among the commonest
//     words and the starts of the longest chains; the flag mask and the inline width are then
//     narrowed to the words the chosen packets write inline, and the packets chosen again, while
//     the stream shrinks.
// The greedy stream is made too, and the smaller of the two is returned.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "append_guard.h"
#include "enigma_internal.h"

namespace genesis {
namespace {

constexpr std::size_t LONGEST_RUN = 16;
constexpr std::size_t LONGEST_LIST = 15;
constexpr std::size_t BEAM = 2;
constexpr std::uint32_t NO_COST = std::numeric_limits<std::uint32_t>::max();

std::uint16_t word_of(std::span<const std::uint8_t> data, std::size_t i) {
  return static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
}

enum Kind : std::uint8_t { INCREMENTING, COMMON, REPEAT, ASCENDING, DESCENDING, LIST };

// A state: the bits of the cheapest packets found that end here with this incrementing word,
// and the packet that ends them.
struct State {
  std::uint32_t bits = NO_COST;
  std::uint16_t incrementing = 0;
  std::uint8_t from_state = 0;  // index in the state list of the packet's first position
  std::uint8_t kind = 0;
  std::uint8_t count = 0;  // words
};
using States = std::array<State, BEAM>;

// Inserts a candidate into a position's beam: it replaces the state of the same incrementing word
// when cheaper, else the dearest when cheaper than it.
void offer(States& states, const State& candidate) {
  std::size_t dearest = 0;
  for (std::size_t s = 0; s < BEAM; ++s) {
    if (states[s].bits != NO_COST && states[s].incrementing == candidate.incrementing) {
      if (candidate.bits < states[s].bits) states[s] = candidate;
      return;
    }
    if (states[s].bits == NO_COST ||
        (states[dearest].bits != NO_COST && states[s].bits > states[dearest].bits)) {
      dearest = s;
    }
  }
  if (candidate.bits < states[dearest].bits) states[dearest] = candidate;
}

// Runs of each kind from every position, up to 16 words (lists up to 15), by word arithmetic
// modulo 0x10000 as the decoder does it.
struct Runs {
  std::vector<std::uint8_t> repeat, ascending, descending, common, representable;
};

Runs runs_of(std::span<const std::uint8_t> data, std::size_t n, std::uint16_t common,
             const EnigmaHeader& header) {
  Runs runs{std::vector<std::uint8_t>(n + 1), std::vector<std::uint8_t>(n + 1),
            std::vector<std::uint8_t>(n + 1), std::vector<std::uint8_t>(n + 1),
            std::vector<std::uint8_t>(n + 1)};
  const unsigned limit = header.inline_bits >= 11 ? 0x800u : 1u << header.inline_bits;
  for (std::size_t i = n; i-- > 0;) {
    const std::uint16_t w = word_of(data, i);
    const bool has_next = i + 1 < n;
    const std::uint16_t next = has_next ? word_of(data, i + 1) : 0;
    auto grow = [&](std::vector<std::uint8_t>& run, bool continues, std::size_t longest) {
      run[i] = static_cast<std::uint8_t>(continues ? std::min<std::size_t>(run[i + 1] + 1u, longest)
                                                   : 1);
    };
    grow(runs.repeat, has_next && next == w, LONGEST_RUN);
    grow(runs.ascending, has_next && next == static_cast<std::uint16_t>(w + 1), LONGEST_RUN);
    grow(runs.descending, has_next && next == static_cast<std::uint16_t>(w - 1), LONGEST_RUN);
    runs.common[i] =
        w == common
            ? static_cast<std::uint8_t>(std::min<std::size_t>(runs.common[i + 1] + 1u, LONGEST_RUN))
            : 0;
    const bool fits =
        ((w >> 11) & ~static_cast<unsigned>(header.flag_mask) & 0x1F) == 0 && (w & 0x7FFu) < limit;
    runs.representable[i] = fits ? static_cast<std::uint8_t>(std::min<std::size_t>(
                                       runs.representable[i + 1] + 1u, LONGEST_LIST))
                                 : 0;
  }
  return runs;
}

struct Packet {
  std::size_t at;
  Kind kind;
  std::size_t count;
};

// The cheapest packets for the words under this header, or nothing when no parse exists (a word
// that no packet can make).
struct Parse {
  std::uint64_t bits = std::numeric_limits<std::uint64_t>::max();
  std::vector<Packet> packets;
};

Parse parse(std::span<const std::uint8_t> data, std::size_t n, const EnigmaHeader& header) {
  const Runs runs = runs_of(data, n, header.common_word, header);
  const unsigned value_bits =
      static_cast<unsigned>(std::popcount(header.flag_mask & 0x1Fu)) + header.inline_bits;
  std::vector<States> states(n + 1);
  states[0][0] = State{0, header.increment_word, 0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t s = 0; s < BEAM; ++s) {
      const State here = states[i][s];
      if (here.bits == NO_COST) continue;
      auto to = [&](std::size_t count, Kind kind, std::uint32_t bits, std::uint16_t incrementing) {
        offer(states[i + count], State{here.bits + bits, incrementing, static_cast<std::uint8_t>(s),
                                       kind, static_cast<std::uint8_t>(count)});
      };
      // Incrementing copies, from this state's incrementing word.
      for (std::size_t k = 0; k < LONGEST_RUN && i + k < n; ++k) {
        if (word_of(data, i + k) != static_cast<std::uint16_t>(here.incrementing + k)) break;
        to(k + 1, INCREMENTING, 6, static_cast<std::uint16_t>(here.incrementing + k + 1));
      }
      for (std::size_t k = 1; k <= runs.common[i]; ++k) to(k, COMMON, 6, here.incrementing);
      if (runs.representable[i] == 0) continue;
      const std::uint32_t inline_run = 7 + value_bits;
      for (std::size_t k = 1; k <= runs.repeat[i]; ++k)
        to(k, REPEAT, inline_run, here.incrementing);
      for (std::size_t k = 2; k <= runs.ascending[i]; ++k)
        to(k, ASCENDING, inline_run, here.incrementing);
      for (std::size_t k = 2; k <= runs.descending[i]; ++k)
        to(k, DESCENDING, inline_run, here.incrementing);
      for (std::size_t k = 2; k <= runs.representable[i]; ++k) {
        to(k, LIST, 7 + static_cast<std::uint32_t>(k) * value_bits, here.incrementing);
      }
    }
  }
  Parse result;
  std::size_t last = BEAM;
  for (std::size_t s = 0; s < BEAM; ++s) {
    if (states[n][s].bits != NO_COST && (last == BEAM || states[n][s].bits < states[n][last].bits))
      last = s;
  }
  if (last == BEAM) return result;
  result.bits = states[n][last].bits + 7;  // and the end code
  for (std::size_t i = n, s = last; i > 0;) {
    const State& state = states[i][s];
    i -= state.count;
    result.packets.push_back({i, static_cast<Kind>(state.kind), state.count});
    s = state.from_state;
  }
  std::reverse(result.packets.begin(), result.packets.end());
  return result;
}

// The header bits that just cover the words a parse writes inline.
EnigmaHeader narrowed(std::span<const std::uint8_t> data, const Parse& parse, EnigmaHeader header) {
  unsigned used = 0;
  for (const Packet& packet : parse.packets) {
    if (packet.kind == REPEAT || packet.kind == ASCENDING || packet.kind == DESCENDING)
      used |= word_of(data, packet.at);
    if (packet.kind == LIST) {
      for (std::size_t k = 0; k < packet.count; ++k) used |= word_of(data, packet.at + k);
    }
  }
  header.flag_mask = static_cast<std::uint8_t>(used >> 11);
  header.inline_bits = static_cast<std::uint8_t>(std::bit_width(used & 0x7FFu));
  return header;
}

void write_stream(std::span<const std::uint8_t> data, const EnigmaHeader& header,
                  const Parse& parse, std::vector<std::uint8_t>& out) {
  write_header(header, out);
  BitWriter writer(out);
  static constexpr unsigned HEADS[] = {0b00, 0b01, 0b100, 0b101, 0b110, 0b111};
  for (const Packet& packet : parse.packets) {
    const unsigned head = HEADS[packet.kind];
    writer.put_bits(head, packet.kind <= COMMON ? 2 : 3);
    writer.put_bits(static_cast<unsigned>(packet.count - 1), 4);
    if (packet.kind == LIST) {
      for (std::size_t k = 0; k < packet.count; ++k)
        write_inline_value(writer, header, word_of(data, packet.at + k));
    } else if (packet.kind >= REPEAT) {
      write_inline_value(writer, header, word_of(data, packet.at));
    }
  }
  writer.put_bits(0x7F, 7);
  writer.finish();
}

// Words by how often they come, and by the length of the chain v, v + 1, ... that starts at
// them: the commonest few of each, as candidates for the header.
// The `how_many` words whose entries in `score` (one per word value) are highest, highest first;
// word 0 when none scores.
std::vector<std::uint16_t> best_scoring(std::vector<std::uint32_t> score, std::size_t how_many) {
  std::vector<std::uint16_t> words;
  for (std::size_t pick = 0; pick < how_many; ++pick) {
    const auto best = std::max_element(score.begin(), score.end());
    if (*best == 0) break;
    words.push_back(static_cast<std::uint16_t>(best - score.begin()));
    *best = 0;
  }
  if (words.empty()) words.push_back(0);
  return words;
}

std::vector<std::uint16_t> commonest(std::span<const std::uint8_t> data, std::size_t n,
                                     std::size_t how_many) {
  std::vector<std::uint32_t> count(0x10000, 0);
  for (std::size_t i = 0; i < n; ++i) ++count[word_of(data, i)];
  return best_scoring(std::move(count), how_many);
}

std::vector<std::uint16_t> longest_chains(std::span<const std::uint8_t> data, std::size_t n,
                                          std::size_t how_many) {
  std::vector<std::uint32_t> chain_from(0x10000, 0);
  for (std::size_t i = n; i-- > 0;) {
    const std::uint16_t w = word_of(data, i);
    chain_from[w] = 1 + chain_from[static_cast<std::uint16_t>(w + 1)];
  }
  return best_scoring(std::move(chain_from), how_many);
}

void encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  const std::size_t n = data.size() / 2;
  EnigmaHeader greedy_header;
  choose_enigma_header(data, greedy_header);
  std::vector<std::uint8_t> greedy;
  encode_enigma_greedy(data, greedy_header, greedy);

  // The header candidates: the greedy one's words first, then the commonest and longest chains.
  std::vector<std::uint16_t> commons = {greedy_header.common_word};
  for (const std::uint16_t w : commonest(data, n, 3)) {
    if (std::find(commons.begin(), commons.end(), w) == commons.end()) commons.push_back(w);
  }
  std::vector<std::uint16_t> increments = {greedy_header.increment_word};
  for (const std::uint16_t w : longest_chains(data, n, 3)) {
    if (std::find(increments.begin(), increments.end(), w) == increments.end())
      increments.push_back(w);
  }
  commons.resize(std::min<std::size_t>(commons.size(), 3));
  increments.resize(std::min<std::size_t>(increments.size(), 3));

  std::vector<EnigmaHeader> candidates;
  for (const std::uint16_t common : commons) {
    for (const std::uint16_t increment : increments) {
      candidates.push_back({greedy_header.inline_bits, greedy_header.flag_mask, increment, common});
    }
  }
  // A header bit that only one or two distinct words need costs a bit in every inline value: made
  // by a common or an incrementing copy instead, those words need not be inline, and the bit can
  // go.
  unsigned used = 0;
  for (std::size_t i = 0; i < n; ++i) used |= word_of(data, i);
  const unsigned width = static_cast<unsigned>(std::bit_width(used & 0x7FFu));
  for (unsigned bit = 0; bit < 16; ++bit) {
    const bool flag = bit >= 11;
    if (flag ? ((used >> bit) & 1u) == 0 : (width == 0 || bit != width - 1)) continue;
    std::vector<std::uint16_t> needing;
    for (std::size_t i = 0; i < n && needing.size() <= 2; ++i) {
      const std::uint16_t w = word_of(data, i);
      if (((w >> bit) & 1u) != 0 && std::find(needing.begin(), needing.end(), w) == needing.end())
        needing.push_back(w);
    }
    if (needing.empty() || needing.size() > 2) continue;
    EnigmaHeader header = greedy_header;
    if (flag) {
      header.flag_mask = static_cast<std::uint8_t>(header.flag_mask & ~(1u << (bit - 11)));
    } else {
      header.inline_bits = static_cast<std::uint8_t>(bit);
    }
    const std::uint16_t first = needing[0];
    const std::uint16_t second = needing.size() > 1 ? needing[1] : greedy_header.increment_word;
    candidates.push_back({header.inline_bits, header.flag_mask, second, first});
    candidates.push_back({header.inline_bits, header.flag_mask, first,
                          needing.size() > 1 ? second : greedy_header.common_word});
  }

  std::uint64_t best_bits = std::numeric_limits<std::uint64_t>::max();
  EnigmaHeader best_header;
  Parse best;
  for (const EnigmaHeader& start : candidates) {
    {
      EnigmaHeader header = start;
      // Choose packets, narrow the header to what they write inline, and choose again while the
      // stream shrinks.
      for (int round = 0; round < 4; ++round) {
        Parse candidate = parse(data, n, header);
        if (candidate.bits >= best_bits) break;
        best_bits = candidate.bits;
        best_header = header;
        best = std::move(candidate);
        const EnigmaHeader narrower = narrowed(data, best, header);
        if (narrower.inline_bits == header.inline_bits && narrower.flag_mask == header.flag_mask)
          break;
        header = narrower;
      }
    }
  }
  const std::size_t size = 6 + static_cast<std::size_t>(best_bits / 8) + 1;
  if (best.packets.empty() && n > 0) {
    out.insert(out.end(), greedy.begin(), greedy.end());
  } else if (size < greedy.size()) {
    write_stream(data, best_header, best, out);
  } else {
    out.insert(out.end(), greedy.begin(), greedy.end());
  }
}

}  // namespace

EncodeStatus encode_enigma(std::span<const std::uint8_t> data,
                           std::vector<std::uint8_t>& out) noexcept {
  if (data.size() % 2 != 0) return EncodeStatus::input_not_whole;
  return append_or_report(out, [&] {
    encode(data, out);
    return EncodeStatus::finished;
  });
}

}  // namespace genesis
