// The Enigma search encoder on any words, then the decoder: the words must come back, and the
// stream must be no larger than the greedy one.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/areas.h"
#include "genesis/enigma.h"

using genesis::frame::ENIGMA_OUTPUT_SIZE;

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> output(ENIGMA_OUTPUT_SIZE);
  const std::span<const std::uint8_t> words(data,
                                            std::min<std::size_t>(size & ~std::size_t{1}, 1 << 16));
  std::vector<std::uint8_t> smallest;
  std::vector<std::uint8_t> greedy;
  if (encode_enigma(words, smallest) != EncodeStatus::finished) __builtin_trap();
  if (encode_enigma_greedy(words, greedy) != EncodeStatus::finished) __builtin_trap();
  if (smallest.size() > greedy.size()) __builtin_trap();
  const EnigmaResult result = decode_enigma(smallest, 0, output);
  if (result.status != Status::finished) __builtin_trap();
  if (static_cast<std::size_t>(result.decoded_length) != words.size()) __builtin_trap();
  if (!std::equal(words.begin(), words.end(), output.begin())) __builtin_trap();
  return 0;
}
