// The Crackers module encoder: the module with the fewest items, found exactly.
//
// Every item, literal or reference, is one flag bit and one byte, and a module is 6 + 9 (F + 1)
// bytes for F + 1 groups of 8 items: the smallest module is the parse of the data with the fewest
// items, among those whose count is a multiple of 8 (all eight items of the last group are
// decoded). For each shift selector k (references of 2 to 17, 9, 5 or 3 bytes from 1 to 16, 32, 64
// or 128 back), a dynamic programme over (position, items mod 8) finds the fewest items; the best
// k wins.
//
// A reference from position i can copy any length from 2 to the longest match M(i) within its
// distance limit (every shorter prefix of a match is a match), all at one item. As i rises, the
// far end i + M(i) never falls (a match of M bytes at i - 1 leaves one of M - 1 at i, from the same
// distance), so the references reaching a position form a sliding window with both ends rising,
// and a queue kept in order of cost gives the cheapest in constant time: the programme costs a
// few steps a position whatever the lengths.
//
// When no parse of exactly the data has a count that is a multiple of 8 (data without repeats
// whose length is not a multiple of 8, or fewer than 8 bytes), the data is completed with the
// fewest zero bytes that allow one; at most 8 are ever needed, as literals alone show.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "append_guard.h"
#include "genesis/crackers.h"
#include "genesis_core_internal.h"
#include "sliding_minimum.h"

