// The Enigma encoder on any words, then the decoder: the words must come back, and the stream must
// end one byte past its own length.
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/areas.h"
#include "genesis/enigma.h"

using genesis::frame::ENIGMA_OUTPUT_SIZE;

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> output(ENIGMA_OUTPUT_SIZE);
  const std::span<const std::uint8_t> words(data, size & ~std::size_t{1});
  if (words.size() > static_cast<std::size_t>(ENIGMA_OUTPUT_SIZE)) return 0;
  std::vector<std::uint8_t> stream;
  if (encode_enigma_greedy(words, stream) != EncodeStatus::finished) __builtin_trap();
  const EnigmaResult result = decode_enigma(stream, 0, output);
  if (result.status != Status::finished) __builtin_trap();
  if (result.end_position != static_cast<std::int32_t>(stream.size()) + 1) __builtin_trap();
  if (static_cast<std::size_t>(result.decoded_length) != words.size()) __builtin_trap();
  if (!words.empty() && std::memcmp(output.data(), words.data(), words.size()) != 0)
    __builtin_trap();
  return 0;
}
