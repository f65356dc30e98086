// The Enigma decoder on any bytes, into an output area the input chooses; the reference decoder
// must agree.
#include <cstdint>
#include <vector>

#include "frame/areas.h"
#include "genesis/enigma.h"
#include "output_area.h"
#include "reference/reference.h"

using genesis::frame::ENIGMA_OUTPUT_SIZE;

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput input = split_fuzz_input(data, size, ENIGMA_OUTPUT_SIZE);
  const std::span<const std::uint8_t> image = input.image;
  const std::span<std::uint8_t> output = output_area(input.area_size, ENIGMA_OUTPUT_SIZE);
  const auto length = static_cast<std::int32_t>(image.size());
  const std::span<std::uint8_t> second = output_area(input.area_size, ENIGMA_OUTPUT_SIZE, 1);
  const EnigmaResult result = decode_enigma(image, 0, output);
  trap_unless_same(result, reference::decode_enigma(image, 0, second), output, second);
  // The window looks at most two bytes past the end code.
  if (result.status == Status::finished && result.end_position > length + 2) __builtin_trap();
  if (result.decoded_length < 0 ||
      static_cast<std::size_t>(result.decoded_length) > output.size() ||
      result.decoded_length % 2 != 0)
    __builtin_trap();
  return 0;
}
