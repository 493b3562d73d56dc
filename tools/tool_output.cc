/*
 * Each text goes out through writeOut, where a short write counts as a failure and leaves its
 * cause in errno. The failure line is built from errno, so outputFailure has to be the next thing
 * called after a failed write.
 */
#include "tool_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "textfields/out_stream.h"

namespace vesk {

bool writeOut(int fd, std::string_view text) {
  return writeFully(fd, text.data(), text.size()) == text.size();
}

std::string outputFailure(std::string_view program) {
  // Taken before the string work below, whose allocations may change errno.
  const int error = errno;
  return std::string(program) + ": cannot write standard output: " + std::strerror(error) + "\n";
}

void writeStandardOutput(std::string_view text, std::string_view program, int failedOutputStatus) {
  if (!writeOut(STDOUT_FILENO, text)) {
    endRun(failedOutputStatus, EndChannel::errorStream, outputFailure(program));
  }
}

int finishTool(const RunEnd& end, std::string_view program, int failedOutputStatus) {
  if (end.channel == EndChannel::standardOutput && !writeOut(STDOUT_FILENO, end.text)) {
    writeOut(STDERR_FILENO, outputFailure(program));
    return failedOutputStatus;
  }
  if (end.channel == EndChannel::errorStream) writeOut(STDERR_FILENO, end.text);
  return end.status;
}

int outOfMemory(std::string_view program, int status) {
  // Written from a fixed text: there may be no memory for a new one.
  constexpr std::string_view tail = ": out of memory\n";
  char line[64];
  // A long name is cut so that the tail fits whole: 64 - 16 leaves 48 characters for it.
  const std::size_t size = std::min(program.size(), sizeof line - tail.size());
  std::memcpy(line, program.data(), size);
  std::memcpy(line + size, tail.data(), tail.size());
  writeOut(STDERR_FILENO, std::string_view(line, size + tail.size()));
  return status;
}

}  // namespace vesk
