// vesk-find-bench: vesk-find's queries on a full-size catalogue as whole
// processes, each side by side in one run with its yardstick (vesk's box of
// the same size, vesk's own start-up, or the vesk-find of an older build),
// and each against its target: a ratio of times, a peak resident size, a
// difference of start-up times, bytes read.
//
//   vesk-find-bench [--find PATH] [--vesk PATH] [--baseline PATH] [--rounds N]
//                   [--only NAME,...] [--work DIR] CATALOGUE
//
// CATALOGUE is the folder of vesk.cfg. In each round the command and its
// yardstick run one after the other (which goes first alternates), after
// one warm-up run of each that brings the star files into the page cache;
// a ratio is taken within a round, and the table gives the median of the
// rounds' ratios with their range, the medians of the times (wall, and
// processor time: user and system), the largest peak resident size and the
// bytes read (rchar, read from /proc while the
// finished child is not yet reaped). The 2-core cases pin both commands to
// processors 0 and 1, and need --baseline (the vesk-find to compare with).

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace vesk::bench {
namespace {

// The box and cones of the galactic plane that the targets name.
constexpr const char* ra = "17:57";
constexpr const char* dec = "-24:38";

enum class Yardstick {
  none,          // the command alone: its memory and bytes
  veskBox,       // vesk's box (argument veskSize degrees), on every core
  veskStart,     // vesk's box of 1 arcsecond: its start-up
  baselineFind,  // the same vesk-find command of the older build, both on processors 0 and 1
};

struct Case {
  const char* name;
  std::vector<std::string> arguments;  // vesk-find's, after the catalogue and position
  Yardstick yardstick;
  const char* veskSize;  // for veskBox and veskStart
  const char* target;    // in words
  double ratioAtMost;    // 0: no ratio target
  double rssMbAtMost;    // 0: none
  double extraMsAtMost;  // start-up: command - yardstick; 0: none
  double readMbAtMost;   // 0: none
};

const std::string fitsOut = "/dev/shm/vesk-find-bench.fits";

std::vector<Case> cases() {
  const std::vector<std::string> csv = {"--format", "csv", "--output", "/dev/null"};
  const auto with = [&csv](std::vector<std::string> words, bool csvOut = true) {
    if (csvOut) words.insert(words.end(), csv.begin(), csv.end());
    return words;
  };
  return {
      {"box5-csv", with({"--box", "5d"}), Yardstick::veskBox, "5", "<= 1.5 x vesk", 1.5, 64, 0, 0},
      {"box5-fits",
       {"--box", "5d", "--output", fitsOut},
       Yardstick::veskBox,
       "5",
       "<= 2 x vesk",
       2.0,
       64,
       0,
       0},
      {"box5-ids", with({"--box", "5d", "--columns", "id,ra,dec"}), Yardstick::veskBox, "5",
       "<= 1.2 x vesk", 1.2, 64, 0, 0},
      {"cone5", with({"--radius", "5d"}), Yardstick::veskBox, "5", "<= 2.5 x vesk's box", 2.5, 256,
       0, 0},
      {"cone30", with({"--radius", "30d"}), Yardstick::none, nullptr, "peak <= 256 MB", 0, 256, 0,
       0},
      {"cone30-none", with({"--radius", "30d", "--sort", "none"}), Yardstick::none, nullptr,
       "peak <= 64 MB", 0, 64, 0, 0},
      {"cone30-max1M", with({"--radius", "30d", "--max", "1000000"}), Yardstick::none, nullptr,
       "peak <= 64 MB", 0, 64, 0, 0},
      {"sky-max10", with({"--radius", "180d", "--max", "10"}), Yardstick::none, nullptr,
       "peak <= 64 MB", 0, 64, 0, 0},
      {"start-1s", with({"--radius", "1s"}), Yardstick::veskStart, "0.000278",
       "<= vesk's start-up + 3 ms", 0, 0, 3, 0},
      {"cone0.05-read", with({"--radius", "0.05d"}), Yardstick::none, nullptr, "read <= 1 MB", 0, 0,
       0, 1},
      {"2c-box5-csv", with({"--box", "5d"}), Yardstick::baselineFind, nullptr, "<= 1 x before", 1.0,
       0, 0, 0},
      {"2c-box5-fits",
       {"--box", "5d", "--output", fitsOut},
       Yardstick::baselineFind,
       nullptr,
       "<= 1 x before",
       1.0,
       0,
       0,
       0},
      {"2c-box5-ids", with({"--box", "5d", "--columns", "id,ra,dec"}), Yardstick::baselineFind,
       nullptr, "<= 1 x before", 1.0, 0, 0, 0},
      {"2c-cone5", with({"--radius", "5d"}), Yardstick::baselineFind, nullptr, "<= 1 x before", 1.0,
       0, 0, 0},
  };
}

struct Measured {
  double wallMs;
  double cpuMs;  // user and system
  double rssMb;
  double readMb;
};

// Runs words with standard output to /dev/null, in directory, optionally on
// processors 0 and 1 only; its bytes read come from /proc before it is
// reaped.
Measured run(std::vector<std::string> words, const std::string& directory, bool twoCores) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) fail(std::string("fork failed: ") + std::strerror(errno));
  if (pid == 0) {
    ::setsid();
    if (twoCores) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(0, &set);
      CPU_SET(1, &set);
      if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(125);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        (!directory.empty() && ::chdir(directory.c_str()) != 0)) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) fail("waitid failed");
  }
  const double wallMs = millisecondsSince(start);
  double readMb = 0;
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; io >> key;) {
    long long value = 0;
    io >> value;
    if (key == "rchar:") readMb = static_cast<double>(value) / 1e6;
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4 failed");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(words.front() + " ended with status " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
  }
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
  };
  return {wallMs, ms(usage.ru_utime) + ms(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024, readMb};
}

