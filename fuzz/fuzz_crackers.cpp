// The Crackers module decoder walking an archive of any bytes, module after module, into an output
// area the input chooses; the reference decoder must agree on every module.
#include <cstdint>
#include <vector>

#include "frame/areas.h"
#include "genesis/crackers.h"
#include "output_area.h"
#include "reference/reference.h"

using genesis::frame::CRACKERS_OUTPUT_SIZE;

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput input = split_fuzz_input(data, size, CRACKERS_OUTPUT_SIZE);
  const std::span<const std::uint8_t> image = input.image;
  const std::span<std::uint8_t> output = output_area(input.area_size, CRACKERS_OUTPUT_SIZE);
  const std::span<std::uint8_t> second = output_area(input.area_size, CRACKERS_OUTPUT_SIZE, 1);
  const auto length = static_cast<std::int32_t>(image.size());
  // The header gives the module count and where the first module begins; a header outside the
  // image ends the run with nothing decoded.
  const CrackersArchiveHeader archive = read_module_count(image, 0);
  if (!archive.inside) return 0;
  std::int32_t position = archive.first_module;
  for (std::int32_t module = 0; module < archive.module_count; ++module) {
    const CrackersResult result = decode_crackers(image, position, output);
    // Both decoders get the same image and position but separate areas, so their outputs can be
    // compared byte for byte.
    trap_unless_same(result, reference::decode_crackers(image, position, second), output, second);
    if (result.status != Status::finished) break;
    // A finished module must end past where it began and within the image, so the walk always
    // moves forward.
    if (result.end_position <= position || result.end_position > length) __builtin_trap();
    // A finished module yields at least 8 bytes and no more than the area holds.
    if (result.decoded_length < 8 ||
        static_cast<std::size_t>(result.decoded_length) > output.size())
      __builtin_trap();
    position = result.end_position;
  }
  return 0;
}
