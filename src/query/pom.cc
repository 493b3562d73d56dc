/*
 * Sends a text to the terminal even when standard output is redirected, flushing buffered output
 * first.
 */
#include "query/pom.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vesk {

void message(RunState& run, std::string_view text) {
  flushOutputs(run);
  // -2 means not tried yet; a failed open leaves -1, so later messages do not try again.
  if (run.consoleFd == -2) run.consoleFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (run.consoleFd < 0) return;
  std::string line(text.substr(0, text.find('\0')));
  line.append(" \r\n");
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(run.consoleFd, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace vesk
