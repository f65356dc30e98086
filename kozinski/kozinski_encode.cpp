// The Kozinski encoder: the shortest stream the format allows, found by an exact optimal parse.
//
// Sizes. A packet costs descriptor bits and data bytes: literal 1 bit and 1 byte; short copy (2-5
// bytes from 1-256 back) 4 and 1; long copy (3-9 bytes from 1-8192 back) 2 and 2; long copy with a
// count byte (3-256 bytes) 2 and 3; the end packet 2 and 3. Descriptor bits fill 16-bit fields,
// and taking a field's 16th bit reads the next field at once, so D bits take floor(D / 16) + 1
// fields: the stream is (data bytes) + 2 * (floor(D / 16) + 1) bytes. What a packet adds therefore
// depends only on the bits already used of the current field, r = D mod 16: its data bytes, plus
// one field (2 bytes) when r + its bits reaches 16.
//
// The parse. A dynamic programme over (position, r) finds, for every position and every r, the
// least bytes of a stream that has encoded the data up to there. Every packet kind and every
// length the data allows is tried, so the result is exact. Ties go to fewer packets, so that among
// streams of one size the parse keeps one with fewer and longer copies, which decodes faster. Two
// facts keep it fast:
//   - From one position, a state can only beat another by its bits: with no more bytes, fewer
//     used bits never does worse; and since two states' bits differ by less than one field, a
//     state 2 bytes or more dearer than the cheapest at its position can at best tie with it. So
//     only the cheapest state and one a byte dearer with fewer bits go on: at most 2 of the 16.
//   - Long copies with a count byte cost the same for every length from 10 to the longest match.
//     Such a copy from position i reaches every position from i + 10 to i + M(i), and the far end
//     i + M(i) never falls as i rises (a match of M bytes at i - 1 leaves one of M - 1 at i). So
//     the offers reaching a position form a sliding window with both ends rising, and a queue
//     that keeps them in order of cost gives the cheapest in constant time.
//
// Matches. For every position the parse needs, for each length, whether a copy of that length
// exists within 256 and within 8192 bytes back; as every prefix of a match is a match, the longest
// within each limit (up to 5 and up to 256 bytes) says it all. Both are found exactly: within 256
// back through a chain of the positions with the same first two bytes, within 8192 back through a
// binary search tree of suffixes (see LongMatchFinder).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "append_guard.h"
#include "genesis/kozinski.h"
#include "genesis_core_internal.h"
#include "sliding_minimum.h"

namespace genesis {
namespace {

constexpr std::size_t SHORT_WINDOW = 256;
constexpr std::size_t LONG_WINDOW = 8192;
constexpr std::size_t SHORT_LONGEST = 5;
constexpr std::size_t LONG_LONGEST = 256;
constexpr std::size_t LONG_SHORTEST = 3;
constexpr std::size_t COUNT_BYTE_SHORTEST = 10;  // below, the count field does it in fewer bytes

// The longest matches at each position: within 256 back, up to 5 bytes; within 8192, up to 256.
struct Matches {
  std::vector<std::uint8_t> short_length;  // 0, or 2 to 5
  std::vector<std::uint16_t> short_distance;
  std::vector<std::uint16_t> long_length;  // 0, or 3 to 256
  std::vector<std::uint16_t> long_distance;
};

constexpr std::int32_t NONE = -1;

// How many bytes from `from` and from `at` agree, knowing the first `known` do, up to `limit`
// (from + limit and at + limit lie within the data). Eight bytes at a time while they can.
std::size_t matching_length(std::span<const std::uint8_t> data, std::size_t from, std::size_t at,
                            std::size_t known, std::size_t limit) {
  std::size_t length = known;
  while (length + 8 <= limit) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, data.data() + from + length, 8);
    std::memcpy(&b, data.data() + at + length, 8);
    const std::uint64_t differ = a ^ b;
    if (differ != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return length + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
      } else {
        return length + static_cast<std::size_t>(std::countl_zero(differ)) / 8;
      }
    }
    length += 8;
  }
  while (length < limit && data[from + length] == data[at + length]) ++length;
  return length;
}