std::string figures(std::vector<double> values, const char* format) {
  std::sort(values.begin(), values.end());
  char text[128];
  std::snprintf(text, sizeof text, format, median(values), values.front(), values.back());
  return text;
}

int driver(int argc, char** argv) {
  std::string find = findBeside(argv[0], "vesk-find", VESK_FIND_BINARY);
  std::string vesk = findBeside(argv[0], "vesk", VESK_BINARY);
  std::string baseline;
  std::vector<std::string> only;
  std::string catalogue;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(option + " needs a value");
      return argv[++i];
    };
    if (option == "--find") {
      find = value();
    } else if (option == "--vesk") {
      vesk = value();
    } else if (option == "--baseline") {
      baseline = value();
    } else if (option == "--rounds") {
      if (!parseNumber(value(), rounds) || rounds < 1) fail("--rounds needs a number above 0");
    } else if (option == "--only") {
      std::istringstream names(value());
      for (std::string name; std::getline(names, name, ',');) only.push_back(name);
    } else if (catalogue.empty() && !option.starts_with("--")) {
      catalogue = option;
    } else {
      fail("unknown argument '" + option + "'");
    }
  }
  if (catalogue.empty()) fail("a catalogue directory is needed");

  std::printf("%-14s %-26s %10s %10s %22s %9s %9s %8s %8s  %s\n", "case", "target", "find ms",
              "yard ms", "ratio med [min-max]", "find cpu", "yard cpu", "peak MB", "read MB",
              "verdict");
  for (const Case& c : cases()) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    if (c.yardstick == Yardstick::baselineFind && baseline.empty()) continue;
    const bool twoCores = c.yardstick == Yardstick::baselineFind;
    const auto findWords = [&](const std::string& program) {
      std::vector<std::string> words = {program, "--catalogue", catalogue, ra, dec};
      words.insert(words.end(), c.arguments.begin(), c.arguments.end());
      return words;
    };
    std::vector<std::string> yard;
    if (c.yardstick == Yardstick::veskBox || c.yardstick == Yardstick::veskStart) {
      yard = {vesk, ra, dec, c.veskSize, "-0"};
    } else if (c.yardstick == Yardstick::baselineFind) {
      yard = findWords(baseline);
    }
    const std::string yardDirectory = c.yardstick == Yardstick::baselineFind ? "" : catalogue;
    // Start-up is a matter of milliseconds: many rounds.
    const int n = c.yardstick == Yardstick::veskStart ? std::max(rounds, 40) : rounds;
    (void)run(findWords(find), "", twoCores);
    if (!yard.empty()) (void)run(yard, yardDirectory, twoCores);
    std::vector<double> findMs, yardMs, ratios, extras, findCpu, yardCpu;
    double peakMb = 0;
    double readMb = 0;
    for (int round = 0; round < n; ++round) {
      Measured a{};
      Measured b{};
      if (round % 2 == 0 || yard.empty()) {
        a = run(findWords(find), "", twoCores);
        if (!yard.empty()) b = run(yard, yardDirectory, twoCores);
      } else {
        b = run(yard, yardDirectory, twoCores);
        a = run(findWords(find), "", twoCores);
      }
      findMs.push_back(a.wallMs);
      findCpu.push_back(a.cpuMs);
      peakMb = std::max(peakMb, a.rssMb);
      readMb = std::max(readMb, a.readMb);
      if (!yard.empty()) {
        yardMs.push_back(b.wallMs);
        yardCpu.push_back(b.cpuMs);
        ratios.push_back(a.wallMs / b.wallMs);
        extras.push_back(a.wallMs - b.wallMs);
      }
    }
    ::unlink(fitsOut.c_str());
    bool met = true;
    std::string ratioText = "-";
    if (!ratios.empty()) {
      ratioText = c.yardstick == Yardstick::veskStart ? figures(extras, "+%.2f ms [%.2f-%.2f]")
                                                      : figures(ratios, "%.2f [%.2f-%.2f]");
    }
    if (c.ratioAtMost > 0) met = met && median(ratios) <= c.ratioAtMost;
    if (c.extraMsAtMost > 0) met = met && median(extras) <= c.extraMsAtMost;
    if (c.rssMbAtMost > 0) met = met && peakMb <= c.rssMbAtMost;
    if (c.readMbAtMost > 0) met = met && readMb <= c.readMbAtMost;
    char yardText[32] = "-";
    char yardCpuText[32] = "-";
    if (!yardMs.empty()) {
      std::snprintf(yardText, sizeof yardText, "%.1f", median(yardMs));
      std::snprintf(yardCpuText, sizeof yardCpuText, "%.0f", median(yardCpu));
    }
    std::printf("%-14s %-26s %10.1f %10s %22s %9.0f %9s %8.1f %8.2f  %s\n", c.name, c.target,
                median(findMs), yardText, ratioText.c_str(), median(findCpu), yardCpuText, peakMb,
                readMb, met ? "met" : "NOT MET");
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace vesk::bench

int main(int argc, char** argv) {
  return vesk::bench::runDriver("vesk-find-bench", vesk::bench::driver, argc, argv);
}
