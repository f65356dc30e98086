/*
 * Builds the library's version text from the GENESIS_VERSION_* macros as a single string literal.
 */
#include "genesis/core.h"

#define GENESIS_TEXT(x) #x
// Two levels, so the version macros expand to their numbers before # turns them into text.
#define GENESIS_VERSION_TEXT(major, minor, patch) \
  GENESIS_TEXT(major) "." GENESIS_TEXT(minor) "." GENESIS_TEXT(patch)

namespace genesis {

const char* version() noexcept {
  return GENESIS_VERSION_TEXT(GENESIS_VERSION_MAJOR, GENESIS_VERSION_MINOR, GENESIS_VERSION_PATCH);
}

}  // namespace genesis
