#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/run_end.h"
#include "text/text_test_support.h"
#include "vesk/run_state.h"

namespace vesk::test {

// A run in-process: standard input comes from a text, standard output and the
// console go to files of the scratch directory.
class TestRun {
 public:
  explicit TestRun(std::vector<std::string> arguments, const std::string& input = "");
  ~TestRun();

  RunState& run() { return *run_; }
  ScratchDir& dir() { return dir_; }
  // Standard output so far (the stream is flushed first).
  std::string output();
  // What reached the console device.
  std::string console() const;

 private:
  ScratchDir dir_;
  int inputFd_ = -1;
  int outputFd_ = -1;
  std::optional<RunState> run_;
};

}  // namespace vesk::test
