/*
 * Sends console lines through a descriptor that is opened on first use and then kept in the run.
 */
#include "vesk/pom.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace vesk {

void message(RunState& run, std::string_view text) {
  flushOutputs(run);
  // A failed open leaves -1 here, so later calls do not try again.
  if (run.consoleFd == -2) run.consoleFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (run.consoleFd < 0) return;
  std::string line(text.substr(0, text.find('\0')));
  line.append(" \r\n");
  (void)writeFully(run.consoleFd, line.data(), line.size());
}

}  // namespace vesk
