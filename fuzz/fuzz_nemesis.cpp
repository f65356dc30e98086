// The Nemesis dictionary build and tile decoder on any bytes, with and without force. The output
// area is exactly tile count x 32 bytes, so any write past it is caught. The reference tile
// decoder must agree on the status, every position and every byte.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "genesis/nemesis.h"
#include "reference/reference.h"

using namespace genesis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  for (const std::uint8_t force : std::initializer_list<std::uint8_t>{0, 1}) {
    NemesisDictionary dictionary;
    NemesisState state;
    state.dictionary = &dictionary;
    state.force = force;
    if (start_archive(state, image, 0) != Status::finished) return 0;
    const std::int32_t tiles = state.tiles_left;
    std::vector<std::uint8_t> output(static_cast<std::size_t>(tiles) * 32);
    state.output = output;
    if (build_dictionary(state) != Status::finished) continue;
    std::vector<std::uint8_t> second(output.size());
    NemesisState copy = state;
    copy.output = second;
    const Status decoded = decode_tiles(state);
    if (reference::decode_tiles(copy) != decoded || copy.read_pos != state.read_pos ||
        copy.write_pos != state.write_pos || copy.tiles_left != state.tiles_left ||
        (decoded == Status::outside_input && copy.outside_position != state.outside_position) ||
        !std::equal(output.begin(), output.begin() + state.write_pos, second.begin()))
      __builtin_trap();
    if (decoded == Status::finished && state.write_pos != tiles * 32) __builtin_trap();
    if (state.write_pos > tiles * 32) __builtin_trap();
  }
  return 0;
}
