#pragma once

#include <string_view>

#include "textfields/run_end.h"

namespace vesk {

// Writes all of text to fd; false when a write fails.
bool writeOut(int fd, std::string_view text);

// What a tool's main does with a run ending: writes its text where it says
// and gives its exit status (1 when the text could not be written on a
// status of 0).
int finishTool(const RunEnd& end);

}  // namespace vesk