namespace genesis {
namespace {

constexpr std::size_t MOST_ZEROS = 8;
constexpr std::size_t MOST_ITEMS = 8 * 16384;
constexpr std::size_t LONGEST_WINDOW = 128;
constexpr std::int32_t UNREACHED = std::numeric_limits<std::int32_t>::max();

struct Shift {
  unsigned k;
  unsigned s;           // 4 - k
  std::size_t window;   // distances 1 to window
  std::size_t longest;  // lengths 2 to longest
};
constexpr std::array<Shift, 4> SHIFTS = {Shift{0, 4, 16, 17}, Shift{1, 3, 32, 9},
                                         Shift{2, 2, 64, 5}, Shift{3, 1, 128, 3}};

// The longest match at each position within each shift's window and length, up to 17 bytes: for
// every position from the last down, the agreement with each of the 128 positions before it grows
// by one where the bytes are equal and falls to 0 where they differ.
std::array<std::vector<std::uint8_t>, 4> longest_matches(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  std::array<std::vector<std::uint8_t>, 4> longest;
  for (auto& lengths : longest) lengths.assign(n, 0);
  // The data backwards, then a window of zeros (for distances that reach before the data, whose
  // agreement is cleared below). Reversed, the 128 bytes before position i stand in order of
  // distance, so the loop over distances runs over consecutive bytes.
  std::vector<std::uint8_t> reversed(n + LONGEST_WINDOW + 1, 0);
  for (std::size_t i = 0; i < n; ++i) reversed[n - 1 - i] = data[i];
  std::array<std::uint8_t, LONGEST_WINDOW + 1> agree{};  // by distance, for the position after
  for (std::size_t i = n; i-- > 0;) {
    const std::uint8_t byte = data[i];
    const std::uint8_t* before = reversed.data() + (n - 1 - i);  // before[d] = data[i - d]
    for (std::size_t d = 1; d <= LONGEST_WINDOW; ++d) {
      const std::uint8_t grown = static_cast<std::uint8_t>(agree[d] + (agree[d] < 17 ? 1 : 0));
      agree[d] = before[d] == byte ? grown : 0;
    }
    // Distances that reach before the data agree with nothing.
    for (std::size_t d = i + 1; d <= LONGEST_WINDOW; ++d) agree[d] = 0;
    std::uint8_t best = 0;
    std::size_t d = 1;
    for (std::size_t w = 0; w < SHIFTS.size(); ++w) {
      for (; d <= SHIFTS[w].window; ++d) best = std::max(best, agree[d]);
      longest[w][i] = static_cast<std::uint8_t>(std::min<std::size_t>(best, SHIFTS[w].longest));
    }
  }
  return longest;
}

// References from a position reaching a range of positions at one item more.
struct Offer {
  std::int32_t cost;  // items
  std::int32_t source;
  std::int32_t end;
};

// References live at most 17 positions.
using OfferQueue = SlidingMinimum<Offer, 32>;

// The parse for one shift: for each position and residue how the fewest items end there (0
// unreached, 1 a literal, 2 to 17 a reference of that length), and the fewest items at the last
// MOST_ZEROS + 1 positions, where the data and its zeros may end.
struct Parse {
  std::vector<std::uint8_t> step;  // (n + 1) x 8
  std::array<std::array<std::int32_t, 8>, MOST_ZEROS + 1> items_at_end{};
};

// The programme over the `n` positions of the data and its zeros.
void parse(const std::vector<std::uint8_t>& longest, std::size_t n, Parse& p) {
  p.step.assign((n + 1) * 8, 0);
  // The fewest items of the positions ahead, in a ring: an item reaches at most 17 on.
  constexpr std::size_t RING = 32;
  std::array<std::array<std::int32_t, 8>, RING> items{};
  for (auto& residues : items) residues.fill(UNREACHED);
  std::array<OfferQueue, 8> queues;
  std::array<std::array<Offer, 8>, 4> waiting{};  // references from position i, until i + 2
  auto relax = [&](std::size_t to, unsigned residue, std::int32_t count, std::uint8_t how) {
    if (count < items[to % RING][residue]) {
      items[to % RING][residue] = count;
      p.step[to * 8 + residue] = how;
    }
  };
  items[0][0] = 0;
  for (std::size_t i = 0;; ++i) {
    if (i >= 2) {
      for (unsigned residue = 0; residue < 8; ++residue) {
        const Offer& offer = waiting[(i - 2) % 4][residue];
        if (offer.cost != UNREACHED) queues[(residue + 1) % 8].add(offer);
      }
    }
    for (unsigned residue = 0; residue < 8; ++residue) {
      if (const Offer* offer = queues[residue].cheapest(static_cast<std::int32_t>(i))) {
        relax(i, residue, offer->cost,
              static_cast<std::uint8_t>(i - static_cast<std::size_t>(offer->source)));
      }
    }
    std::array<std::int32_t, 8>& here = items[i % RING];
    if (i + MOST_ZEROS >= n) p.items_at_end[i + MOST_ZEROS - n] = here;
    if (i == n) break;
    const std::size_t reach = longest[i];
    for (unsigned residue = 0; residue < 8; ++residue) {
      const std::int32_t count = here[residue];
      here[residue] = UNREACHED;
      Offer& offer = waiting[i % 4][residue];
      offer.cost = UNREACHED;
      if (count == UNREACHED) continue;
      relax(i + 1, (residue + 1) % 8, count + 1, 1);
      if (reach >= 2) {
        offer =
            Offer{count + 1, static_cast<std::int32_t>(i), static_cast<std::int32_t>(i + reach)};
      }
    }
  }
}

// The fewest zero bytes that give a parse with a multiple of 8 items (at least 8), and its count.
struct Ending {
  std::size_t zeros = 0;
  std::int32_t items = UNREACHED;
};

Ending best_ending(const Parse& p) {
  for (std::size_t zeros = 0; zeros <= MOST_ZEROS; ++zeros) {
    const std::int32_t items = p.items_at_end[zeros][0];
    if (items != UNREACHED && items >= 8) return {zeros, items};
  }
  return {};
}

// Writes the module: the header, then the items of the parse ending at `end`, eight to a group.
void write_module(std::span<const std::uint8_t> data, const Parse& p, std::size_t end,
                  const Shift& shift, std::uint16_t load_location, std::vector<std::uint8_t>& out) {
  // The items, walked back from the end: (position, length), length 1 for a literal.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> items;
  for (std::size_t i = end, residue = 0; i > 0;) {
    const std::uint8_t length = p.step[i * 8 + residue];
    i -= length;
    residue = (residue + 7) % 8;
    items.push_back({static_cast<std::uint32_t>(i), length});
  }
  std::reverse(items.begin(), items.end());

  const std::size_t groups = items.size() / 8;
  const unsigned control = shift.k << 14 | static_cast<unsigned>(groups - 1);
  out.push_back(static_cast<std::uint8_t>(load_location >> 8));
  out.push_back(static_cast<std::uint8_t>(load_location));
  out.push_back(0);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(control >> 8));
  out.push_back(static_cast<std::uint8_t>(control));
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t flag_at = out.size();
    out.push_back(0);
    for (std::size_t j = 0; j < 8; ++j) {
      const auto [i, length] = items[g * 8 + j];
      if (length == 1) {
        out.push_back(data[i]);
        continue;
      }
      // A distance whose bytes agree for the whole length, comparing as the decoder copies.
      std::size_t distance = 1;
      for (; distance <= std::min<std::size_t>(shift.window, i); ++distance) {
        std::size_t agree = 0;
        while (agree < length && data[i + agree] == data[i + agree - distance]) ++agree;
        if (agree == length) break;
      }
      out[flag_at] = static_cast<std::uint8_t>(out[flag_at] | 0x80 >> j);
      out.push_back(static_cast<std::uint8_t>((distance - 1) << shift.s | (length - 2u)));
    }
  }
}

}  // namespace

