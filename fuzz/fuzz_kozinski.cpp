// The Kozinski decoder on any bytes, into an output area the input chooses, from the start and
// from an offset the first image byte chooses; the reference decoder must agree.
#include <cstdint>
#include <vector>

#include "frame/areas.h"
#include "genesis/kozinski.h"
#include "output_area.h"
#include "reference/reference.h"

using genesis::frame::KOZINSKI_OUTPUT_SIZE;

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput input = split_fuzz_input(data, size, KOZINSKI_OUTPUT_SIZE);
  const std::span<const std::uint8_t> image = input.image;
  const std::span<std::uint8_t> output = output_area(input.area_size, KOZINSKI_OUTPUT_SIZE);
  const std::span<std::uint8_t> second = output_area(input.area_size, KOZINSKI_OUTPUT_SIZE, 1);
  const auto length = static_cast<std::int32_t>(image.size());
  for (const std::int32_t start :
       {0, length > 0 ? static_cast<std::int32_t>(image[0] % image.size()) : 0}) {
    const KozinskiResult result = decode_kozinski(image, start, output);
    trap_unless_same(result, reference::decode_kozinski(image, start, second), output, second);
    if (result.status == Status::finished && result.end_position > length) __builtin_trap();
    if (result.decoded_length < 0 ||
        static_cast<std::size_t>(result.decoded_length) > output.size())
      __builtin_trap();
  }
  return 0;
}
