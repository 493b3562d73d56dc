#pragma once

#include <string_view>

#include "vesk/run_state.h"

namespace vesk {

// Writes text up to its first NUL, then a blank, CR and LF, to the console
// device (the controlling terminal), never to standard output. The listing
// file and standard output are written out first, so the console text comes
// after every line before it. Without a console the text is dropped; a failed
// console write is ignored.
void message(RunState& run, std::string_view text);

}  // namespace vesk
