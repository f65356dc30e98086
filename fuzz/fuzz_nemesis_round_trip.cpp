// The Nemesis encoder on any whole number of tiles (the input cut down to one), then the decoder:
// the tiles must come back, and the archive must end at its last byte.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "genesis/nemesis.h"

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> tiles(data, size / 32 * 32);
  std::vector<std::uint8_t> archive;
  if (encode_nemesis(tiles, archive) != EncodeStatus::finished) __builtin_trap();
  std::vector<std::uint8_t> output(tiles.size());
  const NemesisResult result = decode_nemesis(archive, 0, output);
  if (result.status != Status::finished) __builtin_trap();
  if (result.end_position != static_cast<std::int32_t>(archive.size())) __builtin_trap();
  if (!std::equal(tiles.begin(), tiles.end(), output.begin())) __builtin_trap();
  // The scan's tests: a table that opens with a marker byte and fills the prefixes from 0.
  if (!tiles.empty() && (archive[2] & 0xF0) != 0x80) __builtin_trap();
  return 0;
}
