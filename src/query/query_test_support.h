#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "query/run_state.h"
#include "textfields/run_end.h"

namespace vesk::testing {

// A directory of its own for one test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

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

}  // namespace vesk::testing
