// The Nemesis encoder's choices, each of which can be turned off to measure what it saves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "genesis/nemesis.h"

namespace genesis {

struct NemesisChoices {
  bool try_xor_mode = true;     // off: plain mode only
  bool recut_runs = true;       // off: every run as long as it can be
  bool optimal_lengths = true;  // off: fixed lengths by rank (4, 6, 7, 8 bits)
  bool escapes = true;          // off: every pair used gets a code
  bool alternate = true;        // off: one round of coding and cutting
  bool search_lengths = true;   // off: the lengths the alternation ends with
  bool second_start = true;     // off: the search starts from the alternation's lengths alone
};

// encode_nemesis with the given choices.
EncodeStatus encode_nemesis_with(std::span<const std::uint8_t> tiles, const NemesisChoices& choices,
                                 std::vector<std::uint8_t>& out);

}  // namespace genesis
