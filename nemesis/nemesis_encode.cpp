// The Nemesis encoder: a search over the choices the format leaves to an encoder.
//
// What an archive costs. The decoder reads the tiles as one sequence of nibbles (in XOR mode, each
// 4-byte row XORed with the row before it), cut into runs of 1 to 8 equal nibbles; a run is either
// a code of the table (1 to 8 bits) or an escape of 13 bits (111111, the run length minus 1 in 3
// bits, the nibble in 4). The table costs 2 bytes an entry (a length byte and a code byte), a
// marker byte for every nibble whose entries it lists, and the terminator. The stream of T code
// bits takes ceil((T + 9) / 8) bytes, as the decoder's window ends it. So an archive is
// 2 + table + ceil((T + 9) / 8) bytes.
//
// The choices, each measured by that count:
//   - plain or XOR mode: both are encoded, and the smaller archive is kept;
//   - how runs are cut: a dynamic programme over the nibbles finds the cheapest cutting for the
//     current codes (a run of 11 may cost less as 6 + 5 than as 8 + 3; the last run may go past
//     the last nibble, as the decoder drops what is left of it);
//   - which (nibble, run) pairs get codes, and their lengths: for the counts of the current
//     cutting, a second dynamic programme over the pairs in order of count, the code space used
//     and the last length (lengths never shorten as counts fall) finds the lengths of 1 to 8 bits
//     that cost least, bits in the stream and bytes in the table together, each pair being free
//     to stay an escape. The escape's prefix 111111 keeps its 4 of the 256 eight-bit prefixes: the
//     codes fill at most the other 252. A nibble's marker byte is charged to its entries by a first
//     guess (none) and then by the nibbles the previous choice used, and both are measured;
//   - the two alternate, cutting for the codes and coding for the cutting, while the archive
//     shrinks.
// Codes are then assigned canonically (shorter first, from 0 upward), so the eight-bit prefixes
// they fill are one unbroken run from 0, which is what a scan for archives checks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "append_guard.h"
#include "genesis/nemesis.h"
#include "genesis_core_internal.h"
#include "nemesis_internal.h"

