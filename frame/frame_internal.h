// What the frame's own files share and the programs do not see: the register of the temporary files
// being written, which the fault handler removes on its way out of a run.
#pragma once

namespace genesis::frame {

// Notes a temporary file being written (its name copied; async-signal-safe to read), and forgets it
// once it is renamed or removed.
void note_open_output(const char* path);
void forget_open_output(const char* path);

}  // namespace genesis::frame