// Finds the longest match within 8192 bytes back, up to 256 bytes, exactly. The positions of the
// window whose first three bytes hash alike are kept in a binary search tree ordered by their
// suffixes (as far as 256 bytes). Each new position becomes the root: the search for it walks
// down the old tree, whose nodes on the way are split into those smaller and those larger than the
// new suffix and hung under it, so every node is younger than the nodes below it. The longest match
// lies on that path, and the walk stops at the first node out of the window (all below it are
// older still). A node equal to the new suffix for all 256 bytes is replaced by it: the nearer of
// two such positions serves every later search as well.
class LongMatchFinder {
 public:
  explicit LongMatchFinder(std::span<const std::uint8_t> data)
      : data_(data), head_(1u << HASH_BITS, NONE), smaller_(TREE), larger_(TREE) {}

  // Inserts position `at` (positions go in order) and gives its longest match: length (0 when
  // under 3 bytes) and distance.
  std::pair<std::size_t, std::size_t> insert(std::size_t at) {
    const std::size_t limit = std::min(LONG_LONGEST, data_.size() - at);
    const std::uint32_t first3 = static_cast<std::uint32_t>(data_[at]) << 16 |
                                 static_cast<std::uint32_t>(data_[at + 1]) << 8 | data_[at + 2];
    const std::uint32_t key = (first3 * 2654435761u) >> (32 - HASH_BITS);
    std::int32_t candidate = head_[key];
    head_[key] = static_cast<std::int32_t>(at);
    std::int32_t* smaller_slot = &smaller_[at & TREE_MASK];
    std::int32_t* larger_slot = &larger_[at & TREE_MASK];
    std::size_t smaller_length = 0;  // how far the nodes hung as smaller agree with the new suffix
    std::size_t larger_length = 0;
    std::size_t best = LONG_SHORTEST - 1;
    std::size_t distance = 0;
    for (;;) {
      if (candidate == NONE || at - static_cast<std::size_t>(candidate) > LONG_WINDOW) {
        *smaller_slot = NONE;
        *larger_slot = NONE;
        break;
      }
      const auto from = static_cast<std::size_t>(candidate);
      const std::size_t length =
          matching_length(data_, from, at, std::min(smaller_length, larger_length), limit);
      if (length > best) {
        best = length;
        distance = at - from;
      }
      const std::size_t slot = from & TREE_MASK;
      if (length == limit) {
        *smaller_slot = smaller_[slot];
        *larger_slot = larger_[slot];
        break;
      }
      if (data_[from + length] < data_[at + length]) {
        *smaller_slot = candidate;
        smaller_slot = &larger_[slot];
        candidate = larger_[slot];
        smaller_length = length;
      } else {
        *larger_slot = candidate;
        larger_slot = &smaller_[slot];
        candidate = smaller_[slot];
        larger_length = length;
      }
    }
    return {best >= LONG_SHORTEST ? best : 0, distance};
  }

 private:
  static constexpr unsigned HASH_BITS = 16;
  static constexpr std::size_t TREE = 2 * LONG_WINDOW;  // nodes of the window, by position
  static constexpr std::size_t TREE_MASK = TREE - 1;
  std::span<const std::uint8_t> data_;
  std::vector<std::int32_t> head_;
  std::vector<std::int32_t> smaller_;
  std::vector<std::int32_t> larger_;
};

// The matches and what finds them, allocated before any search is made.
struct MatchSearch {
  explicit MatchSearch(std::span<const std::uint8_t> data)
      : head2(1u << 16, NONE), previous2(data.size(), NONE), long_matches(data) {
    const std::size_t n = data.size();
    matches.short_length.assign(n, 0);
    matches.short_distance.assign(n, 0);
    matches.long_length.assign(n, 0);
    matches.long_distance.assign(n, 0);
  }
  Matches matches;
  std::vector<std::int32_t> head2;  // the chains of positions by their first two bytes
  std::vector<std::int32_t> previous2;
  LongMatchFinder long_matches;
};

