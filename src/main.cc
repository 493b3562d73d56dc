/*
 * Runs the program once on its arguments and turns however it ends, by normal return or by a
 * thrown RunEnd, into the process's exit status.
 */
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/square.h"

int main(int argc, char** argv) {
  vesk::reopenClosedStandardDescriptors();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  vesk::RunState run(std::move(arguments), STDIN_FILENO, STDOUT_FILENO,
                     ::isatty(STDOUT_FILENO) == 1);
  vesk::RunEnd end{0, vesk::EndChannel::none, {}};
  try {
    vesk::square(run);
  } catch (const vesk::RunEnd& early) {
    end = early;
  }
  return vesk::finishRun(run, std::move(end));
}
