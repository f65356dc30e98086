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
//     shrinks;
//   - then a search over the lengths alone, each step priced exactly. A code's run lies inside
//     one maximal run of equal nibbles, so the cheapest cutting of each maximal run depends only
//     on its nibble's eight lengths, and the stream's bits follow from the maximal runs counted
//     by nibble and length: nibbles share only the code space. Changes of each nibble's lengths
//     are mixed by a knapsack over that space (search_lengths), from two starts, the
//     alternation's lengths and those for runs of one nibble each. The first start is the
//     alternation's result, so the search never makes an archive larger.
// Codes are then assigned canonically (shorter first, from 0 upward), so the eight-bit prefixes
// they fill are one unbroken run from 0, which is what a scan for archives checks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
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

  // best[i][space][shortest][any]: least cost of pairs i.. with `space` prefixes used, no code
  // shorter than `shortest` bits (9: no more codes), `any` whether a code was given. Filled from
  // the end; a state either codes its pair at `shortest` bits, escapes it, or lets the codes grow.
  constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max() / 4;
  constexpr unsigned SHORTEST = LONGEST_CODE + 2;
  const std::size_t spaces = CODE_SPACE + 1;
  const std::size_t per_pair = spaces * SHORTEST * 2;
  std::vector<std::uint64_t> best((m + 1) * per_pair, NONE);
  std::vector<std::uint8_t> taken((m + 1) * per_pair, 0);  // 0 grow, 1 escape, 2 code
  auto at = [&](std::size_t i, std::size_t space, unsigned shortest, unsigned any) {
    return ((i * spaces + space) * SHORTEST + shortest) * 2 + any;
  };
  for (std::size_t space = 0; space < spaces; ++space) {
    for (unsigned shortest = 1; shortest < SHORTEST; ++shortest)
      best[at(m, space, shortest, 1)] = 0;
  }
  for (std::size_t i = m; i-- > 0;) {
    const unsigned pair = order[i];
    const std::uint64_t count = counts[pair];
    const std::uint64_t table_bits =
        16u + (((static_cast<unsigned>(marked) >> nibble_of(pair)) & 1u) != 0 ? 0u : 8u);
    for (std::size_t space = 0; space < spaces; ++space) {
      for (unsigned shortest = LONGEST_CODE + 1; shortest >= 1; --shortest) {
        for (unsigned any = 0; any < 2; ++any) {
          std::uint64_t least =
              escapes ? best[at(i + 1, space, shortest, any)] + ESCAPE_BITS * count : NONE;
          std::uint8_t chosen = 1;
          if (shortest <= LONGEST_CODE) {
            const std::size_t need = std::size_t{1} << (LONGEST_CODE - shortest);
            if (space + need <= CODE_SPACE) {
              const std::uint64_t c =
                  best[at(i + 1, space + need, shortest, 1)] + count * shortest + table_bits;
              if (c < least) {
                least = c;
                chosen = 2;
              }
            }
            if (best[at(i, space, shortest + 1, any)] < least) {
              least = best[at(i, space, shortest + 1, any)];
              chosen = 0;
            }
          }
          best[at(i, space, shortest, any)] = least;
          taken[at(i, space, shortest, any)] = chosen;
        }
      }
    }
  }
  std::size_t space = 0;
  unsigned shortest = 1;
  unsigned any = 0;
  for (std::size_t i = 0; i < m;) {
    const unsigned decision = taken[at(i, space, shortest, any)];
    if (decision == 0) {
      ++shortest;
      continue;
    }
    if (decision == 2) {
      lengths[order[i]] = static_cast<std::uint8_t>(shortest);
      space += std::size_t{1} << (LONGEST_CODE - shortest);
      any = 1;
    }
    ++i;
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

// Cutting a run of L equal nibbles is a partition of L into parts of 1 to 8. Past 56 an optimal
// partition always holds a part of the best bits-per-nibble ratio r (among any r parts some sum
// to a multiple of r, and those can become parts of r at no loss), so a run past 56 costs what a
// run shorter by a multiple of r costs, plus that many parts of r.
constexpr std::size_t SHORT_RUN = 64;  // runs up to this length are counted as they are
constexpr std::size_t REDUCED_ABOVE = 56;

// The maximal runs of equal nibbles, counted by nibble and length. A run of the decoder lies
// inside one maximal run, so how a maximal run is cut depends only on its nibble's eight code
// lengths, and the stream's length for any code lengths follows from these counts alone.
struct NibbleRuns {
  std::array<std::uint64_t, SHORT_RUN + 1> count{};  // runs by length, up to SHORT_RUN
  // The longer runs, reduced for each possible best ratio r: what remains of them, and the
  // parts of r taken off them in all.
  std::array<std::array<std::uint64_t, SHORT_RUN + 1>, LONGEST_RUN + 1> reduced{};
  std::array<std::uint64_t, LONGEST_RUN + 1> parts_taken{};
  std::size_t last = 0;  // the run that ends the tiles, if of this nibble: it may be coded longer
  std::size_t longest = 0;   // the longest length the cutting table must cover
  std::size_t greatest = 0;  // the longest maximal run
};

using RunCounts = std::array<NibbleRuns, 16>;

RunCounts count_runs(const std::vector<std::uint8_t>& nibbles) {
  RunCounts counts;
  for (std::size_t i = 0; i < nibbles.size();) {
    std::size_t j = i + 1;
    while (j < nibbles.size() && nibbles[j] == nibbles[i]) ++j;
    NibbleRuns& own = counts[nibbles[i]];
    const std::size_t length = j - i;
    own.greatest = std::max(own.greatest, length);
    if (j == nibbles.size()) {
      own.last = length;  // cut as one of length to length + 7
      own.longest = std::max(own.longest, std::min(SHORT_RUN, length + LONGEST_RUN - 1));
    } else if (length <= SHORT_RUN) {
      ++own.count[length];
      own.longest = std::max(own.longest, length);
    } else {
      for (std::size_t part = 1; part <= LONGEST_RUN; ++part) {
        const std::size_t steps = (length - REDUCED_ABOVE + part - 1) / part;
        ++own.reduced[part][length - steps * part];
        own.parts_taken[part] += steps;
      }
      own.longest = std::max(own.longest, REDUCED_ABOVE);  // what remains is at most 56
    }
    i = j;
  }
  return counts;
}

// What a nibble costs in bits for its eight code lengths: its runs in the stream, cut as cheaply
// as they can be, and its table entries and marker.
std::uint64_t nibble_cost(const NibbleRuns& runs, const std::uint8_t* lengths) {
  std::uint64_t cost = 0;
  unsigned entries = 0;
  std::array<std::uint64_t, LONGEST_RUN + 1> bits{};
  unsigned best = 1;
  for (unsigned run = 1; run <= LONGEST_RUN; ++run) {
    entries += lengths[run - 1] != 0;
    bits[run] = lengths[run - 1] != 0 ? lengths[run - 1] : ESCAPE_BITS;
    if (bits[run] * best < bits[best] * run) best = run;
  }
  if (entries > 0) cost += 8 + 16 * entries;
  if (runs.longest == 0) return cost;
  // least[L]: the cheapest cutting of a run of L.
  std::array<std::uint64_t, SHORT_RUN + 1> least;
  least[0] = 0;
  for (std::size_t length = 1; length <= runs.longest; ++length) {
    std::uint64_t c = std::numeric_limits<std::uint64_t>::max();
    for (unsigned run = 1; run <= LONGEST_RUN && run <= length; ++run) {
      c = std::min(c, bits[run] + least[length - run]);
    }
    least[length] = c;
    cost += runs.count[length] * c + runs.reduced[best][length] * c;
  }
  cost += runs.parts_taken[best] * bits[best];
  if (runs.last != 0) {
    // The last part may reach past the tiles: the cheapest cutting of L to L + 7.
    auto bits_of = [&](std::size_t length) {
      if (length <= SHORT_RUN) return least[length];
      const std::size_t steps = (length - REDUCED_ABOVE + best - 1) / best;
      return least[length - steps * best] + steps * bits[best];
    };
    std::uint64_t c = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t past = 0; past < LONGEST_RUN; ++past)
      c = std::min(c, bits_of(runs.last + past));
    cost += c;
  }
  return cost;
}

