// vesk-micro: the listing writer, the star decoding and the zone scan, in
// process, on one core. Items per second are lines or records per second.
//
// The listing benchmarks run saveit in command-line mode with standard
// output on a regular file (in TMPDIR, or /tmp), as `vesk ... > file` does:
// the lines are formatted, buffered and written. Every 256 MB the file is
// emptied again, outside the timing, so that the page cache does not fill.
//
// The scan benchmarks run eatit on a one-zone catalogue made in a temporary
// folder, with a box that holds none of the records it reads, and set it
// against plain reads of the same bytes. At the end the figures that the
// performance targets name are printed once more, with their ratios.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "catalogue/cio.h"
#include "catalogue/star_decoding.h"
#include "vesk/eatit.h"
#include "vesk/query_state.h"
#include "vesk/run_state.h"
#include "vesk/saveit.h"

namespace {

using vesk::StarRecord;

constexpr std::int32_t sampleCount = 4096;  // a power of two
constexpr std::int64_t fileLimitBytes = 256ll << 20;

std::uint64_t nextRandom(std::uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 33;
}

// Records spread over the sky, both magnitudes present (9.0 to 20.9 red, a
// colour of 0 to 2.9), so that every one gives a full sexagesimal line.
std::vector<StarRecord> sampleStars() {
  std::vector<StarRecord> stars(sampleCount);
  std::uint64_t state = 12345;
  for (StarRecord& star : stars) {
    star.ra = static_cast<std::int32_t>(nextRandom(state) % vesk::fullCircle);
    star.spd = static_cast<std::int32_t>(nextRandom(state) % vesk::northPole);
    const auto red = static_cast<std::int32_t>(90 + nextRandom(state) % 120);
    const auto blue = red + static_cast<std::int32_t>(nextRandom(state) % 30);
    star.magWord =
        static_cast<std::int32_t>(1000000 * (1 + nextRandom(state) % 999)) + blue * 1000 + red;
  }
  return stars;
}

// A command-line run whose standard output is a temporary regular file.
class FileRun {
 public:
  FileRun(char styleDigit, char styleLetter) {
    path_ = (std::filesystem::temp_directory_path() / "vesk-micro-XXXXXX").string();
    fd_ = ::mkstemp(path_.data());
    nullFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    run_ = std::make_unique<vesk::RunState>(std::vector<std::string>{"1", "2", "3"}, nullFd_, fd_,
                                            false);
    run_->vyp = {styleDigit, styleLetter};
    run_->query.nsav = 1;
  }
  ~FileRun() {
    run_.reset();
    ::close(fd_);
    ::close(nullFd_);
    ::unlink(path_.c_str());
  }
  FileRun(const FileRun&) = delete;
  FileRun& operator=(const FileRun&) = delete;

  bool ok() const { return fd_ >= 0 && nullFd_ >= 0; }
  vesk::RunState& run() { return *run_; }
  const std::vector<StarRecord>& stars() const { return stars_; }

  // Empties the file once it has grown large.
  void trim(benchmark::State& state) {
    if (run_->output.bytesWritten() - trimmedAt_ < fileLimitBytes) return;
    state.PauseTiming();
    (void)run_->output.flush();
    (void)::ftruncate(fd_, 0);
    (void)::lseek(fd_, 0, SEEK_SET);
    trimmedAt_ = run_->output.bytesWritten();
    state.ResumeTiming();
  }

 private:
  std::string path_;
  int fd_ = -1;
  int nullFd_ = -1;
  std::int64_t trimmedAt_ = 0;
  std::unique_ptr<vesk::RunState> run_;
  std::vector<StarRecord> stars_ = sampleStars();
};

void listLines(benchmark::State& state, char styleDigit, char styleLetter) {
  FileRun file(styleDigit, styleLetter);
  if (!file.ok()) {
    state.SkipWithError("cannot create the listing file");
    return;
  }
  vesk::RunState& run = file.run();
  const std::vector<StarRecord>& stars = file.stars();
  std::size_t index = 0;
  for (auto _ : state) {
    vesk::saveit(run, stars[index]);
    index = (index + 1) & (sampleCount - 1);
    // Five digits of line number, as in all but the largest listings.
    if (run.query.nsav > 99999) run.query.nsav = 1;
    if (index == 0) file.trim(state);
  }
  (void)run.output.flush();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(run.output.bytesWritten());
}

void BM_SexagesimalFullLine(benchmark::State& state) {
  listLines(state, '1', 'R');
}

// A chunk's worth of stars inside the box listed at once, as the scan hands
// them over: formatted on several threads where the process may use more
// than one core, written in order by this one.
void BM_ListChunkOfFullLines(benchmark::State& state) {
  FileRun file('1', 'R');
  if (!file.ok()) {
    state.SkipWithError("cannot create the listing file");
    return;
  }
  vesk::RunState& run = file.run();
  std::vector<vesk::HeldRecord> held;
  for (std::int32_t i = 0; i < vesk::chunkRecords; ++i) {
    held.push_back({file.stars()[static_cast<std::size_t>(i) & (sampleCount - 1)], i + 1});
  }
  for (auto _ : state) {
    run.query.nsav = 1;
    vesk::listStars(run, held.data(), static_cast<std::int64_t>(held.size()), true);
    file.trim(state);
  }
  (void)run.output.flush();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(held.size()));
  state.SetBytesProcessed(run.output.bytesWritten());
}
void BM_PlainDecimalLine(benchmark::State& state) {
  listLines(state, '0', 'R');
}
void BM_CompactDecimalLine(benchmark::State& state) {
  listLines(state, '0', 'S');
}