void find_matches(std::span<const std::uint8_t> data, MatchSearch& search) {
  const std::size_t n = data.size();
  Matches& m = search.matches;
  std::vector<std::int32_t>& head2 = search.head2;
  std::vector<std::int32_t>& previous2 = search.previous2;
  LongMatchFinder& long_matches = search.long_matches;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t long_length = 0;
    std::size_t long_distance = 0;
    if (i + LONG_SHORTEST <= n) {
      std::tie(long_length, long_distance) = long_matches.insert(i);
      m.long_length[i] = static_cast<std::uint16_t>(long_length);
      m.long_distance[i] = static_cast<std::uint16_t>(long_distance);
    }
    if (i + 2 > n) continue;
    // Within 256 back, up to 5 bytes. The long match gives it when it is near and long enough;
    // otherwise the chain of positions with the same first two bytes is searched, a candidate
    // being compared only if it agrees with the data at the length it must pass.
    const std::size_t longest = std::min(SHORT_LONGEST, n - i);
    const unsigned key = static_cast<unsigned>(data[i]) << 8 | data[i + 1];
    if (long_length >= longest && long_distance <= SHORT_WINDOW) {
      m.short_length[i] = static_cast<std::uint8_t>(longest);
      m.short_distance[i] = static_cast<std::uint16_t>(long_distance);
    } else {
      std::size_t best = 1;
      for (std::int32_t c = head2[key];
           c != NONE && i - static_cast<std::size_t>(c) <= SHORT_WINDOW;
           c = previous2[static_cast<std::size_t>(c)]) {
        const auto from = static_cast<std::size_t>(c);
        if (data[from + best] != data[i + best]) continue;
        std::size_t k = 0;
        while (k < longest && data[from + k] == data[i + k]) ++k;
        if (k > best) {
          best = k;
          m.short_length[i] = static_cast<std::uint8_t>(k);
          m.short_distance[i] = static_cast<std::uint16_t>(i - from);
          if (k == longest) break;
        }
      }
    }
    previous2[i] = head2[key];
    head2[key] = static_cast<std::int32_t>(i);
  }
}

// A cost: data bytes and fields in the high half, packets in the low half, so that one integer
// comparison orders by bytes, then packets.
using Cost = std::uint64_t;
constexpr Cost INFINITE = std::numeric_limits<Cost>::max();
constexpr Cost bytes_cost(std::uint64_t bytes) { return bytes << 32; }
constexpr std::uint64_t bytes_of(Cost cost) { return cost >> 32; }

enum Packet : std::uint16_t { LITERAL = 0, SHORT_COPY = 1, LONG_COPY = 2, COUNT_BYTE_COPY = 3 };

// What a packet of `bits` descriptor bits and `data_bytes` data bytes adds from state r: its bytes
// and a new field when the bits reach the 16th, and one packet.
constexpr Cost packet_cost(unsigned r, unsigned bits, unsigned data_bytes) {
  return bytes_cost(data_bytes + ((r + bits) >= 16 ? 2 : 0)) + 1;
}

// How a state was reached: the packet, its length and the state it came from.
constexpr std::uint16_t step_of(Packet packet, std::size_t length, unsigned from_r) {
  return static_cast<std::uint16_t>(packet | (length - 1) << 2 | from_r << 10);
}

// An offer of a count-byte copy: from position `source` in state `source_r`, reaching every
// position up to `end` at `cost`.
struct Offer {
  Cost cost;
  std::int32_t source;
  std::int32_t end;
  std::uint8_t source_r;
};

// Count-byte copies live at most 256 positions.
using OfferQueue = SlidingMinimum<Offer, 512>;

// Writes packets as the decoder reads them: a descriptor field is reserved in the stream when the
// stream starts and the moment the previous one's 16th bit is written, so data bytes that follow
// land after it.
class StreamWriter {
 public:
  explicit StreamWriter(std::vector<std::uint8_t>& out) : out_(out) { open_field(); }
  void bit(unsigned value) {
    if (value != 0) out_[field_ + bits_ / 8] |= static_cast<std::uint8_t>(1u << (bits_ % 8));
    if (++bits_ == 16) open_field();
  }
  void byte(std::uint8_t value) { out_.push_back(value); }
  void literal(std::uint8_t value) {
    bit(1);
    byte(value);
  }
  void short_copy(std::size_t length, std::size_t distance) {
    const std::size_t n = length - 2;
    bit(0);
    bit(0);
    bit(static_cast<unsigned>(n >> 1));
    bit(static_cast<unsigned>(n & 1));
    byte(static_cast<std::uint8_t>(256 - distance));
  }
  // A long copy: count field k from 1 to 7, or 0 followed by a count byte.
  void long_copy(std::size_t distance, unsigned count_field, int count_byte) {
    const std::size_t v = LONG_WINDOW - distance;  // 13 bits
    bit(0);
    bit(1);
    byte(static_cast<std::uint8_t>(v & 0xFF));
    byte(static_cast<std::uint8_t>((v >> 8) << 3 | count_field));
    if (count_byte >= 0) byte(static_cast<std::uint8_t>(count_byte));
  }
  // The end packet: a long copy from 1 back with count field 0 and count byte 0.
  void end() { long_copy(1, 0, 0); }

