// The decoders as they stood before their fast paths were rewritten, kept as plain references: the
// differential tests and the fuzz targets run both on the same streams and compare every status,
// position and byte.
#pragma once

#include "genesis/crackers.h"
#include "genesis/enigma.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"

namespace genesis::reference {

KozinskiResult decode_kozinski(std::span<const std::uint8_t> image, std::int32_t start,
                               std::span<std::uint8_t> output);
EnigmaResult decode_enigma(std::span<const std::uint8_t> image, std::int32_t offset,
                           std::span<std::uint8_t> output);
CrackersResult decode_crackers(std::span<const std::uint8_t> image, std::int32_t position,
                               std::span<std::uint8_t> output);
// Decodes the tiles of an archive whose dictionary is built, as genesis::decode_tiles does.
Status decode_tiles(NemesisState& state);

}  // namespace genesis::reference
