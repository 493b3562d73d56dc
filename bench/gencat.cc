// vesk-gencat: writes a synthetic star catalogue for the benchmarks: the 24
// zone star files, their accelerator files and a vesk.cfg, into one folder.
//
//   vesk-gencat [--scale S | --full] [--seed N] [--jobs N] [--dry-run] DIR
//
// The sky follows sky_model.h. The catalogue is made cell by cell, a cell
// being one 3.75-degree bin of one 7.5-degree zone (2,304 cells). Each cell is
// split into 64 x 64 subcells; a subcell's expected count is the model
// density at its centre times its area times the scale, and the counts are
// rounded cumulatively over the cell, so that the cell's total is the rounded
// sum. The totals are known before anything is written: the size printed
// first is the size written. Inside a subcell stars are uniform in ra and spd.
// Every cell draws from a generator seeded by (seed, zone, bin) alone, so the
// catalogue is the same for a seed whatever the number of jobs.
//
// Memory stays bounded: one cell is held at a time per job (a full-scale cell
// in the plane holds up to about 2.8 million records, 34 MB), sorted by right
// ascension and appended to its zone's star file; the bins follow each other
// in right ascension, so the file is sorted as a whole.

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sky_model.h"
#include "catalogue/catalogue_format.h"
#include "catalogue/cio.h"

namespace {

using vesk::StarRecord;
using vesk::zoneCount;
using namespace vesk::bench;

constexpr int binsPerZone = vesk::binCount;
constexpr std::int32_t zoneHeightUnits = vesk::zoneHeight;
constexpr std::int32_t binWidthUnits = vesk::binWidth;
constexpr int subRows = 64;  // subcells per cell in declination
constexpr int subCols = 64;  // and in right ascension
constexpr double sqDegPerSr = (180.0 / pi) * (180.0 / pi);
constexpr auto accLineBytes = static_cast<std::int64_t>(vesk::acceleratorLineBytes);
constexpr double largestScale = 4.0;  // keeps every record number within 32 bits

struct Options {
  double scale = 0.002;
  std::uint64_t seed = 1;
  int jobs = 0;
  bool dryRun = false;
  std::string dir;
};

// splitmix64: small, fast and the same on every platform.
struct Rng {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // 0 to n - 1.
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }
};

Rng cellRng(std::uint64_t seed, int zone, int bin) {
  Rng mixer{seed * 0x100000001B3ull + static_cast<std::uint64_t>(zone * binsPerZone + bin)};
  return Rng{mixer.next() ^ seed};
}

// The star counts of a cell's subcells, row by row (declination), each row
// west to east; their sum is the cell's total.
std::vector<std::int32_t> subcellCounts(int zone, int bin, double scale) {
  const double decLowDeg = -90.0 + 7.5 * zone;
  const double raLowDeg = vesk::binWidthDeg * bin;
  const double rowDeg = 7.5 / subRows;
  const double colDeg = vesk::binWidthDeg / subCols;
  std::vector<std::int32_t> counts(subRows * subCols);
  double expected = 0;
  std::int64_t given = 0;
  for (int i = 0; i < subRows; ++i) {
    const double d0 = decLowDeg + rowDeg * i;
    const double d1 = d0 + rowDeg;
    const double areaSqDeg =
        colDeg * radPerDeg * (std::sin(d1 * radPerDeg) - std::sin(d0 * radPerDeg)) * sqDegPerSr;
    const double decCentre = d0 + rowDeg / 2;
    for (int j = 0; j < subCols; ++j) {
      const double raCentre = raLowDeg + colDeg * (j + 0.5);
      expected += fullScaleDensity(raCentre, decCentre) * areaSqDeg * scale;
      const std::int64_t upTo = std::llround(expected);
      counts[static_cast<std::size_t>(i * subCols + j)] = static_cast<std::int32_t>(upTo - given);
      given = upTo;
    }
  }
  return counts;
}

std::int32_t magnitudeGroup(double magnitude) {
  return static_cast<std::int32_t>(std::clamp(std::lround(magnitude * 10.0), 1L, 989L));
}