 private:
  void open_field() {
    field_ = out_.size();
    out_.push_back(0);
    out_.push_back(0);
    bits_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::size_t field_ = 0;
  unsigned bits_ = 0;
};

// The packets of the parse, walked back from the end along `step` (from the state `last_r` the
// end packet is written from), then written in order. `packets` and `positions` have room for
// them all.
void write_parse(std::span<const std::uint8_t> data, const Matches& matches,
                 const std::uint16_t* step, unsigned last_r, std::vector<std::uint16_t>& packets,
                 std::vector<std::uint32_t>& positions, std::vector<std::uint8_t>& out) {
  const std::size_t n = data.size();
  for (std::size_t i = n, r = last_r; i > 0;) {
    const std::uint16_t how = step[i * 16 + r];
    const std::size_t length = ((how >> 2) & 0xFF) + 1;
    i -= length;
    r = how >> 10;
    packets.push_back(how);
    positions.push_back(static_cast<std::uint32_t>(i));
  }
  StreamWriter writer(out);
  for (std::size_t k = packets.size(); k-- > 0;) {
    const std::size_t i = positions[k];
    const std::size_t length = ((packets[k] >> 2) & 0xFF) + 1;
    switch (static_cast<Packet>(packets[k] & 3)) {
      case LITERAL:
        writer.literal(data[i]);
        break;
      case SHORT_COPY:
        writer.short_copy(length, matches.short_distance[i]);
        break;
      case LONG_COPY:
        writer.long_copy(matches.long_distance[i], static_cast<unsigned>(length - 2), -1);
        break;
      case COUNT_BYTE_COPY:
        writer.long_copy(matches.long_distance[i], 0, static_cast<int>(length - 1));
        break;
    }
  }
  writer.end();
}

void encode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  const std::size_t n = data.size();
  // Everything is allocated before any work is done, so that memory that can't be had stops the
  // encoder at once.
  MatchSearch search(data);
  const Matches& matches = search.matches;

  // Costs of positions still ahead, in a ring: a packet reaches at most 256 positions on.
  constexpr std::size_t RING = 512;
  std::vector<std::array<Cost, 16>> cost(RING);
  for (auto& states : cost) states.fill(INFINITE);
  // For every position and state, how it was reached (written before it is read, so left
  // uninitialised: the pages of a large input are touched only as the parse reaches them).
  const std::unique_ptr<std::uint16_t[]> step(new std::uint16_t[(n + 1) * 16]);
  std::vector<std::uint16_t> packets;  // the parse, walked back from the end
  std::vector<std::uint32_t> positions;
  packets.reserve(n + 1);
  positions.reserve(n + 1);
  // Count-byte offers made at a position, waiting the 10 positions until they reach any.
  // (On the heap, like every table here: 200 KB of queues would be too much for a caller's stack,
  // and a stack that can't grow fails without a word.)
  const auto pending = std::make_unique<std::array<std::array<Offer, 16>, 16>>();
  const auto queues = std::make_unique<std::array<OfferQueue, 16>>();

  // Which states of each position in the ring have been reached, which offers wait at each of the
  // 16 positions before they reach any, which queues hold offers: as masks, so that the loops go
  // over the few states that live.
  std::vector<std::uint16_t> reached(RING, 0);
  std::array<std::uint16_t, 16> pending_states{};
  std::uint32_t queued_states = 0;
  auto each = [](std::uint32_t mask, auto&& visit) {
    for (; mask != 0; mask &= mask - 1) visit(static_cast<unsigned>(std::countr_zero(mask)));
  };

