// The Kozinski encoder on any bytes, then the decoder: the bytes must come back, the stream must
// end at its last byte, and for a short input it must be as short as the plain search finds.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/areas.h"
#include "genesis/kozinski.h"
#include "support/kozinski_reference.h"

using genesis::frame::KOZINSKI_OUTPUT_SIZE;

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> output(KOZINSKI_OUTPUT_SIZE);
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::uint8_t> stream;
  if (encode_kozinski(input, stream) != EncodeStatus::finished) __builtin_trap();
  const KozinskiResult result = decode_kozinski(stream, 0, output);
  if (result.status != Status::finished) __builtin_trap();
  if (result.end_position != static_cast<std::int32_t>(stream.size())) __builtin_trap();
  if (static_cast<std::size_t>(result.decoded_length) != size) __builtin_trap();
  if (!std::equal(input.begin(), input.end(), output.begin())) __builtin_trap();
  if (size <= 64 && stream.size() != kozinski_least_size(input)) __builtin_trap();
  return 0;
}