namespace genesis {
namespace {

constexpr unsigned LONGEST_RUN = 8;
constexpr unsigned LONGEST_CODE = 8;
constexpr unsigned ESCAPE_BITS = 13;
constexpr unsigned CODE_SPACE = 252;  // eight-bit prefixes a table may fill; 0xFC-0xFF escape
constexpr unsigned PAIRS = 16 * LONGEST_RUN;

// A (nibble, run) pair as an index: nibble * 8 + run - 1.
constexpr unsigned pair_of(unsigned nibble, unsigned run) { return nibble * LONGEST_RUN + run - 1; }
constexpr unsigned nibble_of(unsigned pair) { return pair / LONGEST_RUN; }
constexpr unsigned run_of(unsigned pair) { return pair % LONGEST_RUN + 1; }

// Code lengths of every pair: 0 for an escape.
using CodeLengths = std::array<std::uint8_t, PAIRS>;
using Counts = std::array<std::uint64_t, PAIRS>;

// The nibbles the decoder reads: the tiles, in XOR mode each row XORed with the row before.
std::vector<std::uint8_t> nibbles_of(std::span<const std::uint8_t> tiles, bool xor_mode) {
  std::vector<std::uint8_t> nibbles(tiles.size() * 2);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const std::uint8_t byte = xor_mode && i >= 4 ? tiles[i] ^ tiles[i - 4] : tiles[i];
    nibbles[2 * i] = byte >> 4;
    nibbles[2 * i + 1] = byte & 0x0F;
  }
  return nibbles;
}

// The runs of a cutting, as pairs in order.
struct Cutting {
  std::vector<std::uint8_t> pairs;
  Counts counts{};
};

// How many equal nibbles start at each position (up to 8); a run that reaches the last nibble is
// marked, as it may be coded longer than it is.
struct Runs {
  std::vector<std::uint8_t> length;
  std::vector<std::uint8_t> reaches_end;
};

Runs runs_of(const std::vector<std::uint8_t>& nibbles) {
  const std::size_t n = nibbles.size();
  Runs runs{std::vector<std::uint8_t>(n), std::vector<std::uint8_t>(n)};
  for (std::size_t i = n; i-- > 0;) {
    if (i + 1 < n && nibbles[i + 1] == nibbles[i]) {
      runs.length[i] =
          static_cast<std::uint8_t>(std::min<unsigned>(runs.length[i + 1] + 1u, LONGEST_RUN));
      runs.reaches_end[i] = runs.reaches_end[i + 1];
    } else {
      runs.length[i] = 1;
      runs.reaches_end[i] = i + 1 == n;
    }
  }
  return runs;
}

// The cheapest cutting for the given lengths: cost[i] is the least bits for nibbles i to the end.
Cutting cut(const std::vector<std::uint8_t>& nibbles, const Runs& runs, const CodeLengths& lengths,
            std::vector<std::uint64_t>& cost, std::vector<std::uint8_t>& choice) {
  const std::size_t n = nibbles.size();
  cost[n] = 0;
  for (std::size_t i = n; i-- > 0;) {
    const unsigned nibble = nibbles[i];
    const unsigned longest = runs.reaches_end[i] ? LONGEST_RUN : runs.length[i];
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    unsigned best_run = 1;
    for (unsigned run = 1; run <= longest; ++run) {
      const unsigned bits =
          lengths[pair_of(nibble, run)] != 0 ? lengths[pair_of(nibble, run)] : ESCAPE_BITS;
      const std::uint64_t c = bits + cost[std::min<std::size_t>(i + run, n)];
      if (c <= best) {  // ties go to the longer run: fewer codes decode faster
        best = c;
        best_run = run;
      }
    }
    cost[i] = best;
    choice[i] = static_cast<std::uint8_t>(best_run);
  }
  Cutting cutting;
  for (std::size_t i = 0; i < n; i += choice[i]) {
    const unsigned pair = pair_of(nibbles[i], choice[i]);
    cutting.pairs.push_back(static_cast<std::uint8_t>(pair));
    ++cutting.counts[pair];
  }
  return cutting;
}

// The first cutting: every run as long as it can be.
Cutting longest_runs(const std::vector<std::uint8_t>& nibbles, const Runs& runs) {
  Cutting cutting;
  for (std::size_t i = 0; i < nibbles.size(); i += runs.length[i]) {
    const unsigned pair = pair_of(nibbles[i], runs.length[i]);
    cutting.pairs.push_back(static_cast<std::uint8_t>(pair));
    ++cutting.counts[pair];
  }
  return cutting;
}

// The code lengths that cost least for these counts: stream bits, plus 16 bits an entry and 8 for
// each marker, the marker charged to every entry of a nibble not in `marked` (so a first call with
// no nibbles marked prices them as shared, a later one with those the last choice used). At least
// one pair gets a code when any is counted, so the table opens with a marker byte.
CodeLengths choose_lengths(const Counts& counts, std::uint16_t marked, bool escapes) {
  std::vector<unsigned> order;
  for (unsigned pair = 0; pair < PAIRS; ++pair) {
    if (counts[pair] > 0) order.push_back(pair);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return counts[a] > counts[b]; });
  const std::size_t m = order.size();
  CodeLengths lengths{};
  if (m == 0) return lengths;

  // best[i][space][last][any]: least cost of pairs i.. with `space` prefixes used, the last code
  // `last` bits long (0 for none yet), `any` whether a code was given. Filled from the end.
  constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max() / 4;
  const std::size_t spaces = CODE_SPACE + 1;
  const std::size_t per_pair = spaces * (LONGEST_CODE + 1) * 2;
  std::vector<std::uint64_t> best((m + 1) * per_pair, NONE);
  std::vector<std::uint8_t> taken((m + 1) * per_pair, 0);
  auto at = [&](std::size_t i, std::size_t space, unsigned last, unsigned any) {
    return ((i * spaces + space) * (LONGEST_CODE + 1) + last) * 2 + any;
  };
  for (std::size_t space = 0; space < spaces; ++space) {
    for (unsigned last = 0; last <= LONGEST_CODE; ++last) best[at(m, space, last, 1)] = 0;
  }
  for (std::size_t i = m; i-- > 0;) {
    const unsigned pair = order[i];
    const std::uint64_t count = counts[pair];
    const std::uint64_t table_bits =
        16u + (((static_cast<unsigned>(marked) >> nibble_of(pair)) & 1u) != 0 ? 0u : 8u);
    for (std::size_t space = 0; space < spaces; ++space) {
      for (unsigned last = 0; last <= LONGEST_CODE; ++last) {
        for (unsigned any = 0; any < 2; ++any) {
          std::uint64_t least =
              escapes ? best[at(i + 1, space, last, any)] + ESCAPE_BITS * count : NONE;
          unsigned chosen = 0;
          for (unsigned length = std::max(last, 1u); length <= LONGEST_CODE; ++length) {
            const std::size_t need = std::size_t{1} << (LONGEST_CODE - length);
            if (space + need > CODE_SPACE) continue;
            const std::uint64_t c =
                best[at(i + 1, space + need, length, 1)] + count * length + table_bits;
            if (c < least) {
              least = c;
              chosen = length;
            }
          }
          best[at(i, space, last, any)] = least;
          taken[at(i, space, last, any)] = static_cast<std::uint8_t>(chosen);
        }
      }
    }
  }
  std::size_t space = 0;
  unsigned last = 0;
  unsigned any = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const unsigned length = taken[at(i, space, last, any)];
    if (length == 0) continue;
    lengths[order[i]] = static_cast<std::uint8_t>(length);
    space += std::size_t{1} << (LONGEST_CODE - length);
    last = length;
    any = 1;
  }
  return lengths;
}

