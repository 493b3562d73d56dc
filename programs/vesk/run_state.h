#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/in_stream.h"
#include "text/out_stream.h"
#include "text/text_field.h"
#include "vesk/query_state.h"

namespace vesk {

// The channel number that the unrecoverable diagnostic names for standard
// input.
constexpr int standardInputUnit = 5;

// Everything of one run, created once and handed to every routine that needs
// it: the query state, the shared values, the streams, and the state that the
// zone scan and the listing writer keep from one call to the next.
struct RunState {
  RunState(std::vector<std::string> arguments, int inputFd, int outputFd, bool outputIsTerminal);

  QueryState query;
  float maglim = 99.99f;
  StyleCode vyp;

  std::vector<std::string> arguments;  // the command line, without the program name
  bool dialogueMode() const { return arguments.size() < 2; }

  InStream input;      // standard input: one buffer, one end-of-input flag per run
  OutStream output;    // standard output
  int consoleFd = -2;  // the console device; -2 not opened yet, -1 none

  // The listing writer's: whether the listing file is open, and the file.
  bool openfile = false;
  OutStream listing;

  // The zone scan's retained path: the star-file path of the loaded zone,
  // kept for the later calls on the same zone.
  std::string lb;

  // vesk.cfg as the run first read it, and its catalogue directory: a query
  // reads one catalogue, so other bytes at a later opening end the run.
  std::optional<std::string> configurationBytes;
  std::string cataloguePrefix;
};

// Writes out the listing file and standard output, in that order, as before
// any text that the user sees elsewhere or any wait for input. A failed write
// ends the run (see mustWrite).
void flushOutputs(RunState& run);

// Ends the run after a failed write to stream: " Fatal Error Writing " and the
// stream's name on the error stream, exit status 1.
[[noreturn]] void writeFailed(const OutStream& stream);
inline void mustWrite(bool ok, const OutStream& stream) {
  if (!ok) writeFailed(stream);
}

}  // namespace vesk
