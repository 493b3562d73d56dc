// vesk-micro: the listing writer and the star decoding, one line or one
// record at a time. Items per second are lines (or records) per second on
// one core.
//
// The listing benchmarks run saveit in command-line mode with standard
// output on a regular file (in TMPDIR, or /tmp), as `vesk ... > file` does:
// the lines are formatted, buffered and written. Every 256 MB the file is
// emptied again, outside the timing, so that the page cache does not fill.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "listing/saveit.h"
#include "listing/star_decoding.h"
#include "query/query_state.h"
#include "query/run_state.h"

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
    star.ra = static_cast<std::int32_t>(nextRandom(state) % 129600000);
    star.spd = static_cast<std::int32_t>(nextRandom(state) % 64800000);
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
    const std::vector<StarRecord> stars = sampleStars();
    std::copy(stars.begin(), stars.end(), run_->query.stars.get());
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
};

void listLines(benchmark::State& state, char styleDigit, char styleLetter) {
  FileRun file(styleDigit, styleLetter);
  if (!file.ok()) {
    state.SkipWithError("cannot create the listing file");
    return;
  }
  vesk::RunState& run = file.run();
  std::int32_t index = 0;
  for (auto _ : state) {
    vesk::saveit(run, index + 1);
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

BENCHMARK(BM_SexagesimalFullLine);
BENCHMARK(BM_PlainDecimalLine);
BENCHMARK(BM_CompactDecimalLine);
BENCHMARK(BM_DecodeRecord);

}  // namespace

BENCHMARK_MAIN();