// Fixed lengths by rank, for measuring what the search above saves: the 8 commonest pairs 4 bits,
// the next 16 each 6, 7 and 8 bits, the rest escapes.
CodeLengths ranked_lengths(const Counts& counts) {
  std::vector<unsigned> order;
  for (unsigned pair = 0; pair < PAIRS; ++pair) {
    if (counts[pair] > 0) order.push_back(pair);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return counts[a] > counts[b]; });
  CodeLengths lengths{};
  for (std::size_t rank = 0; rank < order.size() && rank < 56; ++rank) {
    lengths[order[rank]] = static_cast<std::uint8_t>(rank < 8    ? 4
                                                     : rank < 24 ? 6
                                                     : rank < 40 ? 7
                                                                 : 8);
  }
  return lengths;
}

// The code lengths of the pairs a cutting uses: the others are dropped.
CodeLengths used_only(const CodeLengths& lengths, const Counts& counts) {
  CodeLengths used = lengths;
  for (unsigned pair = 0; pair < PAIRS; ++pair) {
    if (counts[pair] == 0) used[pair] = 0;
  }
  return used;
}

std::uint16_t nibbles_coded(const CodeLengths& lengths) {
  std::uint16_t nibbles = 0;
  for (unsigned pair = 0; pair < PAIRS; ++pair) {
    if (lengths[pair] != 0) nibbles = static_cast<std::uint16_t>(nibbles | 1u << nibble_of(pair));
  }
  return nibbles;
}

// The archive's size for these lengths and this cutting, counted as the decoder ends it.
std::size_t archive_size(const CodeLengths& lengths, const Counts& counts) {
  std::size_t table = 1;  // the terminator
  std::uint64_t bits = 0;
  for (unsigned pair = 0; pair < PAIRS; ++pair) {
    if (lengths[pair] != 0) table += 2;
    bits += counts[pair] * (lengths[pair] != 0 ? lengths[pair] : ESCAPE_BITS);
  }
  table += static_cast<std::size_t>(std::popcount(nibbles_coded(lengths)));
  return 2 + table + static_cast<std::size_t>((bits + 9 + 7) / 8);
}

struct Plan {
  bool xor_mode = false;
  CodeLengths lengths{};
  Cutting cutting;
  std::size_t size = std::numeric_limits<std::size_t>::max();
};

// The search for one mode: cutting and coding in turn while the archive shrinks.
Plan plan_for(std::span<const std::uint8_t> tiles, bool xor_mode, const NemesisChoices& choices) {
  const std::vector<std::uint8_t> nibbles = nibbles_of(tiles, xor_mode);
  const Runs runs = runs_of(nibbles);
  std::vector<std::uint64_t> cost(nibbles.size() + 1);
  std::vector<std::uint8_t> choice(nibbles.size());
  Plan best;
  best.xor_mode = xor_mode;
  Cutting cutting = longest_runs(nibbles, runs);
  std::uint16_t marked = 0;
  for (int round = 0; round < (choices.alternate ? 32 : 1); ++round) {
    bool improved = false;
    // Two guesses at the markers: the nibbles the best plan so far codes, and none.
    for (const std::uint16_t guess : {marked, std::uint16_t{0}}) {
      const CodeLengths lengths = choices.optimal_lengths
                                      ? choose_lengths(cutting.counts, guess, choices.escapes)
                                      : ranked_lengths(cutting.counts);
      Cutting recut = choices.recut_runs ? cut(nibbles, runs, lengths, cost, choice) : cutting;
      const CodeLengths used = used_only(lengths, recut.counts);
      const std::size_t size = archive_size(used, recut.counts);
      if (size < best.size) {
        best.size = size;
        best.lengths = used;
        best.cutting = std::move(recut);
        improved = true;
      }
      if (guess == 0) break;
    }
    if (!improved) break;
    cutting = best.cutting;
    marked = nibbles_coded(best.lengths);
  }
  return best;
}

