/*
 * Builds a run's state around descriptors the caller supplies, and gives its routines one way to
 * write out pending text and to end the run when a write fails.
 */
#include "vesk/run_state.h"

#include <utility>

#include "text/run_end.h"

namespace vesk {

RunState::RunState(std::vector<std::string> args, int inputFd, int outputFd, bool outputIsTerminal)
    : arguments(std::move(args)),
      input(inputFd, standardInputUnit, ""),
      output(outputFd, "standard output", OutStream::Kind::stream, outputIsTerminal, false) {}

void writeFailed(const OutStream& stream) {
  endRun(1, EndChannel::errorStream, " Fatal Error Writing " + stream.name() + "\n");
}

void flushOutputs(RunState& run) {
  if (run.listing.isOpen()) mustWrite(run.listing.flush(), run.listing);
  // Not reached when the listing's flush fails, since writeFailed does not return.
  mustWrite(run.output.flush(), run.output);
}

}  // namespace vesk
