/*
 * Starts a program in a forked child with its streams, terminal, environment and limits arranged,
 * and collects what it wrote and how it ended. The constructor prepares everything that can be
 * prepared before the fork; the child then only wires descriptors, applies limits and calls
 * execve. Output goes to files in the scratch directory, so only a terminal has to be read while
 * the program runs. wait() reaps the child and clears pid_, which tells the destructor that
 * nothing is left to kill.
 */
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace vesk::test {

namespace {

// Ends the child with _exit, so that the exit handlers and buffered output inherited from the test
// process are not run a second time. The test sees a setup failure as status 127, with the reason
// on whatever descriptor 2 is at that moment.
[[noreturn]] void childFails(const char* what) {
  std::perror(what);
  ::_exit(127);
}

// Sets the soft and the hard limit alike, so that an unprivileged program cannot raise its own
// limit again.
void limit(int resource, long bytes) {
  const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(resource, &value) != 0) childFails("setrlimit");
}

// The test's environment less the launch's names, then the launch's own.
std::vector<std::string> environmentOf(const ProgramLaunch& launch) {
  // The '=' must follow the name directly, so that HOME matches HOME=/root but not HOMEPAGE=x.
  const auto named = [](std::string_view variable, std::string_view name) {
    return variable.size() > name.size() && variable.starts_with(name) &&
           variable[name.size()] == '=';
  };
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view variable(*e);
    bool replaced = false;
    for (const std::string& mine : launch.environment) {
      replaced = replaced || named(variable, std::string_view(mine).substr(0, mine.find('=')));
    }
    for (const std::string& name : launch.unset) replaced = replaced || named(variable, name);
    if (!replaced) result.emplace_back(variable);
  }
  // The inherited entries with these names were dropped above, so a launch's setting does not
  // compete with an older value of the same name.
  result.insert(result.end(), launch.environment.begin(), launch.environment.end());
  return result;
}

}  // namespace

StartedProgram::StartedProgram(const ProgramLaunch& launch)
    : outPath_(launch.outputPath.empty() ? scratch_.file("out") : launch.outputPath),
      ownOutput_(launch.outputPath.empty()),
      outputsTogether_(launch.outputsTogether) {
  const std::string errPath = scratch_.file("err");
  int inputPipe[2] = {-1, -1};
  // The text is written and the write end closed before the fork, so the program reads the text
  // and then meets end of file.
  if (launch.inputFromText) {
    if (::pipe(inputPipe) != 0) throw std::runtime_error("pipe failed");
    // Nobody reads the pipe yet, so the whole text has to fit in its buffer (65536 bytes by
    // default on Linux); a larger write would block here for good.
    if (launch.input.size() > 60000) throw std::runtime_error("input too large for the pipe");
    if (!launch.input.empty() && ::write(inputPipe[1], launch.input.data(), launch.input.size()) !=
                                     static_cast<ssize_t>(launch.input.size())) {
      throw std::runtime_error("write to pipe failed");
    }
    ::close(inputPipe[1]);
  }
  std::string slaveName;
  int slave = -1;
  if (launch.withTerminal) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process
    // itself.
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slaveName = ::ptsname(terminal_);
    // Raw before the child starts: nothing written to it is echoed, and the
    // bytes arrive as written (no LF to CR LF).
    slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("no pseudo-terminal");
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
  }
  // execve takes pointers to writable characters, so the strings are copied here. argv and envp
  // point into words, program and environment, which must not change or go away before the exec.
  std::vector<std::string> words = launch.arguments;
  std::string program = launch.program;
  std::vector<char*> argv{program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = environmentOf(launch);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    if (launch.withTerminal) {
      // The session leader's first terminal becomes its controlling terminal.
      const int controlling = ::open(slaveName.c_str(), O_RDWR);
      if (controlling < 0) childFails("open pty");
      ::close(controlling);
      ::close(slave);
      ::close(terminal_);
    }
    // The order of choice matters: text wins over inputFd, and /dev/null is opened only when
    // neither is given.
    const int in = launch.inputFromText  ? inputPipe[0]
                   : launch.inputFd >= 0 ? launch.inputFd
                                         : ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one descriptor also shares the file offset, so the two streams follow each other in
    // the file instead of overwriting one another.
    const int err = launch.outputsTogether ? out
                    : launch.withTerminal && launch.errorsToTerminal
                        ? ::open(slaveName.c_str(), O_RDWR)
                        : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) childFails("open a standard stream");
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Closing comes after the dup2 calls, which would otherwise fill the descriptor again.
    if (launch.closeInput) ::close(0);
    if (launch.closeErrors) ::close(2);
    // The output files are already open, so a relative outputPath is taken from the test's
    // directory, while a relative program path is looked up from the new one.
    if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) childFails("chdir");
    if (launch.fileSizeLimit >= 0) {
      // The signal as a program starts with it: a file-size limit kills.
      ::signal(SIGXFSZ, SIG_DFL);
      limit(RLIMIT_FSIZE, launch.fileSizeLimit);
    }
    if (launch.memoryLimit >= 0) limit(RLIMIT_AS, launch.memoryLimit);
    // Runs with descriptors, directory and limits already in place, so it sees the state the
    // program will start with and can still change it.
    if (launch.inChild) launch.inChild();
    ::execve(program.c_str(), argv.data(), envp.data());
    childFails("execve");
  }
  if (inputPipe[0] >= 0) ::close(inputPipe[0]);
  // While the test held the slave side open, the terminal would not report a hangup when the
  // program lets go of it, and wait() relies on that report.
  if (slave >= 0) ::close(slave);
  if (terminal_ >= 0 && !launch.terminalInput.empty() &&
      ::write(terminal_, launch.terminalInput.data(), launch.terminalInput.size()) !=
          static_cast<ssize_t>(launch.terminalInput.size())) {
    throw std::runtime_error("write to the terminal failed");
  }
}