// A magnitude word: red magnitudes with counts rising by 10^0.33 per
// magnitude from 1 to 20.5, blue = red + a colour of 0.9 +- 0.45; a red group
// of 000 for 2% of the stars, a blue one for 4%, a few groups 991 to 999 and
// 990, a field number in the millions, and 0.1% of the words negative.
std::int32_t magnitudeWord(Rng& rng) {
  constexpr double brightest = 1.0;
  constexpr double faintest = 20.5;
  const double slope = 0.33 * std::log(10.0);
  const double least = std::exp(-slope * (faintest - brightest));
  const double red = faintest + std::log(least + rng.uniform() * (1.0 - least)) / slope;
  // Four uniforms make a near-normal deviate of mean 0 and spread 1.
  const double z =
      (rng.uniform() + rng.uniform() + rng.uniform() + rng.uniform() - 2.0) * std::sqrt(3.0);
  std::int32_t redGroup = magnitudeGroup(red);
  std::int32_t blueGroup = magnitudeGroup(red + 0.9 + 0.45 * z);
  const double redCase = rng.uniform();
  if (redCase < 0.02) {
    redGroup = 0;
  } else if (redCase < 0.0205) {
    redGroup = 991 + static_cast<std::int32_t>(rng.below(9));
  }
  const double blueCase = rng.uniform();
  if (blueCase < 0.04) {
    blueGroup = 0;
  } else if (blueCase < 0.0405) {
    blueGroup = 991 + static_cast<std::int32_t>(rng.below(9));
  } else if (blueCase < 0.0406) {
    blueGroup = 990;
  }
  const auto field = static_cast<std::int32_t>(1 + rng.below(999));
  const std::int32_t word = field * 1000000 + blueGroup * 1000 + redGroup;
  return rng.uniform() < 0.001 ? -word : word;
}

// The stars of one cell, sorted by right ascension (then spd and word, so
// that the order does not depend on the sort).
void makeCell(int zone, int bin, const Options& options, std::vector<StarRecord>& stars) {
  const std::vector<std::int32_t> counts = subcellCounts(zone, bin, options.scale);
  Rng rng = cellRng(options.seed, zone, bin);
  stars.clear();
  const std::int32_t raBase = bin * binWidthUnits;
  const std::int32_t spdBase = zone * zoneHeightUnits;
  for (int i = 0; i < subRows; ++i) {
    const std::int32_t spdLow = spdBase + i * zoneHeightUnits / subRows;
    const std::int32_t spdHigh = spdBase + (i + 1) * zoneHeightUnits / subRows;
    for (int j = 0; j < subCols; ++j) {
      const std::int32_t raLow = raBase + j * binWidthUnits / subCols;
      const std::int32_t raHigh = raBase + (j + 1) * binWidthUnits / subCols;
      for (std::int32_t n = counts[static_cast<std::size_t>(i * subCols + j)]; n > 0; --n) {
        StarRecord star{};
        // A subcell that the cloud's edge cuts keeps its stars outside it.
        do {
          star.ra = raLow + static_cast<std::int32_t>(
                                rng.below(static_cast<std::uint32_t>(raHigh - raLow)));
          star.spd = spdLow + static_cast<std::int32_t>(
                                  rng.below(static_cast<std::uint32_t>(spdHigh - spdLow)));
        } while (inCloud(star.ra, star.spd));
        star.magWord = magnitudeWord(rng);
        stars.push_back(star);
      }
    }
  }
  std::sort(stars.begin(), stars.end(), [](const StarRecord& a, const StarRecord& b) {
    return std::tie(a.ra, a.spd, a.magWord) < std::tie(b.ra, b.spd, b.magWord);
  });
}

std::string acceleratorFile(const std::string& dir, int zone) {
  return dir + "/" + vesk::acceleratorFileName(vesk::zoneNumberOf(zone));
}
std::string starFile(const std::string& dir, int zone) {
  return dir + "/" + vesk::starFileName(vesk::zoneNumberOf(zone));
}

std::string withThousands(std::int64_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') text += ',';
    text += digits[i];
  }
  return text;
}

