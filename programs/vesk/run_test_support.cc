/*
 * Sets up a run in-process on scratch files: the constructor writes the input text and opens the
 * files, and the accessors read back what the run wrote.
 */
#include "vesk/run_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

TestRun::TestRun(std::vector<std::string> arguments, const std::string& input) {
  dir_.write("stdin", input);
  inputFd_ = ::open(dir_.file("stdin").c_str(), O_RDONLY | O_CLOEXEC);
  outputFd_ = ::open(dir_.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (inputFd_ < 0 || outputFd_ < 0) throw std::runtime_error("cannot open the test streams");
  run_.emplace(std::move(arguments), inputFd_, outputFd_, false);
  // Replaces the initial -2, which would make the first message open /dev/tty.
  run_->consoleFd =
      ::open(dir_.file("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

TestRun::~TestRun() {
  // RunState holds the console as a plain int, so it is closed here.
  if (run_->consoleFd >= 0) ::close(run_->consoleFd);
  // The run's streams go first, while their descriptors are still open.
  run_.reset();
  ::close(inputFd_);
  ::close(outputFd_);
}

std::string TestRun::output() {
  (void)run_->output.flush();
  return dir_.read("stdout");
}

std::string TestRun::console() const {
  return dir_.read("console");
}

}  // namespace vesk::test
