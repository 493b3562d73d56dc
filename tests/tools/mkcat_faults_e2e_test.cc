// vesk-mkcat as it fails: every file system call of a replacement failed in
// turn, memory that runs out, signals, a file-size limit, an input that
// changes while it is read, and a piped input of hundreds of megabytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/tools/tools_test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using tooltest::ProgramRun;
using tooltest::ProgramSetup;
using tooltest::readFile;
using tooltest::runProgram;
using tooltest::TempDir;
using tooltest::writeFile;

// Files by their path under a directory, directory links followed.
using Files = std::map<std::string, std::string>;

Files filesUnder(const std::string& dir) {
  Files files;
  for (const auto& entry :
       fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), dir).string()] = readFile(entry.path().string());
    }
  }
  return files;
}

// The work directories in dir.
std::vector<std::string> workIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".vesk-mkcat-")) names.push_back(name);
  }
  return names;
}

const char* const oldCsv =
    "ra_deg,dec_deg,blue_mag,red_mag\n"
    "10,1,5.5,5.0\n"
    "3.75,2,,6.0\n"
    "200,-45,7,7\n"
    "359.99,89,9,9\n";
const char* const newCsv =
    "ra_deg,dec_deg,blue_mag,red_mag\n"
    "11,1,6.5,6.0\n"
    "100,-80,3,4\n"
    "0,0,8,8\n";

// A catalogue in an output directory of a test's own, its zone directory
// either beside vesk.cfg or, through a link, on a second file system.
class Scene {
 public:
  explicit Scene(bool secondFileSystem) {
    dir = scratch_.file("cat");
    fs::create_directories(dir);
    zoneParent = dir;
    prefix = "zones/";
    if (secondFileSystem) {
      char pattern[] = "/dev/shm/vesk-tools-XXXXXX";
      if (::mkdtemp(pattern) == nullptr) return;
      shm_ = pattern;
      fs::create_directory_symlink(shm_, dir + "/disk");
      zoneParent = dir + "/disk";
      prefix = "disk/zones/";
    }
    writeFile(scratch_.file("old.csv"), oldCsv);
    writeFile(scratch_.file("new.csv"), newCsv);
  }
  ~Scene() {
    std::error_code ignored;
    if (!shm_.empty()) fs::remove_all(shm_, ignored);
  }

  // Whether the second file system is there and is another one.
  bool secondFileSystemUsable() const {
    struct stat a {};
    struct stat b {};
    return !shm_.empty() && ::stat(shm_.c_str(), &a) == 0 && ::stat(dir.c_str(), &b) == 0 &&
           a.st_dev != b.st_dev;
  }

  ProgramRun build(const char* csv, bool replace, std::vector<std::string> environment = {}) {
    std::vector<std::string> arguments = {"-o", dir, "-p", prefix, "--header", "yes"};
    if (replace) arguments.push_back("--replace");
    arguments.push_back(scratch_.file(csv));
    ProgramSetup setup;
    setup.environment = std::move(environment);
    return runProgram(VESK_MKCAT_BINARY, arguments, setup);
  }

  Files snapshot() const { return filesUnder(dir); }

  // Puts back exactly the files of a snapshot.
  void restore(const Files& files) const {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename() != "disk") fs::remove_all(entry.path());
    }
    if (!shm_.empty()) {
      for (const auto& entry : fs::directory_iterator(shm_)) fs::remove_all(entry.path());
    }
    for (const auto& [name, content] : files) writeFile(dir + "/" + name, content);
  }

  std::vector<std::string> workLeft() const {
    std::vector<std::string> left = workIn(dir);
    if (zoneParent != dir) {
      for (const std::string& name : workIn(zoneParent)) left.push_back("disk/" + name);
    }
    return left;
  }

  std::string file(const std::string& name) const { return scratch_.file(name); }

  std::string dir;
  std::string zoneParent;
  std::string prefix;

 private:
  TempDir scratch_;
  std::string shm_;
};

// The catalogue directory that vesk.cfg names.
std::string named(const Files& files) {
  const std::string config = files.at("vesk.cfg");
  return config.substr(1, config.find('\'', 1) - 1);
}

