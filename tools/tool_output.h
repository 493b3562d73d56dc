#pragma once

#include <string_view>

#include "textfields/run_end.h"

namespace vesk {

// Writes all of text to fd; false when a write fails (errno tells why).
bool writeOut(int fd, std::string_view text);

// The line a tool shows when its standard output cannot be written:
// "<program>: cannot write standard output: <cause>" and a line end, the
// cause from errno.
std::string outputFailure(std::string_view program);

// Writes text on standard output; when that fails, ends the run with
// failedOutputStatus and the outputFailure line on the error stream.
void writeStandardOutput(std::string_view text, std::string_view program, int failedOutputStatus);

// What a tool's main does with a run ending: writes its text where it says
// and gives its exit status. When the text was meant for standard output and
// cannot be written there, the outputFailure line goes to the error stream
// and the status is failedOutputStatus.
int finishTool(const RunEnd& end, std::string_view program, int failedOutputStatus);

// What a tool's main does when memory runs out: "<program>: out of memory"
// on the error stream; gives status.
int outOfMemory(std::string_view program, int status);

}  // namespace vesk