std::uint64_t nibble_cost(const RunCounts& counts, unsigned nibble, const CodeLengths& lengths) {
  return nibble_cost(counts[nibble], &lengths[pair_of(nibble, 1)]);
}

constexpr unsigned space_of(unsigned length) {
  return length == 0 ? 0 : 1u << (LONGEST_CODE - length);
}

// Code lengths with their exact cost: the archive is 3 + (cost + 9 + 7) / 8 bytes (header and
// terminator, then table and stream), so less cost is never a larger archive.
struct Coding {
  CodeLengths lengths{};
  std::array<std::uint64_t, 16> cost{};
  unsigned coded = 0;

  std::uint64_t total() const {
    std::uint64_t sum = 0;
    for (const std::uint64_t c : cost) sum += c;
    return sum;
  }
};

Coding coding_of(const RunCounts& counts, const CodeLengths& lengths) {
  Coding coding;
  coding.lengths = lengths;
  for (unsigned pair = 0; pair < PAIRS; ++pair) {
    coding.coded += lengths[pair] != 0;
  }
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    coding.cost[nibble] = nibble_cost(counts, nibble, lengths);
  }
  return coding;
}

// The search over lengths: each nibble's eight lengths are changed in every way of one length,
// and of two where the second is coded and moves by one bit or becomes an escape (or is an escape
// and takes any length); the best mix of those changes across all sixteen nibbles within the code
// space is found exactly, by a knapsack over the space each nibble's choice takes (nibbles share
// nothing else). Repeated while the cost falls.
void search_lengths(const RunCounts& counts, Coding& coding) {
  constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max() / 4;
  using Own = std::array<std::uint8_t, LONGEST_RUN>;
  // For each nibble and each code space it may take, its cheapest choice found from its present
  // lengths; kept while those do not change.
  std::array<std::array<std::uint64_t, CODE_SPACE + 1>, 16> least;
  std::array<std::array<Own, CODE_SPACE + 1>, 16> chosen;
  std::uint16_t stale = 0xFFFF;
  for (int pass = 0; pass < 64; ++pass) {
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      if ((static_cast<unsigned>(stale) >> nibble & 1u) == 0) continue;
      least[nibble].fill(NONE);
      const std::size_t longest = counts[nibble].last != 0 ? LONGEST_RUN : counts[nibble].greatest;
      const unsigned runs = static_cast<unsigned>(std::min<std::size_t>(longest, LONGEST_RUN));
      CodeLengths trial = coding.lengths;
      auto consider = [&] {
        unsigned space = 0;
        for (unsigned run = 1; run <= LONGEST_RUN; ++run) {
          space += space_of(trial[pair_of(nibble, run)]);
        }
        if (space > CODE_SPACE) return;
        const std::uint64_t c = nibble_cost(counts, nibble, trial);
        if (c < least[nibble][space]) {
          least[nibble][space] = c;
          std::copy_n(&trial[pair_of(nibble, 1)], LONGEST_RUN, chosen[nibble][space].begin());
        }
      };
      consider();
      for (unsigned a = 1; a <= runs; ++a) {
        const std::uint8_t old_a = trial[pair_of(nibble, a)];
        for (unsigned la = 0; la <= LONGEST_CODE; ++la) {
          if (la == old_a) continue;
          trial[pair_of(nibble, a)] = static_cast<std::uint8_t>(la);
          consider();
          for (unsigned b = a + 1; b <= runs; ++b) {
            const std::uint8_t old_b = trial[pair_of(nibble, b)];
            for (unsigned lb = 0; lb <= LONGEST_CODE; ++lb) {
              // A coded second pair moves one bit or becomes an escape: its other lengths
              // never paid on the corpus, and they are most of the work.
              if (lb == old_b || (old_b != 0 && lb != 0 && lb + 1 != old_b && lb != old_b + 1u)) {
                continue;
              }
              trial[pair_of(nibble, b)] = static_cast<std::uint8_t>(lb);
              consider();
            }
            trial[pair_of(nibble, b)] = old_b;
          }
        }
        trial[pair_of(nibble, a)] = old_a;
      }
    }
    // The knapsack: total[space] over the nibbles so far, and each nibble's space on the way.
    std::array<std::uint64_t, CODE_SPACE + 1> total;
    total.fill(NONE);
    total[0] = 0;
    std::array<std::array<std::uint8_t, CODE_SPACE + 1>, 16> taken{};
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      std::array<std::uint64_t, CODE_SPACE + 1> next;
      next.fill(NONE);
      // Only the choices cheaper than every choice of less space: the others never help.
      std::vector<unsigned> spaces;
      std::uint64_t cheapest = NONE;
      for (unsigned own = 0; own <= CODE_SPACE; ++own) {
        if (least[nibble][own] >= cheapest) continue;
        cheapest = least[nibble][own];
        spaces.push_back(own);
      }
      for (unsigned used = 0; used <= CODE_SPACE; ++used) {
        if (total[used] == NONE) continue;
        for (const unsigned own : spaces) {
          if (used + own > CODE_SPACE) break;
          const std::uint64_t c = total[used] + least[nibble][own];
          if (c < next[used + own]) {
            next[used + own] = c;
            taken[nibble][used + own] = static_cast<std::uint8_t>(own);
          }
        }
      }
      total = next;
    }
    unsigned space =
        static_cast<unsigned>(std::min_element(total.begin(), total.end()) - total.begin());
    if (total[space] >= coding.total()) return;
    CodeLengths lengths{};
    for (unsigned nibble = 16; nibble-- > 0;) {
      const unsigned own = taken[nibble][space];
      std::copy_n(chosen[nibble][own].begin(), LONGEST_RUN, &lengths[pair_of(nibble, 1)]);
      space -= own;
    }
    Coding next = coding_of(counts, lengths);
    if (next.coded == 0) return;
    stale = 0;
    for (unsigned pair = 0; pair < PAIRS; ++pair) {
      if (next.lengths[pair] != coding.lengths[pair]) {
        stale = static_cast<std::uint16_t>(stale | 1u << nibble_of(pair));
      }
    }
    coding = next;
  }
}

