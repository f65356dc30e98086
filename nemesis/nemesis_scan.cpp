// The scan of an image for Nemesis archives: byte tests on four offsets at once, then a trial of
// each candidate (dictionary, order, tiles).
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "genesis/nemesis.h"
#include "genesis_core_internal.h"

namespace genesis {

Status check_dictionary_order(const NemesisDictionary& dictionary) noexcept {
  std::size_t first_empty = 0;
  while (first_empty < dictionary.size() && dictionary[first_empty] != EMPTY_ENTRY) ++first_empty;
  for (std::size_t k = first_empty + 1; k < 128; ++k) {
    if (dictionary[k] != EMPTY_ENTRY) return Status::dictionary_out_of_order;
  }
  return Status::finished;
}

bool try_nemesis_archive(NemesisState& state, std::span<const std::uint8_t> image,
                         std::int32_t start) noexcept {
  // Five byte reads decide most offsets; bytes past the end read as zero, which fails the tests.
  const InputReader bytes(image, start);
  const unsigned b0 = bytes.look(start);
  const unsigned b1 = bytes.look(static_cast<std::int64_t>(start) + 1);
  const unsigned b2 = bytes.look(static_cast<std::int64_t>(start) + 2);
  if ((b0 & 0x78) != 0) return false;
  const std::int32_t tiles = static_cast<std::int32_t>((b0 & 0x7F) << 8 | b1);
  if (tiles == 0 || tiles > NEMESIS_SCAN_MAX_TILES) return false;
  if ((b2 & 0xF0) != 0x80) return false;
  // The first entry after that marker byte: a length byte of a run of 1 to 8 and a packet size of 1
  // to 8, and a code that fits in it (what building the dictionary would test first).
  const unsigned b3 = bytes.look(static_cast<std::int64_t>(start) + 3);
  const unsigned b4 = bytes.look(static_cast<std::int64_t>(start) + 4);
  const unsigned packet_size = b3 & 0x0F;
  if ((b3 & 0x80) != 0 || packet_size == 0 || packet_size > 8 || (b4 >> packet_size) != 0)
    return false;

  if (start_archive(state, image, start) != Status::finished) return false;
  if (build_dictionary(state) != Status::finished) return false;
  if (check_dictionary_order(*state.dictionary) != Status::finished) return false;
  return decode_tiles(state) == Status::finished;
}

bool find_nemesis_archives(std::span<const std::uint8_t> image,
                           std::vector<std::int32_t>& found) noexcept {
  const std::size_t before = found.size();
  try {
    NemesisDictionary dictionary;
    std::vector<std::uint8_t> output(static_cast<std::size_t>(NEMESIS_SCAN_MAX_TILES) * 32);
    NemesisState state;
    state.dictionary = &dictionary;
    state.output = output;
    auto try_at = [&](std::size_t offset) {
      if (try_nemesis_archive(state, image, static_cast<std::int32_t>(offset))) {
        found.push_back(static_cast<std::int32_t>(offset));
      }
    };
    // Four even offsets at a time: the first byte's bits 3-6 clear and the third byte's top half
    // 0x8 (the header's tile count and the first marker byte), tested on eight bytes at once; only
    // the offsets that pass are tried (the test for zero bytes may let through one above a byte
    // that passes, never fewer).
    std::size_t offset = 0;
    for (; offset + 10 <= image.size(); offset += 8) {
      const std::uint64_t first = load_le64(image.data() + offset);
      const std::uint64_t third = load_le64(image.data() + offset + 2);
      const std::uint64_t wrong = (first & 0x7878787878787878ull) |
                                  ((third & 0xF0F0F0F0F0F0F0F0ull) ^ 0x8080808080808080ull);
      // A byte of `wrong` that is zero passes; the even ones are the offsets.
      const std::uint64_t zero = (wrong - 0x0101010101010101ull) & ~wrong & 0x0080008000800080ull;
      for (std::uint64_t passed = zero; passed != 0; passed &= passed - 1)
        try_at(offset + static_cast<std::size_t>(std::countr_zero(passed)) / 8);
    }
    for (; offset < image.size(); offset += 2) try_at(offset);
  } catch (const std::bad_alloc&) {
    found.resize(before);
    return false;
  }
  return true;
}

}  // namespace genesis
