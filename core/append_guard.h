// How the encoders keep their promise never to throw (not installed: it serves the codecs' own
// sources): the work that appends a stream to the caller's vector runs here, and if memory runs
// out on the way the vector is cut back to what it held and the encoder reports no_memory.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "genesis_core_internal.h"

namespace genesis {

template <typename Work>
EncodeStatus append_or_report(std::vector<std::uint8_t>& out, Work&& work) {
  const std::size_t before = out.size();
  try {
    return work();
  } catch (const std::bad_alloc&) {
    out.resize(before);  // shrinking takes no memory
    return EncodeStatus::no_memory;
  }
}

}  // namespace genesis
