#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"
#include "text/text_test_support.h"

namespace vesk::e2e {

// How the built vesk is started: in a session of its own (setsid), so that it
// behaves the same in a terminal and in CI.
struct Launch {
  std::vector<std::string> arguments;
  std::string input;             // standard input, on a pipe
  std::string directory;         // working directory; empty: the test's own
  bool withTerminal = false;     // a raw pseudo-terminal as controlling terminal
  bool outputsTogether = false;  // standard output and error stream into one file
  std::string outputPath;        // where standard output goes; empty: a temp file
  bool closeInput = false;       // start with descriptor 0 closed
  bool closeErrors = false;      // start with descriptor 2 closed
  long fileSizeLimit = -1;       // RLIMIT_FSIZE in bytes, with SIGXFSZ at its default; -1: none
  long memoryLimit = -1;         // RLIMIT_AS in bytes; -1: none
};

struct Outcome {
  int status = -1;  // exit status; 128 + signal when killed
  std::string output;
  std::string errors;
  std::string console;  // what reached the terminal (withTerminal only)
};

Outcome runVesk(const Launch& launch);
// The common case: arguments, standard input, working directory.
Outcome runVesk(std::vector<std::string> arguments, std::string input = "",
                std::string directory = "");

// vesk in a conversation: standard input and output are pipes that the test
// holds, so it can see what the program shows before it answers.
class Conversation {
 public:
  Conversation(std::vector<std::string> arguments, const std::string& directory = "");
  ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;
  // Reads standard output until it ends with text, or until seconds pass;
  // gives everything read so far.
  std::string readUntil(const std::string& text, int seconds = 10);
  void send(const std::string& text);
  void closeInput();
  // Waits for the end of the run; gives the exit status.
  int wait();

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string seen_;
};

// A directory of its own for one test, removed with everything in it.
using TempDir = test::ScratchDir;

// The banner exactly as the console shows it.
inline const std::string banner = "VESK ver 1.3 normal \r\n  \r\n";

// One star record as the catalogue holds it, and a small catalogue written
// byte by byte (star files big-endian, accelerator files of 96 lines, a
// vesk.cfg naming every zone with disk number 0).
using Star = StarRecord;
using Catalogue = test::TestCatalogue;

// A file name blank-padded to 80 characters, as the catalogue's failure
// lines show it.
std::string padded80(const std::string& name);

// The five lines of an unrecoverable read diagnostic: its first line, the
// unit as "11 named vesk.cfg" or "5 (unnamed)", and the last layout.
std::string diagnostic(const std::string& first, const std::string& unit,
                       const std::string& format);

// The 12 bytes of a record on disk.
std::string recordBytes(const Star& star);
// An accelerator file from 96 (first, count) pairs, "(5X,2I12)" columns.
std::string acceleratorText(const std::vector<std::pair<std::int64_t, std::int64_t>>& bins);

}  // namespace vesk::e2e