// Writes the archive of a plan.
void write_archive(std::size_t tile_count, const Plan& plan, std::vector<std::uint8_t>& out) {
  const unsigned header = (plan.xor_mode ? 0x8000u : 0u) | static_cast<unsigned>(tile_count);
  out.push_back(static_cast<std::uint8_t>(header >> 8));
  out.push_back(static_cast<std::uint8_t>(header));

  // Canonical codes: by length, then by pair, counting up from 0.
  std::vector<unsigned> coded;
  for (unsigned pair = 0; pair < PAIRS; ++pair) {
    if (plan.lengths[pair] != 0) coded.push_back(pair);
  }
  std::stable_sort(coded.begin(), coded.end(),
                   [&](unsigned a, unsigned b) { return plan.lengths[a] < plan.lengths[b]; });
  std::array<std::uint8_t, PAIRS> code{};
  unsigned next = 0;
  unsigned length = 0;
  for (const unsigned pair : coded) {
    next <<= plan.lengths[pair] - length;
    length = plan.lengths[pair];
    code[pair] = static_cast<std::uint8_t>(next++);
  }

  // The table, by nibble: a marker byte, then a length byte and a code byte for each entry.
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    bool marker = false;
    for (unsigned run = 1; run <= LONGEST_RUN; ++run) {
      const unsigned pair = pair_of(nibble, run);
      if (plan.lengths[pair] == 0) continue;
      if (!marker) out.push_back(static_cast<std::uint8_t>(0x80 | nibble));
      marker = true;
      out.push_back(static_cast<std::uint8_t>((run - 1) << 4 | plan.lengths[pair]));
      out.push_back(code[pair]);
    }
  }
  out.push_back(0xFF);

  // The stream, and the one or two bytes the decoder's window takes past its last code.
  std::uint64_t bits = 0;
  BitWriter writer(out);
  for (const std::uint8_t pair : plan.cutting.pairs) {
    if (plan.lengths[pair] != 0) {
      writer.put_bits(code[pair], plan.lengths[pair]);
      bits += plan.lengths[pair];
    } else {
      writer.put_bits(0x3F, 6);
      writer.put_bits(run_of(pair) - 1, 3);
      writer.put_bits(nibble_of(pair), 4);
      bits += ESCAPE_BITS;
    }
  }
  const std::size_t stream_start = out.size() - (bits / 8);
  const std::size_t stream_size = static_cast<std::size_t>((bits + 9 + 7) / 8);
  if (bits % 8 != 0) writer.finish();
  out.resize(stream_start + stream_size, 0);
}

}  // namespace

EncodeStatus encode_nemesis(std::span<const std::uint8_t> tiles,
                            std::vector<std::uint8_t>& out) noexcept {
  return encode_nemesis_with(tiles, NemesisChoices{}, out);
}

EncodeStatus encode_nemesis_with(std::span<const std::uint8_t> tiles, const NemesisChoices& choices,
                                 std::vector<std::uint8_t>& out) {
  if (tiles.size() % 32 != 0) return EncodeStatus::input_not_whole;
  const std::size_t tile_count = tiles.size() / 32;
  if (tile_count > NEMESIS_MAX_TILES) return EncodeStatus::input_too_long;
  return append_or_report(out, [&] {
    Plan best = plan_for(tiles, false, choices);
    if (tile_count > 0 && choices.try_xor_mode) {
      Plan xor_plan = plan_for(tiles, true, choices);
      if (xor_plan.size < best.size) best = std::move(xor_plan);
    }
    write_archive(tile_count, best, out);
    return EncodeStatus::finished;
  });
}

}  // namespace genesis
