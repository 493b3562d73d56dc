/*
 * Supports the benchmark drivers: it loads a catalogue's zones, runs programs as child processes
 * and measures them, and reduces timings to medians. Failures found here go through fail, whose
 * run ending unwinds to runDriver and becomes a message and an exit status. runCommand forks,
 * waits for the child to end, reads its counters and only then reaps it.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/zone_config.h"
#include "text/descriptor_io.h"
#include "text/run_end.h"

extern char** environ;

namespace vesk::bench {

namespace fs = std::filesystem;

void fail(const std::string& text) {
  endRun(1, EndChannel::errorStream, text);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream text;
  // An empty file inserts no characters, which sets failbit on text only; str() still gives an
  // empty string.
  text << in.rdbuf();
  return text.str();
}

void readWhole(int fd, char* buffer, std::size_t bytes, const std::string& path) {
  if (readFully(fd, buffer, bytes) != bytes) fail("cannot read " + path);
}

std::vector<Zone> loadCatalogue(const std::string& dir) {
  const std::string configPath = dir + "/" + std::string(configurationFileName);
  InStream config = openConfiguration(configPath);
  if (!config.isOpen()) fail("cannot read " + configPath);
  const CatalogueDirectory directory = readCatalogueDirectory(config);
  if (directory.status != DirectoryStatus::ok) fail("cannot read the first line of " + configPath);
  std::string prefix = directory.prefix;
  // With dir "/cat", the prefix "data/" becomes "/cat/data/" and an empty one "/cat/"; the empty
  // test must come first, as it guards front().
  if (prefix.empty() || prefix.front() != '/') prefix = dir + "/" + prefix;
  // Each zone sits at its zero-based index, which is how planQuery looks it up.
  std::vector<Zone> zones(zoneCount);
  for (int z = 0; z < zoneCount; ++z) {
    Zone& zone = zones[static_cast<std::size_t>(z)];
    const std::string accPath = acceleratorPath(prefix, zoneNumberOf(z));
    zone.starPath = starPathOf(accPath);
    if (loadZoneTable(accPath, zone.table).status != TableStatus::ok) {
      fail("cannot read the 96 lines of " + accPath);
    }
  }
  return zones;
}

Mapped::Mapped(std::size_t bytes) : size_(bytes) {
  // mmap rejects a length of zero, so an empty file keeps a null data_, which the destructor
  // skips.
  if (bytes == 0) return;
  void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED || ::madvise(at, bytes, MADV_DONTFORK) != 0) fail("cannot map memory");
  data_ = static_cast<char*>(at);
}

Mapped::~Mapped() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Needs at least one value. Sorts its own copy, so the caller's order stays; 1, 2, 4, 9 gives (2 +
// 4) / 2 = 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

double msOf(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

}  // namespace

RunResult runCommand(std::vector<std::string> words, const std::string& directory,
                     const std::string& outPath, const std::string& errPath) {
  std::vector<char*> argv;
  // The pointers lead into words, this function's own copy, which must neither grow nor change
  // until execve has used them.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = outPath.empty() ? "/dev/null" : outPath;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) fail(std::string("fork failed: ") + std::strerror(errno));
  if (pid == 0) {
    // A session of its own has no controlling terminal: vesk's banner and
    // vesk-find's progress line, meant for the terminal, stay out.
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    // Opened before chdir, so relative output paths start from the parent's folder, whereas a
    // relative words[0] is resolved in the new one.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outFd < 0 || errFd < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 ||
        ::dup2(errFd, 2) < 0 || (!directory.empty() && ::chdir(directory.c_str()) != 0)) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  // The child's counts are read while it waits to be reaped.
  siginfo_t info{};
  // WNOWAIT leaves the ended child as a zombie, so its /proc entry and usage remain until wait4.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) fail("waitid failed");
  }
  // Taken before the /proc read and the reaping, so neither counts as the child's time.
  const double wallMs = millisecondsSince(start);
  long long readBytes = -1;
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    // Skips the six characters of "rchar:"; stoll passes over the blank that follows.
    if (line.starts_with("rchar:")) readBytes = std::stoll(line.substr(6));
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4 failed");
  }
  // A child killed by signal 9 gives 137.
  return {wallMs, msOf(usage.ru_utime) + msOf(usage.ru_stime), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readBytes};
}

std::string findBeside(const char* argv0, const char* name, const char* built) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const fs::path here = error ? fs::absolute(argv0).parent_path() : self.parent_path();
  // For /b/bench/vesk-bench and the name vesk, tries /b/bench/vesk, then /b/vesk. The fallback is
  // returned without a check, so drive tests it itself.
  for (const fs::path& candidate : {here / name, here.parent_path() / name}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return built;
}

int runDriver(const char* program, int (*driver)(int, char**), int argc, char** argv) {
  try {
    return driver(argc, argv);
  } catch (const RunEnd& end) {
    std::fprintf(stderr, "%s: %s\n", program, end.text.c_str());
    return end.status;
  }
}

}  // namespace vesk::bench