  auto relax = [&](std::size_t to, unsigned to_r, Cost c, std::uint16_t how) {
    Cost& held = cost[to % RING][to_r];
    if (c < held) {
      held = c;
      reached[to % RING] = static_cast<std::uint16_t>(reached[to % RING] | 1u << to_r);
      step[to * 16 + to_r] = how;
    }
  };

  // The stream is at most all literals: the data, a field per 16 of them, the end packet.
  out.reserve(out.size() + n + 2 * (n / 16) + 7);

  find_matches(data, search);
  cost[0][0] = bytes_cost(2);  // the first descriptor field
  reached[0] = 1;
  for (std::size_t i = 0;; ++i) {
    std::array<Cost, 16>& here = cost[i % RING];
    // Count-byte copies that reach this position.
    if (i >= COUNT_BYTE_SHORTEST) {
      std::uint16_t& waiting = pending_states[(i - COUNT_BYTE_SHORTEST) % 16];
      each(waiting, [&](unsigned r) {
        (*queues)[(r + 2) % 16].add((*pending)[(i - COUNT_BYTE_SHORTEST) % 16][r]);
        queued_states |= 1u << ((r + 2) % 16);
      });
      waiting = 0;
    }
    each(queued_states, [&](unsigned r) {
      if (const Offer* offer = (*queues)[r].cheapest(static_cast<std::int32_t>(i))) {
        relax(
            i, r, offer->cost,
            step_of(COUNT_BYTE_COPY, i - static_cast<std::size_t>(offer->source), offer->source_r));
      } else {
        queued_states &= ~(1u << r);
      }
    });
    if (i == n) break;

    // The states worth going on from: none 2 bytes or more dearer than the cheapest, none with
    // more bits used and no fewer bytes than another (see the top of the file).
    const std::uint16_t live = reached[i % RING];
    reached[i % RING] = 0;
    Cost cheapest = INFINITE;
    each(live, [&](unsigned r) { cheapest = std::min(cheapest, here[r]); });
    const std::size_t short_length = matches.short_length[i];
    const std::size_t long_length = matches.long_length[i];
    std::uint64_t fewest_bytes_so_far = bytes_of(INFINITE);
    each(live, [&](unsigned r) {
      const Cost c = here[r];
      here[r] = INFINITE;
      if (bytes_of(c) > bytes_of(cheapest) + 1 || bytes_of(c) >= fewest_bytes_so_far) return;
      fewest_bytes_so_far = bytes_of(c);
      relax(i + 1, (r + 1) % 16, c + packet_cost(r, 1, 1), step_of(LITERAL, 1, r));
      for (std::size_t length = 2; length <= short_length; ++length) {
        relax(i + length, (r + 4) % 16, c + packet_cost(r, 4, 1), step_of(SHORT_COPY, length, r));
      }
      const std::size_t count_field_longest = std::min<std::size_t>(long_length, 9);
      for (std::size_t length = LONG_SHORTEST; length <= count_field_longest; ++length) {
        relax(i + length, (r + 2) % 16, c + packet_cost(r, 2, 2), step_of(LONG_COPY, length, r));
      }
      if (long_length >= COUNT_BYTE_SHORTEST) {
        (*pending)[i % 16][r] =
            Offer{c + packet_cost(r, 2, 3), static_cast<std::int32_t>(i),
                  static_cast<std::int32_t>(i + long_length), static_cast<std::uint8_t>(r)};
        pending_states[i % 16] = static_cast<std::uint16_t>(pending_states[i % 16] | 1u << r);
      }
    });
  }

  // The end packet, from the state that makes the whole stream smallest.
  unsigned last_r = 0;
  Cost total = INFINITE;
  for (unsigned r = 0; r < 16; ++r) {
    const Cost c = cost[n % RING][r];
    if (c == INFINITE) continue;
    if (c + packet_cost(r, 2, 3) < total) {
      total = c + packet_cost(r, 2, 3);
      last_r = r;
    }
  }

  write_parse(data, matches, step.get(), last_r, packets, positions, out);
}

}  // namespace

EncodeStatus encode_kozinski(std::span<const std::uint8_t> data,
                             std::vector<std::uint8_t>& out) noexcept {
  if (data.size() > KOZINSKI_ENCODE_MOST) return EncodeStatus::input_too_long;
  return append_or_report(out, [&] {
    encode(data, out);
    return EncodeStatus::finished;
  });
}

}  // namespace genesis
