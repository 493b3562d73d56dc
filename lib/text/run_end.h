#pragma once

#include <string>

namespace vesk {

// Where the text of a run ending goes.
enum class EndChannel { none, standardOutput, errorStream };

// How the text of a run ending is worded: as it stands, or completed by the
// program that shows it with its name in front ("vesk-find: " + text), so
// that code below a program's main never writes the program's name.
enum class EndWording { asItStands, named };

// The one way a run ends early: thrown by endRun, caught only by main, which
// writes out the listing file, then the text (to standard output or the
// error stream), flushes standard output and returns the status.
struct RunEnd {
  int status;
  EndChannel channel;
  std::string text;  // line ends included
  EndWording wording = EndWording::asItStands;
};

// Ends the run with exit status and, optionally, a text. Never returns.
[[noreturn]] void endRun(int status, EndChannel channel = EndChannel::none, std::string text = {});

}  // namespace vesk
