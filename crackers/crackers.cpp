#include "genesis/crackers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "genesis_core_internal.h"

// The fast loops shuffle bytes with SSSE3 on x86: compiled for it whatever the build's target (as
// functions of their own target), and chosen when the program runs on a processor that has it.
// Elsewhere, or with GENESIS_NO_SSSE3, the checked loop does it all.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(GENESIS_NO_SSSE3) && !defined(__EMSCRIPTEN__)
#define GENESIS_SHUFFLES 1
#include <tmmintrin.h>
#else
#define GENESIS_SHUFFLES 0
#endif

namespace genesis {
namespace {

struct CrackersModuleHeader {
  std::uint16_t load_location = 0;
  std::uint16_t unused = 0;
  std::uint16_t control = 0;

  int shift() const { return 4 - (control >> 14); }                   // s, 1 to 4
  std::int32_t flag_bytes() const { return (control & 0x3FFF) + 1; }  // F + 1
  std::int64_t length() const { return 6 + 9 * static_cast<std::int64_t>(flag_bytes()); }
  // The most a module can decode to: a first literal, then references of the longest length.
  std::int64_t largest_output() const {
    return 1 + ((1 << shift()) + 1) * (8 * static_cast<std::int64_t>(flag_bytes()) - 1);
  }
};

// Past the largest output, the fast loop writes at most 16 bytes beyond the item it decodes.
constexpr std::int64_t FAST_LOOP_SPARE = 32;

}  // namespace

CrackersArchiveHeader read_module_count(std::span<const std::uint8_t> image,
                                        std::int32_t start) noexcept {
  InputReader input(image, start);
  const unsigned word = input.take_be16();
  CrackersArchiveHeader header;
  if (input.ran_outside()) {
    header.inside = false;
    header.outside_position = static_cast<std::int32_t>(input.outside_position());
    return header;
  }
  header.module_count = static_cast<std::int32_t>(word) + 1;
  header.first_module = static_cast<std::int32_t>(input.position());
  return header;
}

namespace {

// The item loop for modules whose every reference is known to reach inside the output written so
// far: `stream` stands at a flag byte with `groups` groups to go, at least 16 bytes are output, and
// the area has 32 bytes to spare past the largest output. Item boundaries are fixed by the format,
// so the items are decoded without a branch on their kind.
#if GENESIS_SHUFFLES
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

// Calls item(flag bit, item byte) for every item of `groups` groups from `stream` (at a flag byte)
// on, in order, and gives where they end. A group's eight item bytes are loaded at once.
template <typename Item>
const std::uint8_t* for_each_item(const std::uint8_t* stream, std::int64_t groups, Item&& item) {
  for (; groups > 0; --groups) {
    const unsigned flags = stream[0];
    std::uint64_t items = load_le64(stream + 1);  // the first in the low byte
    stream += 9;
    for (int i = 7; i >= 0; --i) {
      item((flags >> i) & 1u, static_cast<unsigned>(items & 0xFF));
      items >>= 8;
    }
  }
  return stream;
}

// Shuffle masks for k = 0 (distance 1 to 16, length 2 to 17), with the last 16 output bytes in a
// register: `out[r]` picks the first 16 bytes reference r writes; `last[f][r]` the last 16 output
// bytes once item r of flag bit f is written (for a literal, f = 0, the old ones shifted down, its
// byte to be put in at the top).
struct RegisterMasks {
  alignas(16) std::uint8_t out[256][16];
  alignas(16) std::uint8_t last[2][256][16];
  constexpr RegisterMasks() : out{}, last{} {
    for (unsigned r = 0; r < 256; ++r) {
      const unsigned distance = (r >> 4) + 1;
      const unsigned length = (r & 15) + 2;
      for (unsigned i = 0; i < 16; ++i) {
        out[r][i] = static_cast<std::uint8_t>(16 - distance + i % distance);
        const unsigned from = i + length;  // byte i of the new last 16, in old-last-16 + new order
        last[1][r][i] =
            static_cast<std::uint8_t>(from < 16 ? from : 16 - distance + (from - 16) % distance);
        last[0][r][i] = static_cast<std::uint8_t>(i < 15 ? i + 1 : 0x80);
      }
    }
  }
};
constexpr RegisterMasks REGISTER_MASKS;

// For k = 1 to 3: row d (1 to 16) makes the bytes a copy of distance d writes from 16 bytes loaded
// d back; row 16 serves every longer distance too, as no byte repeats within 16.
struct PatternMasks {
  alignas(16) std::uint8_t repeat[17][16];
  constexpr PatternMasks() : repeat{} {
    for (unsigned distance = 1; distance <= 16; ++distance)
      for (unsigned i = 0; i < 16; ++i)
        repeat[distance][i] = static_cast<std::uint8_t>(i % distance);
  }
};
constexpr PatternMasks PATTERN_MASKS;

inline __m128i load16(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
inline void store16(void* at, __m128i value) { _mm_storeu_si128(static_cast<__m128i*>(at), value); }

// k = 0: every reference reads within the last 16 bytes, so they stay in a register and each item
// is two shuffles of it: what it writes, and the new last 16. Literal or reference is chosen by
// arithmetic on the flag bit (all ones or all zeros in `is_reference`), never by a branch: the two
// are mixed at random in real data.
const std::uint8_t* decode_groups_k0(const std::uint8_t* stream, std::int64_t groups,
                                     std::uint8_t*& out) {
  std::uint8_t* to = out;
  __m128i last = load16(to - 16);
  stream = for_each_item(stream, groups, [&](unsigned bit, unsigned r) {
    const unsigned is_reference = 0u - bit;
    const __m128i written = _mm_shuffle_epi8(last, load16(REGISTER_MASKS.out[r]));
    const __m128i literal =
        _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(r & ~is_reference)), 15);
    last = _mm_or_si128(_mm_shuffle_epi8(last, load16(REGISTER_MASKS.last[bit][r])), literal);
    const std::size_t length = 1 + (((r & 15u) + 1) & is_reference);
    // The first 16 bytes written, then the last 16 output bytes, which end with the 17th byte
    // of the longest reference (and with the literal).
    store16(to, written);
    store16(to + length - 16, last);
    to += length;
  });
  out = to;
  return stream;
}

// k = 1 to 3: distances reach past 16, so each reference loads its bytes from the output and
// shuffles them into its repeating pattern. Here literal or reference is a branch: without one, a
// literal would have to wait for the bytes just stored like a reference, and on real art, where
// these k are chosen, the branch is mostly foreseen.
const std::uint8_t* decode_groups_loaded(const std::uint8_t* stream, std::int64_t groups,
                                         std::uint8_t*& out, int shift) {
  std::uint8_t* to = out;
  const unsigned length_mask = (1u << shift) - 1;
  stream = for_each_item(stream, groups, [&](unsigned bit, unsigned r) {
    if (bit == 0) {
      *to++ = static_cast<std::uint8_t>(r);
      return;
    }
    const unsigned distance = (r >> shift) + 1;
    store16(to, _mm_shuffle_epi8(load16(to - distance),
                                 load16(PATTERN_MASKS.repeat[std::min(distance, 16u)])));
    to += (r & length_mask) + 2;
  });
  out = to;
  return stream;
}

const std::uint8_t* decode_groups(const std::uint8_t* stream, std::int64_t groups,
                                  std::uint8_t*& out, int shift) {
  return shift == 4 ? decode_groups_k0(stream, groups, out)
                    : decode_groups_loaded(stream, groups, out, shift);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Whether this processor has SSSE3, asked once.
bool fast_loop() {
  static const bool has_shuffles = __builtin_cpu_supports("ssse3") != 0;
  return has_shuffles;
}

#else

// Without byte shuffles the checked loop does it all: its one test per reference, whether it
// reaches before the output, is always foreseen once the output is long enough.
bool fast_loop() { return false; }
const std::uint8_t* decode_groups(const std::uint8_t* stream, std::int64_t, std::uint8_t*&, int) {
  return stream;
}

#endif

}  // namespace

CrackersResult decode_crackers(std::span<const std::uint8_t> image, std::int32_t start,
                               std::span<std::uint8_t> output) noexcept {
  CrackersResult result;
  result.start_position = start;
  InputReader input(image, start);
  const auto image_length = static_cast<std::int64_t>(image.size());
  CrackersModuleHeader header;
  header.load_location = input.take_be16();
  header.unused = input.take_be16();
  header.control = input.take_be16();
  result.load_location = header.load_location;
  // The header says how long the module is: all of it must be in the image.
  if (input.ran_outside() || start + header.length() > image_length) {
    result.status = Status::outside_input;
    result.error_position = input.ran_outside()
                                ? static_cast<std::int32_t>(input.outside_position())
                                : static_cast<std::int32_t>(image_length);
    return result;
  }
  if (static_cast<std::int64_t>(output.size()) < header.largest_output()) {
    result.status = Status::output_full;
    result.error_position = start;
    return result;
  }

  // From here every byte of the module is known to lie in the image, and every copy to fit. With
  // bytes to spare past the largest output, copies move 8 bytes at a time, and once the output is
  // longer than any reference reaches back (and than 16 bytes), whole groups go to the fast loop.
  const std::uint8_t* stream = image.data() + input.position();
  OutputWriter out(output);
  const std::int64_t spare = static_cast<std::int64_t>(output.size()) - header.largest_output();
  const int shift = header.shift();
  const unsigned length_mask = (1u << shift) - 1;
  const std::int32_t farthest = std::max(16, (255 >> shift) + 1);
  std::int64_t groups = header.flag_bytes();
  while (groups > 0) {
    if (spare >= FAST_LOOP_SPARE && out.count() >= farthest && fast_loop()) {
      std::uint8_t* const begin = output.data() + out.count();
      std::uint8_t* end = begin;
      stream = decode_groups(stream, groups, end, shift);
      out.skip_inside(static_cast<std::size_t>(end - begin));
      break;
    }
    const unsigned flags = *stream++;
    for (int i = 7; i >= 0; --i) {
      const unsigned reference = *stream++;
      if (((flags >> i) & 1u) == 0) {
        out.put_inside(static_cast<std::uint8_t>(reference));
        continue;
      }
      const std::size_t distance = (reference >> shift) + 1;
      const std::size_t length = (reference & length_mask) + 2;
      if (distance > static_cast<std::size_t>(out.count())) {
        result.status = Status::invalid_reference;
        result.error_position = static_cast<std::int32_t>(stream - image.data());
        return result;
      }
      if (spare >= static_cast<std::int64_t>(OutputWriter::SLACK)) {
        out.copy_back_inside(distance, length);
      } else {
        out.copy_back(distance, length);
      }
    }
    --groups;
  }
  result.decoded_length = out.count();
  result.end_position = static_cast<std::int32_t>(stream - image.data());
  return result;
}

}  // namespace genesis
