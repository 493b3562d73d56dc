/*
 * Gives a program one place where its run begins and ends. runProgram calls the body, and code
 * deep inside it can end the run by an exception: failRun throws a RunEnd, which runProgram
 * catches and hands to finishProgram to write the text and give the status. Messages go through
 * writeOut straight to the descriptor. outputFailure reads errno, so it has to be called right
 * after the write that failed.
 */
#include "cli/program_frame.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "text/out_stream.h"

namespace vesk {

void reopenClosedStandardDescriptors() {
  // Going up from 0 fills the lower numbers first, so the lowest free one is fd.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open gives the lowest free number, which is fd itself.
      const int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) ::close(opened);
    }
  }
}

bool writeOut(int fd, std::string_view text) {
  return writeFully(fd, text.data(), text.size()) == text.size();
}

std::string outputFailure(std::string_view name) {
  // Taken first, since building the strings may change errno.
  const int error = errno;
  return std::string(name) + ": cannot write standard output: " + std::strerror(error) + "\n";
}

void writeStandardOutput(std::string_view text, std::string_view name, int failedOutputStatus) {
  if (!writeOut(STDOUT_FILENO, text)) {
    endRun(failedOutputStatus, EndChannel::errorStream, outputFailure(name));
  }
}

std::string endText(const RunEnd& end, std::string_view name) {
  const std::string program(name);
  switch (end.wording) {
    case EndWording::asItStands:
      break;
    case EndWording::named:
      return program + ": " + end.text;
  }
  return end.text;
}

int finishProgram(const RunEnd& end, std::string_view name, int failedOutputStatus) {
  if (end.channel == EndChannel::standardOutput && !writeOut(STDOUT_FILENO, endText(end, name))) {
    writeOut(STDERR_FILENO, outputFailure(name));
    return failedOutputStatus;
  }
  if (end.channel == EndChannel::errorStream) writeOut(STDERR_FILENO, endText(end, name));
  return end.status;
}

int outOfMemory(std::string_view name, int status) {
  // Written from a fixed text: there may be no memory for a new one.
  constexpr std::string_view tail = ": out of memory\n";
  char line[64];
  // The tail takes 16 of the 64 bytes, so a name is cut to 48.
  const std::size_t size = std::min(name.size(), sizeof line - tail.size());
  std::memcpy(line, name.data(), size);
  std::memcpy(line + size, tail.data(), tail.size());
  writeOut(STDERR_FILENO, std::string_view(line, size + tail.size()));
  return status;
}

void usageError(std::string_view name, std::string_view problem) {
  const std::string program(name);
  endRun(2, EndChannel::errorStream,
         program + ": " + std::string(problem) + "\nTry '" + program + " --help'.\n");
}

void failRun(std::string_view problem, int status) {
  // The program's name is not known here; EndWording::named has endText put it in front once
  // runProgram catches this.
  throw RunEnd{status, EndChannel::errorStream, std::string(problem) + "\n", EndWording::named};
}

int runProgram(const ProgramFrame& frame, const std::function<int()>& body) {
  reopenClosedStandardDescriptors();
  ::signal(SIGXFSZ, SIG_IGN);
  // The outer try also covers the handlers of the inner one, which build strings and may run out
  // of memory themselves.
  try {
    try {
      return body();
    } catch (const RunEnd& end) {
      return finishProgram(end, frame.name, frame.failedOutputStatus);
    } catch (const std::filesystem::filesystem_error& error) {
      // This handler has to come before the one for std::system_error, its base class, or the path
      // would be lost.
      writeOut(STDERR_FILENO, std::string(frame.name) + ": " + error.path1().string() + ": " +
                                  error.code().message() + "\n");
      return 1;
    } catch (const std::system_error& error) {
      // What std::thread throws when the system gives no more threads.
      const bool thread = error.code() == std::errc::resource_unavailable_try_again;
      writeOut(STDERR_FILENO, std::string(frame.name) +
                                  (thread ? ": cannot start a thread: " : ": ") +
                                  error.code().message() + "\n");
      return 1;
    }
  } catch (const std::bad_alloc&) {
    return outOfMemory(frame.name, 1);
  }
}

}  // namespace vesk