// The lengths for runs of one nibble each: the search's second start, far from the first (the
// longest runs), which finds a better coding for some art.
CodeLengths single_nibble_lengths(const std::vector<std::uint8_t>& nibbles) {
  Counts counts{};
  for (const std::uint8_t nibble : nibbles) ++counts[pair_of(nibble, 1)];
  return choose_lengths(counts, 0, true);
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
  if (choices.search_lengths && !nibbles.empty()) {
    const RunCounts counts = count_runs(nibbles);
    std::vector<CodeLengths> starts = {best.lengths};
    if (choices.second_start) starts.push_back(single_nibble_lengths(nibbles));
    Coding coding = coding_of(counts, best.lengths);
    for (const CodeLengths& start : starts) {
      Coding trial = coding_of(counts, start);
      search_lengths(counts, trial);
      if (trial.total() < coding.total()) coding = trial;
    }
    Cutting recut = cut(nibbles, runs, coding.lengths, cost, choice);
    const CodeLengths used = used_only(coding.lengths, recut.counts);
    const std::size_t size = archive_size(used, recut.counts);
    if (size < best.size) {
      best.size = size;
      best.lengths = used;
      best.cutting = std::move(recut);
    }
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
  const std::size_t stream_start = out.size() - static_cast<std::size_t>(bits / 8);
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
