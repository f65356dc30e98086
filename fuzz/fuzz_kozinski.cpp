// The Kozinski decoder on any bytes, from the start and from an offset the first byte chooses.
#include <cstdint>
#include <vector>

#include "genesis/kozinski.h"

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> output(KOZINSKI_OUTPUT_SIZE);
  const std::span<const std::uint8_t> image(data, size);
  const auto length = static_cast<std::int32_t>(size);
  for (const std::int32_t start : {0, size > 0 ? static_cast<std::int32_t>(data[0] % size) : 0}) {
    const KozinskiResult result = decode_kozinski(image, start, output);
    if (result.status == KozinskiStatus::finished && result.end_position > length) __builtin_trap();
    if (result.decoded_length < 0 || result.decoded_length > KOZINSKI_OUTPUT_SIZE) __builtin_trap();
  }
  return 0;
}
