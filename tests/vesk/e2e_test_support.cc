/*
 * Runs the built program for the tests in two ways and builds the file contents and messages that
 * they use. runVesk hands over the whole input at the start and returns once the run is over.
 * Conversation holds both pipes open, so a test can alternate readUntil and send before it calls
 * wait. In its members, -1 stands for a descriptor or process that needs no more closing or
 * waiting.
 */
#include "tests/vesk/e2e_test_support.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::e2e {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Leaves through _exit, so the forked child neither flushes stdio buffers copied from the test
// process nor runs its exit handlers.
[[noreturn]] void childFails(const char* what) {
  std::perror(what);
  ::_exit(127);
}

}  // namespace

Outcome runVesk(const Launch& launch) {
  test::ProgramLaunch program;
  program.program = VESK_BINARY;
  program.arguments = launch.arguments;
  program.inputFromText = true;
  program.input = launch.input;
  program.directory = launch.directory;
  program.withTerminal = launch.withTerminal;
  program.outputsTogether = launch.outputsTogether;
  program.outputPath = launch.outputPath;
  program.closeInput = launch.closeInput;
  program.closeErrors = launch.closeErrors;
  program.fileSizeLimit = launch.fileSizeLimit;
  program.memoryLimit = launch.memoryLimit;
  test::ProgramOutcome run = test::runProgram(program);
  Outcome outcome;
  outcome.status = run.status;
  // slurp resolves a relative outputPath against the test's own working directory, not against
  // launch.directory.
  outcome.output = launch.outputPath.empty() ? std::move(run.output) : slurp(launch.outputPath);
  outcome.errors = std::move(run.errors);
  outcome.console = std::move(run.terminal);
  return outcome;
}

Outcome runVesk(std::vector<std::string> arguments, std::string input, std::string directory) {
  Launch launch;
  launch.arguments = std::move(arguments);
  launch.input = std::move(input);
  launch.directory = std::move(directory);
  return runVesk(launch);
}

Conversation::Conversation(std::vector<std::string> arguments, const std::string& directory) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child must drop its copy of in[1]: while it held a write end itself, closing the test's
  // end would never give it an end of input.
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

// The input closes first, so that a program still waiting for an answer meets the end of input
// instead of blocking wait for ever.
Conversation::~Conversation() {
  closeInput();
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0) wait();
}

// Only polls of 100 ms without data count towards the limit, so 10 seconds are 100 silent polls
// and steady output extends the time. seen_ is kept between calls: the result starts at the first
// byte of the run, and a text already at its end matches at once.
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
  input_ = -1;
}

int Conversation::wait() {
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
    // Forgetting the process keeps the destructor from waiting again; a second call gives -1.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return -1;
}

// The name may have at most 80 characters, because the subtraction is unsigned.
std::string padded80(const std::string& name) {
  return name + std::string(80 - name.size(), ' ');
}

std::string diagnostic(const std::string& first, const std::string& unit,
                       const std::string& format) {
  return diagnosticText(first, unit, format);
}

std::string recordBytes(const Star& star) {
  return test::recordBytes({star});
}

std::string acceleratorText(const std::vector<std::pair<std::int64_t, std::int64_t>>& bins) {
  std::string text;
  char line[64];
  for (std::size_t k = 0; k < bins.size(); ++k) {
    // 5 + 12 + 12 columns and the line end make 30 bytes, so the count of bins[k] starts at byte
    // 30 * k + 17 while every value fits its width.
    std::snprintf(line, sizeof line, "%5zu%12lld%12lld\n", k + 1,
                  static_cast<long long>(bins[k].first), static_cast<long long>(bins[k].second));
    text += line;
  }
  return text;
}

}  // namespace vesk::e2e
