// What the frame's own files share and the programs do not see: the register of the temporary files
// being written, which the fault handler removes on its way out of a run, and that handler.
#pragma once

namespace genesis::frame {

// Notes a temporary file being written (its name copied; async-signal-safe to read), and forgets it
// once it is renamed or removed.
void note_open_output(const char* path);
void forget_open_output(const char* path);
// Removes every temporary file still registered (async-signal-safe: for the fault handler).
void remove_open_outputs();

// Installs the handler that ends a run cleanly when a mapped input is cut short.
void catch_input_cut_short();

}  // namespace genesis::frame
