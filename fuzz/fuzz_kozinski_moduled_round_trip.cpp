// The moduled Kozinski encoder on any bytes (1 to 65535 of them), then the decoder: the bytes must
// come back, the archive must end at its last byte, and it must be the header plus each module's
// smallest stream padded to 16.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "genesis/kozinski.h"

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> output(KOZINSKI_MODULED_MOST);
  const std::span<const std::uint8_t> input(data, std::min<std::size_t>(size, 0xFFFF));
  std::vector<std::uint8_t> archive;
  const EncodeStatus status = encode_kozinski_moduled(input, archive);
  if (input.empty()) {
    if (status != EncodeStatus::input_too_long || !archive.empty()) __builtin_trap();
    return 0;
  }
  if (status != EncodeStatus::finished) __builtin_trap();
  const KozinskiModuledResult result = decode_kozinski_moduled(archive, 0, output);
  if (result.status != Status::finished) __builtin_trap();
  if (result.end_position != static_cast<std::int32_t>(archive.size())) __builtin_trap();
  if (static_cast<std::size_t>(result.decoded_length) != input.size()) __builtin_trap();
  if (!std::equal(input.begin(), input.end(), output.begin())) __builtin_trap();
  std::size_t expected = 2;
  for (std::size_t at = 0; at < input.size(); at += 0x1000) {
    std::vector<std::uint8_t> module;
    encode_kozinski(input.subspan(at, std::min<std::size_t>(0x1000, input.size() - at)), module);
    expected += (module.size() + 15) / 16 * 16;
  }
  if (archive.size() != expected) __builtin_trap();
  return 0;
}