EncodeStatus encode_crackers(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                             std::uint16_t load_location, CrackersModuleInfo* info) noexcept {
  CrackersModuleInfo result;
  // No module holds more than 131072 items of at most 17 bytes each.
  if (data.size() > MOST_ITEMS * 17) return EncodeStatus::input_too_long;
  const EncodeStatus status = append_or_report(out, [&] {
    // The data followed by the zero bytes it may need.
    std::vector<std::uint8_t> extended(data.begin(), data.end());
    extended.resize(data.size() + MOST_ZEROS, 0);
    const auto longest = longest_matches(extended);
    const std::size_t n = data.size();
    Parse current;
    Parse best;
    Ending best_end;
    std::size_t best_shift = 0;
    for (std::size_t w = 0; w < SHIFTS.size(); ++w) {
      parse(longest[w], extended.size(), current);
      const Ending ending = best_ending(current);
      // Fewest zeros first, then fewest items; a lower k on a tie.
      if (best_end.items == UNREACHED || ending.zeros < best_end.zeros ||
          (ending.zeros == best_end.zeros && ending.items < best_end.items)) {
        best_end = ending;
        best_shift = w;
        std::swap(best, current);
      }
    }
    if (static_cast<std::size_t>(best_end.items) > MOST_ITEMS) return EncodeStatus::input_too_long;
    write_module(extended, best, n + best_end.zeros, SHIFTS[best_shift], load_location, out);
    result.shift_selector = SHIFTS[best_shift].k;
    result.zeros_appended = best_end.zeros;
    result.items = static_cast<std::size_t>(best_end.items);
    return EncodeStatus::finished;
  });
  if (info != nullptr && status == EncodeStatus::finished) *info = result;
  return status;
}

EncodeStatus join_crackers_archive(std::span<const std::vector<std::uint8_t>> modules,
                                   std::vector<std::uint8_t>& out) noexcept {
  if (modules.empty() || modules.size() > 65536) return EncodeStatus::input_too_long;
  return append_or_report(out, [&] {
    const std::size_t count = modules.size() - 1;
    out.push_back(static_cast<std::uint8_t>(count >> 8));
    out.push_back(static_cast<std::uint8_t>(count));
    for (const auto& module : modules) out.insert(out.end(), module.begin(), module.end());
    return EncodeStatus::finished;
  });
}

}  // namespace genesis