double megabytes(std::int64_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

// Shared by the jobs: the next zone to make, and the first failure.
struct Work {
  explicit Work(const Options& chosen) : options(chosen) {}
  const Options& options;
  std::atomic<int> nextZone{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::string failure;

  void fail(const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock);
    if (!failed.exchange(true)) failure = text;
  }
};

bool writeText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

void makeZone(Work& work, int zone, std::vector<StarRecord>& stars) {
  const std::string catPath = starFile(work.options.dir, zone);
  const int fd = vesk::c_opener(catPath.c_str());
  if (fd < 0) {
    work.fail("cannot create " + catPath + ": " + std::strerror(errno));
    return;
  }
  std::array<std::int64_t, vesk::binCount> binCounts{};
  std::int64_t recordsSoFar = 0;
  for (int bin = 0; bin < binsPerZone && !work.failed; ++bin) {
    makeCell(zone, bin, work.options, stars);
    binCounts[static_cast<std::size_t>(bin)] = static_cast<std::int64_t>(stars.size());
    recordsSoFar += static_cast<std::int64_t>(stars.size());
    const auto bytes = static_cast<int>(stars.size() * sizeof(StarRecord));
    errno = 0;
    if (vesk::c_writer(fd, stars.data(), bytes) != 0) {
      work.fail("cannot write " + catPath + ": " +
                (errno != 0 ? std::strerror(errno) : "short write"));
    }
  }
  if (vesk::c_closer(fd) != 0) work.fail("cannot close " + catPath + ": " + std::strerror(errno));
  if (work.failed) return;
  const std::string accPath = acceleratorFile(work.options.dir, zone);
  if (!writeText(accPath, vesk::acceleratorText(binCounts))) {
    work.fail("cannot write " + accPath + ": " + std::strerror(errno));
    return;
  }
  const std::lock_guard<std::mutex> guard(work.lock);
  std::printf("  %s  %14s stars\n", catPath.c_str(), withThousands(recordsSoFar).c_str());
  std::fflush(stdout);
}

void usage() {
  std::fprintf(stderr,
               "usage: vesk-gencat [--scale S | --full] [--seed N] [--jobs N] [--dry-run] DIR\n"
               "  --scale S  fraction of a full-size catalogue (about 493 million stars, 5.9 GB);\n"
               "             default 0.002 (about 1 million stars, 12 MB); at most 4\n"
               "  --full     the same as --scale 1\n"
               "  --seed N   seed of the generator (default 1): the same seed, the same files\n"
               "  --jobs N   zones made at once (default: the cores, at most 4)\n"
               "  --dry-run  print the size that would be written and stop\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--full") {
      options.scale = 1.0;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "--scale" && hasValue) {
      if (!parseNumber(argv[++i], options.scale) || !(options.scale > 0) ||
          options.scale > largestScale) {
        return false;
      }
    } else if (arg == "--seed" && hasValue) {
      if (!parseNumber(argv[++i], options.seed)) return false;
    } else if (arg == "--jobs" && hasValue) {
      if (!parseNumber(argv[++i], options.jobs) || options.jobs < 1) return false;
    } else if (!arg.empty() && arg[0] != '-' && options.dir.empty()) {
      options.dir = arg;
    } else {
      return false;
    }
  }
  return !options.dir.empty();
}