// The files of the zone directory that vesk.cfg names, by their names.
Files currentZones(const Files& files) {
  const std::string prefix = named(files);
  Files zones;
  for (const auto& [name, content] : files) {
    if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos) {
      zones[name.substr(prefix.size())] = content;
    }
  }
  return zones;
}

// Whether files hold a usable catalogue that is the one wanted: vesk.cfg
// names a zone directory that holds exactly the wanted zone files, and says
// what the wanted vesk.cfg says about the disks.
bool holdsCatalogue(const Files& files, const Files& wanted) {
  if (files.count("vesk.cfg") == 0) return false;
  const std::string config = files.at("vesk.cfg");
  const std::string wantedConfig = wanted.at("vesk.cfg");
  return config.substr(config.find('\n')) == wantedConfig.substr(wantedConfig.find('\n')) &&
         currentZones(files) == currentZones(wanted);
}

struct Call {
  std::string kind;
  std::string path;
};

std::vector<Call> loggedCalls(const std::string& log) {
  std::vector<Call> calls;
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number;
    Call call;
    words >> number >> call.kind >> call.path;
    calls.push_back(call);
  }
  return calls;
}

// Where the zone directory lies, and which share of the calls a test fails
// (every shardCount-th, so that the shares run side by side).
struct FaultCase {
  bool secondFileSystem;
  int shard;
};
constexpr int shardCount = 4;

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << (c.secondFileSystem ? "second file system" : "one file system") << ", share "
       << c.shard + 1;
}

class MkcatReplaceFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(MkcatReplaceFaults, EveryFailedCallLeavesAUsableCatalogue) {
  const FaultCase c = GetParam();
  Scene scene(c.secondFileSystem);
  if (c.secondFileSystem && !scene.secondFileSystemUsable()) {
    GTEST_SKIP() << "/dev/shm is not a second file system here";
  }
  ASSERT_EQ(0, scene.build("old.csv", false).status);
  const Files old = scene.snapshot();
  ASSERT_EQ(scene.prefix, named(old));
  std::vector<std::string> watch = {"VESK_FAULT_WATCH=" + scene.dir,
                                    std::string("LD_PRELOAD=") + VESK_FAULT_SHIM};
  if (tooltest::underSanitizer) watch.push_back(tooltest::asanOptionsForPreload());

  // Every watched call of a run that fails nowhere.
  const std::string log = scene.file("calls.log");
  std::vector<std::string> logging = watch;
  logging.push_back("VESK_FAULT_LOG=" + log);
  const ProgramRun clean = scene.build("new.csv", true, logging);
  ASSERT_EQ(0, clean.status) << clean.errors;
  ASSERT_EQ("", clean.errors);
  const Files fresh = scene.snapshot();
  ASSERT_TRUE(holdsCatalogue(fresh, fresh));
  ASSERT_NE(named(old), named(fresh));
  ASSERT_EQ(old.size(), fresh.size());  // the old zone directory is gone
  const std::vector<Call> calls = loggedCalls(log);
  std::set<std::string> kinds;
  for (const Call& call : calls) kinds.insert(call.kind);
  EXPECT_EQ((std::set<std::string>{"mkdir", "open", "read", "write", "fsync", "rename", "unlink",
                                   "rmdir"}),
            kinds);
  std::printf("vesk-mkcat --replace: %zu file system calls on catalogue and work paths\n",
              calls.size());

