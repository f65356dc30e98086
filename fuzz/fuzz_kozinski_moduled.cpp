// The moduled Kozinski decoder on any bytes, into an output area the input chooses (up to the
// form's 65535 bytes, or that full size), from the start and from an offset the first image byte
// chooses. A decoded archive is checked module by module against the reference decoder, and its
// positions against the form.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "genesis/kozinski.h"
#include "output_area.h"
#include "reference/reference.h"

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput input = split_fuzz_input(data, size, KOZINSKI_MODULED_MOST);
  const std::span<const std::uint8_t> image = input.image;
  const std::span<std::uint8_t> output = output_area(input.area_size, KOZINSKI_MODULED_MOST);
  static std::vector<std::uint8_t> module(KOZINSKI_MODULE_SIZE);
  const auto length = static_cast<std::int32_t>(image.size());
  for (const std::int32_t start :
       {0, length > 0 ? static_cast<std::int32_t>(image[0] % image.size()) : 0}) {
    const KozinskiModuledResult result = decode_kozinski_moduled(image, start, output);
    if (result.decoded_length < 0 ||
        static_cast<std::size_t>(result.decoded_length) > output.size())
      __builtin_trap();
    if (result.status != Status::finished) continue;
    const int total =
        image[static_cast<std::size_t>(start)] << 8 | image[static_cast<std::size_t>(start) + 1];
    if (result.decoded_length != total) __builtin_trap();
    std::int32_t position = start + 2;
    for (std::int32_t m = 0; m < result.modules; ++m) {
      const KozinskiResult one = reference::decode_kozinski(image, position, module);
      const auto share = std::min<std::int32_t>(0x1000, total - m * 0x1000);
      if (one.status != Status::finished || one.decoded_length != share) __builtin_trap();
      if (!std::equal(module.begin(), module.begin() + share, output.begin() + m * 0x1000))
        __builtin_trap();
      position += (one.end_position - position + 15) / 16 * 16;
    }
    if (position != result.end_position) __builtin_trap();
  }
  return 0;
}
