// The Crackers module encoder on any bytes, then the decoder: the bytes must come back, followed
// by the zero bytes the encoder names, and the module must end at its last byte.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/areas.h"
#include "genesis/crackers.h"

using genesis::frame::CRACKERS_OUTPUT_SIZE;

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> output(CRACKERS_OUTPUT_SIZE);
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::uint8_t> module;
  const auto load_location = static_cast<std::uint16_t>(size * 32);
  CrackersModuleInfo encoded;
  const EncodeStatus status = encode_crackers(input, module, load_location, &encoded);
  if (status != EncodeStatus::finished) __builtin_trap();
  if (encoded.zeros_appended > 8 || encoded.items % 8 != 0 || encoded.items < 8) __builtin_trap();
  const CrackersResult result = decode_crackers(module, 0, output);
  if (result.status != Status::finished) __builtin_trap();
  if (result.end_position != static_cast<std::int32_t>(module.size())) __builtin_trap();
  if (result.load_location != load_location) __builtin_trap();
  if (static_cast<std::size_t>(result.decoded_length) != size + encoded.zeros_appended)
    __builtin_trap();
  if (!std::equal(input.begin(), input.end(), output.begin())) __builtin_trap();
  if (!std::all_of(output.begin() + static_cast<long>(size), output.begin() + result.decoded_length,
                   [](std::uint8_t byte) { return byte == 0; })) {
    __builtin_trap();
  }
  return 0;
}
