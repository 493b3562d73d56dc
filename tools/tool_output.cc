#include "tool_output.h"

#include <unistd.h>

#include "textfields/out_stream.h"

namespace vesk {

bool writeOut(int fd, std::string_view text) {
  return writeFully(fd, text.data(), text.size()) == text.size();
}

int finishTool(const RunEnd& end) {
  bool written = true;
  if (end.channel == EndChannel::standardOutput) written = writeOut(STDOUT_FILENO, end.text);
  if (end.channel == EndChannel::errorStream) written = writeOut(STDERR_FILENO, end.text);
  return (!written && end.status == 0) ? 1 : end.status;
}

}  // namespace vesk
