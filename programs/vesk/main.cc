#include <signal.h>
#include <unistd.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cli/program_frame.h"
#include "vesk/square.h"

int main(int argc, char** argv) {
  vesk::reopenClosedStandardDescriptors();
  // A file-size limit then makes a write fail, which the run reports, where
  // it would otherwise kill the program in the middle of a line.
  ::signal(SIGXFSZ, SIG_IGN);
  try {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    vesk::RunState run(std::move(arguments), STDIN_FILENO, STDOUT_FILENO,
                       ::isatty(STDOUT_FILENO) == 1);
    return vesk::runToEnd(run);
  } catch (const std::bad_alloc&) {
    // The run's own state could not be made.
    return vesk::outOfMemory();
  }
}
