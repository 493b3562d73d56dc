/*
 * Runs the built program as a child process and collects what it does. runVesk supplies the whole
 * input beforehand, waits for the end and returns the exit status with the output, error and
 * terminal text; Conversation keeps two pipes open so that a test can alternate readUntil and
 * send. Both children start in a session of their own, so /dev/tty opens for them only if a
 * terminal was set up. The remaining functions build test data and expected texts.
 */
#include "e2e_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::e2e {

namespace {

// A file that cannot be opened reads as empty text.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// _exit skips the exit handlers and stream buffers that fork copied from the test process.
[[noreturn]] void childFails(const char* what) {
  std::perror(what);
  ::_exit(127);
}

}  // namespace

Outcome runVesk(const Launch& launch) {
  TempDir scratch;
  const std::string outPath = launch.outputPath.empty() ? scratch.file("out") : launch.outputPath;
  const std::string errPath = scratch.file("err");
  int inputPipe[2];
  if (::pipe(inputPipe) != 0) throw std::runtime_error("pipe failed");
  // The input is written before any reader exists, so it must fit in the pipe's buffer (65536
  // bytes by default on Linux) or the write would block forever.
  if (launch.input.size() > 60000) throw std::runtime_error("input too large for the pipe");
  if (!launch.input.empty() && ::write(inputPipe[1], launch.input.data(), launch.input.size()) !=
                                   static_cast<ssize_t>(launch.input.size())) {
    throw std::runtime_error("write to pipe failed");
  }
  ::close(inputPipe[1]);

  int master = -1;
  std::string slaveName;
  if (launch.withTerminal) {
    // O_NOCTTY keeps the test process from taking the terminal for itself.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slaveName = ::ptsname(master);
  }

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    if (launch.withTerminal) {
      // The session leader's first terminal becomes its controlling terminal.
      const int slave = ::open(slaveName.c_str(), O_RDWR);
      if (slave < 0) childFails("open pty");
      termios mode{};
      ::tcgetattr(slave, &mode);
      ::cfmakeraw(&mode);  // no LF to CR LF translation: the bytes arrive as written
      ::tcsetattr(slave, TCSANOW, &mode);
      ::close(slave);
      ::close(master);
    }
    ::dup2(inputPipe[0], 0);
    ::close(inputPipe[0]);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) childFails("open output");
    ::dup2(out, 1);
    if (launch.outputsTogether) {
      ::dup2(out, 2);
    } else {
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      ::close(err);
    }
    ::close(out);
    if (launch.closeInput) ::close(0);
    if (launch.closeErrors) ::close(2);
    // Limits outlast execv. A negative value sets none, while 0 is a real limit.
    if (launch.fileSizeLimit >= 0) {
      // The signal as a program starts with it: a file-size limit kills.
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                         static_cast<rlim_t>(launch.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) childFails("setrlimit");
    }
    if (launch.memoryLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(launch.memoryLimit),
                         static_cast<rlim_t>(launch.memoryLimit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) childFails("setrlimit");
    }
    // Done after the output files are opened, so a relative output path is resolved from the
    // test's own directory, but a relative program path from the new one.
    if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) childFails("chdir");
    std::vector<char*> argv;
    std::string program = VESK_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> arguments = launch.arguments;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    childFails("execv");
  }
  ::close(inputPipe[0]);

  Outcome outcome;
  if (master >= 0) {
    // Read the terminal until the child has gone and the terminal is drained.
    char chunk[4096];
    bool exited = false;
    int waitStatus = 0;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      // Once the child has exited the poll no longer waits: the loop reads what is left and stops
      // at the first empty pass.
      const int ready = ::poll(&p, 1, exited ? 0 : 50);
      if (ready > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n > 0) {
          outcome.console.append(chunk, static_cast<std::size_t>(n));
          continue;
        }
      }
      if (exited) break;
      if (::waitpid(pid, &waitStatus, WNOHANG) == pid) exited = true;
      // A hangup with nothing to read makes poll return at once every time, so the loop waits for
      // the child here instead of spinning; the next pass picks up bytes written meanwhile.
      if (ready > 0 && !(p.revents & POLLIN)) {
        if (!exited && ::waitpid(pid, &waitStatus, 0) == pid) exited = true;
      }
    }
    ::close(master);
    // A child ended by a signal reports 128 plus its number: SIGKILL (9) gives 137.
    outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  } else {
    int waitStatus = 0;
    ::waitpid(pid, &waitStatus, 0);
    outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  }
  outcome.output = slurp(outPath);
  // With both outputs together no error file is created, and the error text is in output.
  if (!launch.outputsTogether) outcome.errors = slurp(errPath);
  return outcome;
}

Outcome runVesk(std::vector<std::string> arguments, std::string input, std::string directory) {
  Launch launch;
  launch.arguments = std::move(arguments);
  launch.input = std::move(input);
  launch.directory = std::move(directory);
  return runVesk(launch);
}

// Each side closes the pipe ends it does not use; a write end left open in the child would keep it
// from ever seeing the end of its input. Standard error stays that of the test.
Conversation::Conversation(std::vector<std::string> arguments, const std::string& directory) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) childFails("chdir");
    std::string program = VESK_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    childFails("execv");
  }
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

// The input is closed before waiting, so that a child still reading sees the end of it and can
// finish.
Conversation::~Conversation() {
  closeInput();
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0) wait();
}

// Gives everything read since the start, not just the new part, once it ends with text, the output
// closes or time runs out. Only polls that bring nothing count as time: 5 seconds are 50 of them
// at 100 ms.
std::string Conversation::readUntil(const std::string& text, int seconds) {
  char chunk[4096];
  for (int waited = 0; waited < seconds * 10;) {
    if (seen_.size() >= text.size() &&
        seen_.compare(seen_.size() - text.size(), text.size(), text) == 0) {
      break;
    }
    pollfd p{output_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      ++waited;
      continue;
    }
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) break;
    seen_.append(chunk, static_cast<std::size_t>(n));
  }
  return seen_;
}

void Conversation::send(const std::string& text) {
  if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("write to vesk failed");
  }
}

void Conversation::closeInput() {
  if (input_ >= 0) ::close(input_);
  // Makes a second call, such as the destructor's, do nothing.
  input_ = -1;
}

int Conversation::wait() {
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
    // The child can be reaped only once; later calls give -1 and the destructor skips its wait.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return -1;
}

// The name may have at most 80 characters, since the difference is unsigned.
std::string padded80(const std::string& name) {
  return name + std::string(80 - name.size(), ' ');
}

std::string diagnostic(const std::string& first, const std::string& unit,
                       const std::string& format) {
  return diagnosticText(first, unit, format);
}

std::string recordBytes(const Star& star) {
  return testing::recordBytes({star});
}

std::string acceleratorText(const std::vector<std::pair<std::int64_t, std::int64_t>>& bins) {
  std::string text;
  char line[64];
  for (std::size_t k = 0; k < bins.size(); ++k) {
    // Rows are numbered from 1 and take 30 characters with the newline while the values fit their
    // columns. Three values of 20 characters would still fit the buffer.
    std::snprintf(line, sizeof line, "%5zu%12lld%12lld\n", k + 1,
                  static_cast<long long>(bins[k].first), static_cast<long long>(bins[k].second));
    text += line;
  }
  return text;
}

}  // namespace vesk::e2e
