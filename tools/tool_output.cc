#include "tool_output.h"

#include <unistd.h>

#include <cerrno>

namespace vesk {

bool writeOut(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

int finishTool(const RunEnd& end) {
  bool written = true;
  if (end.channel == EndChannel::standardOutput) written = writeOut(STDOUT_FILENO, end.text);
  if (end.channel == EndChannel::errorStream) written = writeOut(STDERR_FILENO, end.text);
  return (!written && end.status == 0) ? 1 : end.status;
}

}  // namespace vesk
