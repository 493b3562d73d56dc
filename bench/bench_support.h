#pragma once

#include <charconv>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalogue/catalogue_format.h"

// What the benchmark drivers share: their failures, the catalogue's zones,
// memory their children do not inherit, timing, and the run of a program.

namespace vesk::bench {

// Reads a whole option value as a number; false for anything else.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Ends the driver with exit status 1 and the text (after the program's name)
// on the error stream, through the run ending that main catches.
[[noreturn]] void fail(const std::string& text);

// Whole files, as bytes; fails when the file cannot be read.
std::string readFile(const std::string& path);

// Reads bytes bytes at fd's position into buffer; fails (naming path) when
// they do not all arrive.
void readWhole(int fd, char* buffer, std::size_t bytes, const std::string& path);

// The zones' star files and tables, with the catalogue directory of vesk.cfg
// taken from the folder of vesk.cfg when relative.
struct Zone {
  std::string starPath;
  AcceleratorTable table;
};
std::vector<Zone> loadCatalogue(const std::string& dir);

// Memory of this process that a child does not inherit (MADV_DONTFORK), so
// that a child's peak resident size counts only its own pages.
class Mapped {
 public:
  explicit Mapped(std::size_t bytes);
  ~Mapped();
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_;
};

double millisecondsSince(std::chrono::steady_clock::time_point start);
double median(std::vector<double> values);

// A program's run: wall and processor time, peak resident size, exit status
// (128 + the signal when killed), and the bytes it read (rchar of
// /proc/PID/io: every read call's bytes; -1 where that is not to be had).
struct RunResult {
  double wallMs;
  double cpuMs;
  long maxRssKb;
  int status;
  long long readBytes = -1;
};

// Runs words[0] with the other words as its arguments, in directory (this
// one's when empty), in a session of its own (no terminal), standard input
// from /dev/null, standard output to outPath (/dev/null when empty), the
// error stream to errPath. A plain fork: the peak resident size that wait4
// gives is the child's own, since the big buffers of this process are kept
// out of it (Mapped).
RunResult runCommand(std::vector<std::string> words, const std::string& directory,
                     const std::string& outPath, const std::string& errPath);

// A program beside this one or one folder up, else the one this build made.
std::string findBeside(const char* argv0, const char* name, const char* built);

// Runs the driver's main and turns a run ending into its message (after
// "program: ") and exit status.
int runDriver(const char* program, int (*driver)(int, char**), int argc, char** argv);

}  // namespace vesk::bench
