// The output areas the programs give the decoders: the most a program decodes from one stream.
// Program policy, not a limit of the formats: a caller of the library sizes its own span.
#pragma once

#include <cstdint>

namespace genesis::frame {

inline constexpr std::int32_t KOZINSKI_OUTPUT_SIZE = 0x100000;  // TAMBRIX, and what KOZPACK accepts
inline constexpr std::int32_t ENIGMA_OUTPUT_SIZE = 0x100000;    // QUIRNOL, and what ENIPACK accepts
inline constexpr std::int32_t CRACKERS_OUTPUT_SIZE = 0x1000000;  // PILMARO, for any one module

}  // namespace genesis::frame