// The catalogue folder as vesk.cfg names it: the absolute path with a final
// '/', quoted, when it fits in 68 characters (so that every file path fits
// in 80); otherwise './', which serves when vesk runs in the folder itself.
std::string configuration(const std::string& dir) {
  std::string prefix = std::filesystem::absolute(dir).lexically_normal().string();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  if (prefix.size() > vesk::longestPrefix) prefix = "./";
  return vesk::configurationText(prefix, {});
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    usage();
    return 2;
  }
  if (options.jobs == 0) {
    options.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  }

  // Every count first, so that the size is known before a byte is written.
  std::vector<std::int64_t> zoneStars(zoneCount);
  {
    std::atomic<int> nextZone{0};
    std::vector<std::thread> jobs;
    for (int j = 0; j < options.jobs; ++j) {
      jobs.emplace_back([&]() {
        for (int zone = nextZone++; zone < zoneCount; zone = nextZone++) {
          for (int bin = 0; bin < binsPerZone; ++bin) {
            for (const std::int32_t n : subcellCounts(zone, bin, options.scale)) {
              zoneStars[static_cast<std::size_t>(zone)] += n;
            }
          }
        }
      });
    }
    for (std::thread& job : jobs) job.join();
  }
  std::int64_t stars = 0;
  for (const std::int64_t n : zoneStars) stars += n;
  const std::string config = configuration(options.dir);
  const std::int64_t bytes = stars * static_cast<std::int64_t>(sizeof(StarRecord)) +
                             zoneCount * binsPerZone * accLineBytes +
                             static_cast<std::int64_t>(config.size());

  std::error_code error;
  if (!options.dryRun) std::filesystem::create_directories(options.dir, error);
  if (error) {
    std::fprintf(stderr, "vesk-gencat: cannot create %s: %s\n", options.dir.c_str(),
                 error.message().c_str());
    return 1;
  }
  // A dry run creates nothing: the free space is that of the nearest folder
  // that exists.
  std::filesystem::path measured = std::filesystem::absolute(options.dir);
  while (!std::filesystem::exists(measured, error) && measured.has_parent_path() &&
         measured != measured.parent_path()) {
    measured = measured.parent_path();
  }
  // Files of an earlier catalogue in the folder are replaced, so their bytes
  // count as free.
  std::int64_t replaced = 0;
  for (int zone = 0; zone < zoneCount; ++zone) {
    for (const std::string& path :
         {starFile(options.dir, zone), acceleratorFile(options.dir, zone)}) {
      const auto size = std::filesystem::file_size(path, error);
      if (!error) replaced += static_cast<std::int64_t>(size);
    }
  }
  struct statvfs disk {};
  if (::statvfs(measured.c_str(), &disk) != 0) {
    std::fprintf(stderr, "vesk-gencat: cannot measure the free space of %s: %s\n",
                 options.dir.c_str(), std::strerror(errno));
    return 1;
  }
  const auto freeBytes =
      static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
  std::printf("vesk-gencat: scale %g, seed %" PRIu64 ": %s stars in 24 zones, %s bytes (%.1f MB)\n",
              options.scale, options.seed, withThousands(stars).c_str(),
              withThousands(bytes).c_str(), megabytes(bytes));
  std::printf("vesk-gencat: %s has %.1f MB free\n", options.dir.c_str(), megabytes(freeBytes));
  std::fflush(stdout);
  // Leave room for the listings that the benchmarks write, and for others.
  constexpr std::int64_t reserveBytes = 512ll << 20;
  if (bytes - replaced + reserveBytes > freeBytes) {
    std::fprintf(stderr,
                 "vesk-gencat: not enough free space: %.1f MB needed and %.1f MB kept free; "
                 "choose a smaller --scale\n",
                 megabytes(bytes - replaced), megabytes(reserveBytes));
    return 1;
  }
  if (options.dryRun) return 0;

  // Without vesk.cfg a half-made catalogue cannot be queried by mistake.
  const std::string configPath = options.dir + "/vesk.cfg";
  std::filesystem::remove(configPath, error);
  Work work(options);
  std::vector<std::thread> jobs;
  for (int j = 0; j < options.jobs; ++j) {
    jobs.emplace_back([&work]() {
      std::vector<StarRecord> cell;
      for (int zone = work.nextZone++; zone < zoneCount && !work.failed; zone = work.nextZone++) {
        makeZone(work, zone, cell);
      }
    });
  }
  for (std::thread& job : jobs) job.join();
  if (work.failed) {
    std::fprintf(stderr, "vesk-gencat: %s\n", work.failure.c_str());
    return 1;
  }

  std::string info;
  char line[160];
  std::snprintf(line, sizeof line, "scale %.17g\nseed %" PRIu64 "\nstars %" PRId64 "\n",
                options.scale, options.seed, stars);
  info = line;
  if (!writeText(options.dir + "/gencat.txt", info) || !writeText(configPath, config)) {
    std::fprintf(stderr, "vesk-gencat: cannot write %s: %s\n", configPath.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::printf("vesk-gencat: wrote %s\n", configPath.c_str());
  return 0;
}