void StartedProgram::type(const std::string& text) {
  if (terminal_ < 0 ||
      ::write(terminal_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("write to the terminal failed");
  }
}

// pid_ is positive only while the child has not been reaped, so the signal cannot reach an
// unrelated process that was given the same number later. The waitpid keeps a killed child from
// staying behind as a zombie.
StartedProgram::~StartedProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

ProgramOutcome StartedProgram::wait() {
  ProgramOutcome outcome;
  int waitStatus = 0;
  rusage usage{};
  if (terminal_ >= 0) {
    // Read the terminal until the child has gone and the terminal is drained.
    char chunk[4096];
    bool exited = false;
    for (;;) {
      pollfd p{terminal_, POLLIN, 0};
      // While the child runs, the 50 ms timeout bounds the delay before its exit is noticed; after
      // the exit, a timeout of 0 only asks whether bytes are left.
      const int ready = ::poll(&p, 1, exited ? 0 : 50);
      if (ready > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(terminal_, chunk, sizeof chunk);
        if (n > 0) {
          outcome.terminal.append(chunk, static_cast<std::size_t>(n));
          // Bytes at hand are read before the exit is looked at, so a program that fills the
          // terminal is not held up.
          continue;
        }
      }
      // Reached only when a poll made after the exit brought no more bytes, so output written just
      // before the end is kept.
      if (exited) break;
      if (::wait4(pid_, &waitStatus, WNOHANG, &usage) == pid_) exited = true;
      // An event without input is a hangup: poll would return at once each time, so the loop
      // blocks in wait4 instead of spinning until the child ends.
      if (ready > 0 && !(p.revents & POLLIN)) {
        if (!exited && ::wait4(pid_, &waitStatus, 0, &usage) == pid_) exited = true;
      }
    }
    ::close(terminal_);
    terminal_ = -1;
  } else {
    ::wait4(pid_, &waitStatus, 0, &usage);
  }
  pid_ = -1;
  // A program ended by SIGKILL (9) gives 137, as a shell reports it.
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  outcome.peakResidentKb = usage.ru_maxrss;
  // Stays empty when the caller named the output file; the caller reads that file itself.
  if (ownOutput_) outcome.output = scratch_.read("out");
  if (!outputsTogether_) outcome.errors = scratch_.read("err");
  return outcome;
}

ProgramOutcome runProgram(const ProgramLaunch& launch) {
  StartedProgram started(launch);
  return started.wait();
}

}  // namespace vesk::test