  int failedRuns = 0;
  int replacedAnyway = 0;
  for (std::size_t n = static_cast<std::size_t>(c.shard) + 1; n <= calls.size(); n += shardCount) {
    const Call& call = calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": " + call.kind + " " + call.path);
    scene.restore(old);
    std::vector<std::string> failing = watch;
    failing.push_back("VESK_FAULT_FAIL=" + std::to_string(n));
    const ProgramRun run = scene.build("new.csv", true, failing);
    const Files after = scene.snapshot();
    if (run.status == 1) {
      // Before the new vesk.cfg was in place: the old catalogue as it was,
      // nothing of the new one, no work directory.
      ++failedRuns;
      EXPECT_TRUE(run.errors.starts_with("vesk-mkcat: ")) << run.errors;
      EXPECT_TRUE(after == old) << "the old catalogue changed";
      EXPECT_EQ(std::vector<std::string>{}, scene.workLeft());
    } else {
      // After: the new catalogue, whole; what could not be removed is named.
      ++replacedAnyway;
      EXPECT_EQ(0, run.status) << run.errors;
      EXPECT_TRUE(holdsCatalogue(after, fresh));
      const bool oldLeft = fs::exists(scene.dir + "/" + named(old));
      EXPECT_EQ(oldLeft, run.errors.find(": kept ") != std::string::npos ||
                             run.errors.find(": cannot sync ") != std::string::npos)
          << run.errors;
      // A work directory that stays is named.
      for (const std::string& left : scene.workLeft()) {
        EXPECT_NE(std::string::npos, run.errors.find("cannot remove ")) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find(fs::path(left).filename().string()))
            << left << " stays unnamed: " << run.errors;
      }
    }
    // A later run clears whatever this one left, and replaces the catalogue.
    const ProgramRun next = scene.build("new.csv", true);
    EXPECT_EQ(0, next.status) << next.errors;
    EXPECT_TRUE(holdsCatalogue(scene.snapshot(), fresh));
    EXPECT_EQ(std::vector<std::string>{}, scene.workLeft());
  }
  std::printf(
      "  share %d of %d: %d failed calls ended the run with the old catalogue kept, %d "
      "let it end with the new one in place\n",
      c.shard + 1, shardCount, failedRuns, replacedAnyway);
}

std::vector<FaultCase> faultCases() {
  std::vector<FaultCase> cases;
  for (const bool second : {false, true}) {
    for (int shard = 0; shard < shardCount; ++shard) cases.push_back({second, shard});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, MkcatReplaceFaults, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.secondFileSystem ? "OnASecondFileSystem"
                                                                           : "BesideVeskCfg") +
                                  "Share" + std::to_string(param.param.shard + 1);
                         });

// A catalogue built fresh, or over an old one with --replace, in a
// directory of the test's own.
class MkcatFailures : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.file("cat");
    writeFile(scratch.file("old.csv"), oldCsv);
    writeFile(scratch.file("new.csv"), newCsv);
    ASSERT_EQ(0, runProgram(VESK_MKCAT_BINARY, {"-o", dir, scratch.file("old.csv")}).status);
    old = filesUnder(dir);
  }

  std::vector<std::string> replacing(const std::string& input = "") {
    std::vector<std::string> arguments = {"--replace", "--header", "yes", "-o", dir};
    arguments.push_back(input.empty() ? scratch.file("new.csv") : input);
    return arguments;
  }

  TempDir scratch;
  std::string dir;
  Files old;
};

TEST_F(MkcatFailures, OutOfMemoryEndsWithItsLineAndLeavesTheOldCatalogue) {
  if (tooltest::underSanitizer) GTEST_SKIP() << "the allocator is the sanitizer's";
  // Every allocation of 128 KiB or more fails in turn (smaller ones come
  // from the start-up of the program itself), until the run succeeds.
  int failures = 0;
  for (int n = 1; n < 200; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const std::string log = scratch.file("oom.log");
    std::filesystem::remove(log);
    ProgramSetup setup;
    setup.environment = {std::string("LD_PRELOAD=") + VESK_OOM_SHIM, "VESK_OOM_SIZE=131072",
                         "VESK_OOM_FAIL=" + std::to_string(n), "VESK_OOM_LOG=" + log};
    const ProgramRun run = runProgram(VESK_MKCAT_BINARY, replacing(), setup);
    if (!fs::exists(log)) {
      // No allocation failed: the run went through.
      EXPECT_EQ(0, run.status) << run.errors;
      break;
    }
    ++failures;
    EXPECT_EQ("vesk-mkcat: out of memory\n", run.errors);
    EXPECT_EQ("", run.output);
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(filesUnder(dir) == old);
    EXPECT_EQ(std::vector<std::string>{}, workIn(dir));
  }
  EXPECT_GT(failures, 24);  // at least the buffers of the 24 zones
}

