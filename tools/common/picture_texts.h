// The texts that refuse a picture's pixel, TILEPNG's, which the web page shows too.
#pragma once

namespace genesis::tools {

inline constexpr const char* INDEX_TEXT =
    "The pixel at (%i, %i) has the colour index %i: tiles have colours 0 to 15.\n\n";
inline constexpr const char* COLOUR_TEXT =
    "The pixel at (%i, %i) has the colour #%02X%02X%02X, which is not in the palette (-a takes the nearest).\n\n";
inline constexpr const char* AMBIGUOUS_TEXT =
    "The pixel at (%i, %i) has the colour #%02X%02X%02X, which the palette holds at several indexes (-a takes the first, %i).\n\n";

}  // namespace genesis::tools