// Everything a full sexagesimal line needs from one record.
void BM_DecodeRecord(benchmark::State& state) {
  const std::vector<StarRecord> stars = sampleStars();
  std::size_t index = 0;
  for (auto _ : state) {
    const StarRecord& star = stars[index];
    const vesk::SexagesimalPosition position = vesk::sexagesimalPosition(star.ra, star.spd);
    const vesk::Magnitudes unpacked = vesk::unpackMagnitudes(star.magWord);
    const float magRed = vesk::markMissing(unpacked.magRed);
    const float magBlue = vesk::markMissing(unpacked.magBlue);
    const vesk::ColourClass colour = vesk::colourAndClass(magRed, magBlue);
    const float combined = vesk::combinedMagnitude(magRed, magBlue);
    benchmark::DoNotOptimize(position);
    benchmark::DoNotOptimize(colour);
    benchmark::DoNotOptimize(combined);
    index = (index + 1) & (sampleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// A one-zone catalogue in a temporary folder, which becomes the working
// folder while it exists: zone 900 (declinations 0 to +7.5), whose bin 1
// holds scanRecords records spread evenly over its right ascensions, at
// random declinations outside the strip +3.0 to +3.2 that the box covers.
// The spd test thus goes either way at random, as it does in a real field.
class ScanCatalogue {
 public:
  static constexpr std::int32_t scanRecords = 3 * vesk::chunkRecords;  // 23 MB, 3 chunks
  static constexpr double raStartDeg = 0.0;
  static constexpr double raEndDeg = 3.7499999;  // every record of bin 1 is tested
  static constexpr std::int32_t zone = 900;
  static constexpr double decLowDeg = 3.0;
  static constexpr double decHighDeg = 3.2;

  ScanCatalogue() {
    dir_ = (std::filesystem::temp_directory_path() / "vesk-scan-XXXXXX").string();
    if (::mkdtemp(dir_.data()) == nullptr) return;
    home_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_ < 0 || ::chdir(dir_.c_str()) != 0) return;
    std::array<std::int64_t, vesk::binCount> binCounts{};
    binCounts[0] = scanRecords;
    const std::string table = vesk::acceleratorText(binCounts);
    std::vector<StarRecord> stars(scanRecords);
    std::uint64_t state = 777;
    const std::int32_t spdBase = vesk::zoneIndexOf(zone).value_or(0) * vesk::zoneHeight;
    const std::int32_t stripLow = spdBase + 1080000;
    const std::int32_t stripHigh = spdBase + 1152000;
    for (std::int32_t i = 0; i < scanRecords; ++i) {
      StarRecord& star = stars[static_cast<std::size_t>(i)];
      star.ra = static_cast<std::int32_t>(std::int64_t{i} * vesk::binWidth / scanRecords);
      do {
        star.spd = spdBase + static_cast<std::int32_t>(nextRandom(state) % vesk::zoneHeight);
      } while (star.spd >= stripLow && star.spd <= stripHigh);
      star.magWord = static_cast<std::int32_t>(nextRandom(state) % 1000000);
    }
    const int fd = vesk::c_opener(vesk::starFileName(zone).c_str());
    const bool written =
        fd >= 0 &&
        vesk::c_writer(fd, stars.data(), static_cast<int>(stars.size() * sizeof(StarRecord))) == 0;
    if (fd >= 0) (void)vesk::c_closer(fd);
    std::FILE* acc = std::fopen(vesk::acceleratorFileName(zone).c_str(), "w");
    std::FILE* cfg = std::fopen(std::string(vesk::configurationFileName).c_str(), "w");
    ok_ = written && acc != nullptr && cfg != nullptr && std::fputs(table.c_str(), acc) >= 0 &&
          std::fputs(vesk::configurationText("./", {}).c_str(), cfg) >= 0;
    if (acc != nullptr && std::fclose(acc) != 0) ok_ = false;
    if (cfg != nullptr && std::fclose(cfg) != 0) ok_ = false;
  }
  ~ScanCatalogue() {
    if (home_ >= 0) {
      (void)::fchdir(home_);
      ::close(home_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScanCatalogue(const ScanCatalogue&) = delete;
  ScanCatalogue& operator=(const ScanCatalogue&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string dir_;
  int home_ = -1;
  bool ok_ = false;
};

struct NullRun {
  NullRun()
      : nullIn(::open("/dev/null", O_RDONLY | O_CLOEXEC)),
        nullOut(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~NullRun() {
    ::close(nullIn);
    ::close(nullOut);
  }
  NullRun(const NullRun&) = delete;
  NullRun& operator=(const NullRun&) = delete;
  std::unique_ptr<vesk::RunState> make() const {
    return std::make_unique<vesk::RunState>(std::vector<std::string>{"1", "2", "3"}, nullIn,
                                            nullOut, false);
  }
  int nullIn;
  int nullOut;
};

void scan(vesk::RunState& run) {
  // As in a new run: the zone's table is loaded again.
  run.query.loadedZone = -1;
  run.query.nsav = 1;
  vesk::eatit(run, ScanCatalogue::raStartDeg, ScanCatalogue::raEndDeg, ScanCatalogue::zone,
              ScanCatalogue::decLowDeg, ScanCatalogue::decHighDeg);
}

void countScan(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * ScanCatalogue::scanRecords);
  state.SetBytesProcessed(state.iterations() * ScanCatalogue::scanRecords *
                          static_cast<std::int64_t>(sizeof(StarRecord)));
}

// One zone scan call, the star buffer already touched by the calls before.
void BM_ScanOutsideBox(benchmark::State& state) {
  const ScanCatalogue catalogue;
  const NullRun streams;
  if (!catalogue.ok()) {
    state.SkipWithError("cannot write the scan catalogue");
    return;
  }
  const std::unique_ptr<vesk::RunState> run = streams.make();
  scan(*run);
  for (auto _ : state) scan(*run);
  if (run->query.nsav != 1) state.SkipWithError("the box was meant to hold no star");
  countScan(state);
}

// The same with a new run state, hence a new star buffer, for every call:
// what one run of the program pays for its buffer's pages.
void BM_ScanOutsideBoxNewBuffer(benchmark::State& state) {
  const ScanCatalogue catalogue;
  const NullRun streams;
  if (!catalogue.ok()) {
    state.SkipWithError("cannot write the scan catalogue");
    return;
  }
  for (auto _ : state) {
    const std::unique_ptr<vesk::RunState> run = streams.make();
    scan(*run);
  }
  countScan(state);
}

// The limit: the same bytes, one read per chunk into a buffer touched once.
void BM_ReadSameBytes(benchmark::State& state) {
  const ScanCatalogue catalogue;
  if (!catalogue.ok()) {
    state.SkipWithError("cannot write the scan catalogue");
    return;
  }
  const std::size_t chunkBytes = vesk::chunkRecords * sizeof(StarRecord);
  std::vector<char> buffer(chunkBytes, 1);
  for (auto _ : state) {
    const int fd = ::open(vesk::starFileName(ScanCatalogue::zone).c_str(), O_RDONLY | O_CLOEXEC);
    for (int chunk = 0; chunk < 3; ++chunk) {
      std::size_t done = 0;
      while (done < chunkBytes) {
        const ssize_t n = ::read(fd, buffer.data() + done, chunkBytes - done);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) done += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  countScan(state);
}

BENCHMARK(BM_SexagesimalFullLine);
BENCHMARK(BM_ListChunkOfFullLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDecimalLine);
BENCHMARK(BM_CompactDecimalLine);
BENCHMARK(BM_DecodeRecord);
BENCHMARK(BM_ScanOutsideBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOutsideBoxNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

// The console table, and each benchmark's time per iteration in seconds:
// the median when repetitions are asked for, else the single run.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  TargetReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) == 1 ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string& name = run.run_name.function_name;
      if (medians_.count(name) != 0 && !median) continue;
      seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (median) medians_[name] = true;
    }
  }
  // Seconds per iteration, or 0 when the benchmark did not run.
  double seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, bool> medians_;
};

void printTargets(const TargetReporter& reporter) {
  std::printf("\nTargets (wall time; medians when --benchmark_repetitions is given)\n");
  struct LineTarget {
    const char* name;
    const char* what;
    double linesPerIteration;
    int millionsPerSecond;
  };
  const LineTarget lines[] = {
      {"BM_SexagesimalFullLine", "sexagesimal full lines", 1, 10},
      {"BM_ListChunkOfFullLines", "the same, a chunk at once", vesk::chunkRecords, 10},
      {"BM_PlainDecimalLine", "plain decimal lines", 1, 4},
      {"BM_CompactDecimalLine", "compact decimal lines", 1, 4}};
  for (const LineTarget& line : lines) {
    const double seconds = reporter.seconds(line.name);
    if (seconds > 0) {
      std::printf("  %-26s %6.2f million lines/s (target %d)\n", line.what,
                  1e-6 * line.linesPerIteration / seconds, line.millionsPerSecond);
    }
  }
  const double read = reporter.seconds("BM_ReadSameBytes");
  const double warm = reporter.seconds("BM_ScanOutsideBox");
  const double fresh = reporter.seconds("BM_ScanOutsideBoxNewBuffer");
  if (read > 0 && warm > 0) {
    std::printf("  scan outside the box vs one read of the same bytes: %.2fx (target 1.3x)\n",
                warm / read);
  }
  if (read > 0 && fresh > 0) {
    std::printf("  the same with a new star buffer for the call:      %.2fx\n", fresh / read);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printTargets(reporter);
  benchmark::Shutdown();
  return 0;
}