TEST_F(MkcatFailures, ASignalRemovesTheWorkAndEndsTheRunByThatSignal) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    // Standard input is a pipe the test holds open, so the run waits there
    // with its work directories made.
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe2(pipeFds, O_CLOEXEC));
    ProgramSetup setup;
    setup.standardInput = pipeFds[0];
    tooltest::StartedProgram started(VESK_MKCAT_BINARY, replacing("-"), setup);
    ::close(pipeFds[0]);
    const std::string rows = "1,2,3,4\n5,6,7,8\n";
    ASSERT_EQ(static_cast<ssize_t>(rows.size()), ::write(pipeFds[1], rows.data(), rows.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (workIn(dir).size() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(2u, workIn(dir).size());
    ::kill(started.pid(), signalNumber);
    const ProgramRun run = started.wait();
    ::close(pipeFds[1]);
    EXPECT_EQ(128 + signalNumber, run.status);
    EXPECT_EQ("", run.errors);
    EXPECT_EQ(std::vector<std::string>{}, workIn(dir));
    EXPECT_TRUE(filesUnder(dir) == old);
  }
}

TEST_F(MkcatFailures, ASecondRunOnTheDirectoryFailsWhileTheFirstIsAtWork) {
  // The first run waits on its standard input with its work directories
  // made and the directory locked.
  int pipeFds[2];
  ASSERT_EQ(0, ::pipe2(pipeFds, O_CLOEXEC));
  ProgramSetup setup;
  setup.standardInput = pipeFds[0];
  tooltest::StartedProgram first(VESK_MKCAT_BINARY, replacing("-"), setup);
  ::close(pipeFds[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (workIn(dir).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(2u, workIn(dir).size());

  const ProgramRun second = runProgram(VESK_MKCAT_BINARY, replacing());
  EXPECT_EQ("vesk-mkcat: another vesk-mkcat is building a catalogue in " + dir +
                "; nothing changed (run again once it has ended)\n",
            second.errors);
  EXPECT_EQ(1, second.status);
  EXPECT_EQ("", second.output);

  const std::string rows = newCsv;
  ASSERT_EQ(static_cast<ssize_t>(rows.size()), ::write(pipeFds[1], rows.data(), rows.size()));
  ::close(pipeFds[1]);
  const ProgramRun run = first.wait();
  EXPECT_EQ(0, run.status) << run.errors;
  // One catalogue, the first run's, and no other generation beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"vesk.cfg", "zones.2"}), names);
  EXPECT_EQ("'zones.2/'", readFile(dir + "/vesk.cfg").substr(0, 10));
}

TEST_F(MkcatFailures, AFileSizeLimitIsAFailedWrite) {
  // The spill files of one zone pass 64 KiB.
  std::string rows = "ra_deg,dec_deg,blue_mag,red_mag\n";
  for (int i = 0; i < 20000; ++i) rows += "10." + std::to_string(i) + ",1,5,5\n";
  writeFile(scratch.file("many.csv"), rows);
  ProgramSetup setup;
  setup.inChild = [] {
    const struct rlimit limit = {65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const ProgramRun run = runProgram(VESK_MKCAT_BINARY, replacing(scratch.file("many.csv")), setup);
  EXPECT_EQ(1, run.status);
  EXPECT_TRUE(run.errors.starts_with("vesk-mkcat: cannot write " + dir + "/.vesk-mkcat-"))
      << run.errors;
  EXPECT_TRUE(run.errors.ends_with(": File too large\n")) << run.errors;
  EXPECT_EQ(std::vector<std::string>{}, workIn(dir));
  EXPECT_TRUE(filesUnder(dir) == old);
}

TEST_F(MkcatFailures, AnInputCutOrChangedWhileItIsReadEndsTheRun) {
  // Large enough to be read in several blocks.
  std::string rows = "ra_deg,dec_deg,blue_mag,red_mag,padding\n";
  for (int i = 0; i < 400000; ++i) rows += "10." + std::to_string(i) + ",1,5,5,padding\n";
  const std::string input = scratch.file("big.csv");
  for (const char* how : {"VESK_FAULT_CUT=", "VESK_FAULT_REWRITE="}) {
    SCOPED_TRACE(how);
    writeFile(input, rows);
    // From a time in the past, so that a write now shows in the file's times.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, input.c_str(), past, 0));
    ProgramSetup setup;
    setup.environment = {std::string("LD_PRELOAD=") + VESK_FAULT_SHIM, how + input};
    if (tooltest::underSanitizer) setup.environment.push_back(tooltest::asanOptionsForPreload());
    const ProgramRun run = runProgram(VESK_MKCAT_BINARY, replacing(input), setup);
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(run.errors.starts_with("vesk-mkcat: " + input + " changed while it was read ("))
        << run.errors;
    EXPECT_TRUE(run.errors.ends_with("); no catalogue written\n")) << run.errors;
    EXPECT_EQ(std::vector<std::string>{}, workIn(dir));
    EXPECT_TRUE(filesUnder(dir) == old);
  }
}

TEST_F(MkcatFailures, StandardOutputThatCannotBeWrittenIsNamed) {
  ProgramSetup setup;
  setup.standardOutput = "/dev/full";
  const ProgramRun built = runProgram(VESK_MKCAT_BINARY, replacing(), setup);
  EXPECT_EQ("vesk-mkcat: cannot write standard output: No space left on device\n", built.errors);
  EXPECT_EQ(1, built.status);
  // The catalogue itself was made: only the report is lost.
  EXPECT_EQ("'zones.2/'", readFile(dir + "/vesk.cfg").substr(0, 10));
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = runProgram(VESK_MKCAT_BINARY, {option}, setup);
    EXPECT_EQ("vesk-mkcat: cannot write standard output: No space left on device\n", run.errors);
    EXPECT_EQ(1, run.status);
  }
}

// A few hundred megabytes on a pipe: what the run holds stays that of its
// buffers and one zone, as for the same rows from a file.
TEST(MkcatMemory, APipedInputOfHundredsOfMegabytesIsReadInBoundedMemory) {
  TempDir scratch;
  int pipeFds[2];
  ASSERT_EQ(0, ::pipe2(pipeFds, O_CLOEXEC));
  ProgramSetup setup;
  setup.standardInput = pipeFds[0];
  tooltest::StartedProgram started(VESK_MKCAT_BINARY, {"-o", scratch.file("cat"), "-"}, setup);
  ::close(pipeFds[0]);
  // 1.3 million rows of about 230 bytes, their stars spread over every zone, each
  // with a long name that the catalogue does not keep.
  constexpr int rowCount = 1300000;
  const std::string name(200, 'n');
  std::int64_t bytes = 0;
  std::string block;
  for (int i = 0; i < rowCount; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "%d.%06d,%d.%06d,%d.%d,%d.%d,", i % 360, i % 999983,
                  i % 179 - 89, i % 999979, 1 + i % 15, i % 10, 2 + i % 14, i % 9);
    block += row;
    block += name;
    block += '\n';
    if (block.size() > (1 << 20) || i == rowCount - 1) {
      bytes += static_cast<std::int64_t>(block.size());
      for (std::size_t at = 0; at < block.size();) {
        const ssize_t n = ::write(pipeFds[1], block.data() + at, block.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
      }
      block.clear();
    }
  }
  ::close(pipeFds[1]);
  const ProgramRun run = started.wait();
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_NE(std::string::npos, run.output.find("  stars written:    1300000\n"));
  std::printf("vesk-mkcat -: %lld MB on a pipe read with a peak resident size of %ld MB\n",
              static_cast<long long>(bytes >> 20), run.peakResidentKb >> 10);
  EXPECT_GT(bytes, std::int64_t{256} << 20);
  // Without the sanitizer's shadow memory: a small share of the input.
  if (!tooltest::underSanitizer) {
    EXPECT_LT(run.peakResidentKb, 80 * 1024);
  }
}

}  // namespace
}  // namespace vesk
