#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

// Running a built program as a test would from a shell: vesk, the catalogue
// tools and vesk-find are tested so, each through a few words of its own
// around this.

namespace vesk::test {

// How a built program is started: always in a session of its own, so that it
// has no controlling terminal unless it is given one.
struct ProgramLaunch {
  std::string program;
  std::vector<std::string> arguments;
  std::string directory;                 // the working directory; empty: the test's own
  std::vector<std::string> environment;  // "NAME=value" in place of the test's NAME
  std::vector<std::string> unset;        // names taken out of the test's environment
  // Standard input: this text on a pipe; else inputFd; else /dev/null.
  bool inputFromText = false;
  std::string input;
  int inputFd = -1;
  bool closeInput = false;       // start with descriptor 0 closed
  std::string outputPath;        // standard output into this file; empty: a file of its own
  bool outputsTogether = false;  // the error stream into the same file as standard output
  bool closeErrors = false;      // start with descriptor 2 closed
  // A raw pseudo-terminal as the controlling terminal, with terminalInput
  // waiting in its input; what the program writes to it is kept.
  bool withTerminal = false;
  std::string terminalInput;
  bool errorsToTerminal = false;  // with withTerminal: the error stream goes to it too
  long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes, with SIGXFSZ at its default; -1: none
  long memoryLimit = -1;          // RLIMIT_AS in bytes; -1: none
  std::function<void()> inChild;  // called in the child just before exec
};

// What a run gave.
struct ProgramOutcome {
  int status = -1;       // the exit status; 128 + the signal when killed
  std::string output;    // standard output, unless it went to launch.outputPath
  std::string errors;    // the error stream, unless it went with standard output
  std::string terminal;  // what reached the terminal (withTerminal only)
  long peakResidentKb = 0;
};

// A program started and not yet waited for; killed if it is still running
// when this goes.
class StartedProgram {
 public:
  explicit StartedProgram(const ProgramLaunch& launch);
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram();
  pid_t pid() const { return pid_; }
  // Types text on its terminal (withTerminal only).
  void type(const std::string& text);
  // Waits for it to end (reading its terminal meanwhile).
  ProgramOutcome wait();

 private:
  ScratchDir scratch_;
  std::string outPath_;
  bool ownOutput_ = true;
  bool outputsTogether_ = false;
  int terminal_ = -1;  // the pseudo-terminal's master side
  pid_t pid_ = -1;
};

// Starts the program and waits for it.
ProgramOutcome runProgram(const ProgramLaunch& launch);

}  // namespace vesk::test
