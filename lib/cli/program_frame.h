#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "text/run_end.h"

// What every program's main does around its run: the same start, the same
// endings, the same words for them.

namespace vesk {

// How a program ends when its own text cannot be written: a usage error or a
// run ending that names a status of its own aside.
struct ProgramFrame {
  std::string_view name;       // "vesk-find"
  int failedOutputStatus = 1;  // when standard output cannot be written
};

// Runs body as a program's main: first makes sure descriptors 0, 1 and 2 are
// open (a closed one is reopened on /dev/null, so that no file of the run
// takes a standard stream's number) and ignores SIGXFSZ (a file-size limit
// then fails a write, which the run reports, rather than killing it). Gives
// body's status, or for a run that ends early:
// - a RunEnd: its text written where it says, its status; a text meant for
//   standard output that cannot be written there gives
//   "<name>: cannot write standard output: CAUSE" on the error stream and
//   failedOutputStatus;
// - memory that runs out: "<name>: out of memory", status 1;
// - a thread that cannot be started: "<name>: cannot start a thread: CAUSE",
//   status 1 (another failure of the system that reaches main: "<name>:
//   CAUSE", with the file's path where there is one).
int runProgram(const ProgramFrame& frame, const std::function<int()>& body);

// Makes sure descriptors 0, 1 and 2 are open, as runProgram does first.
void reopenClosedStandardDescriptors();

// Ends the run with a usage error: "<name>: PROBLEM", then
// "Try '<name> --help'.", status 2.
[[noreturn]] void usageError(std::string_view name, std::string_view problem);

// Ends the run with a failure of the program's own: "<name>: PROBLEM" on the
// error stream, the name the program's frame gives, and status.
[[noreturn]] void failRun(std::string_view problem, int status = 1);

// The text of a run ending as the program named name shows it.
std::string endText(const RunEnd& end, std::string_view name);

// Writes all of text to fd; false when a write fails (errno tells why).
bool writeOut(int fd, std::string_view text);

// The line a program shows when its standard output cannot be written:
// "<name>: cannot write standard output: <cause>" and a line end, the cause
// from errno.
std::string outputFailure(std::string_view name);

// Writes text on standard output; when that fails, ends the run with
// failedOutputStatus and the outputFailure line on the error stream.
void writeStandardOutput(std::string_view text, std::string_view name, int failedOutputStatus);

// What a program's main does with a run ending: writes its text where it
// says and gives its exit status. When the text was meant for standard output
// and cannot be written there, the outputFailure line goes to the error
// stream and the status is failedOutputStatus.
int finishProgram(const RunEnd& end, std::string_view name, int failedOutputStatus);

// "<name>: out of memory" on the error stream, written without taking
// memory; gives status.
int outOfMemory(std::string_view name, int status);

}  // namespace vesk
