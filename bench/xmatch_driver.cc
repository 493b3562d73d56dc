// vesk-xmatch-bench: times vesk-find --targets on a catalogue from
// vesk-gencat against the bytes a cross-match must read.
//
//   vesk-xmatch-bench [--find PATH] [--runs N] [--only NAME,...] [--threads N]
//                     [--targets-scale S] [--work DIR] [--keep] CATALOGUE
//
// Per case, a list of random targets (uniform over the sphere, the same for
// the same case) is written as CSV into the work directory. After one
// warm-up run that also brings the star files into the page cache, every
// round times, one after the other:
//   one:  vesk-find --targets with one thread;
//   all:  the same with every core (or --threads);
//   read: the bins that some target's cone touches, read once in one
//         thread: per zone and run of consecutive touched bins one open, one
//         move and one read per 7.68 MB into one buffer, touched beforehand.
// The table shows the medians of the rounds and the peak resident size of
// each vesk-find (ru_maxrss, largest over the rounds).

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "catalogue/catalogue_format.h"
#include "catalogue/record_range.h"
#include "catalogue/zone_config.h"
#include "find/crossmatch/cross_match.h"
#include "find/crossmatch/read_targets.h"
#include "find/crossmatch/target_list.h"
#include "sky/position_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vesk::bench;

constexpr auto recordBytes = static_cast<std::int64_t>(sizeof(vesk::StarRecord));
constexpr std::size_t bufferBytes = static_cast<std::size_t>(vesk::chunkRecords) * recordBytes;

struct Case {
  const char* name;
  std::int64_t targets;
  const char* radius;  // as --radius takes it
  const char* what;
  // The peak memory it should stay under, MB.
  double memoryTargetMb;
};

const Case cases[] = {
    {"t100k-5s", 100000, "5s", "100,000 random targets, 5 arcseconds", 256},
    {"t1k-1m", 1000, "1m", "1,000 random targets, 1 arcminute", 256},
    {"t1m-2s", 1000000, "2s", "1,000,000 random targets, 2 arcseconds", 512},
};

struct Options {
  std::string find;
  int runs = 3;
  std::vector<std::string> only;
  int threads = 0;
  double targetsScale = 1;
  std::string work;
  bool keep = false;
  std::string catalogue;
};

// The reads of the touched bins: per zone and run of consecutive touched
// bins, where it begins and how many bytes it holds.
struct BinRun {
  std::string path;
  off_t offset;
  std::int64_t bytes;
};

struct ReadPlan {
  int binsTouched = 0;
  int zonesTouched = 0;
  std::int64_t bytes = 0;
  std::vector<BinRun> runs;
};

ReadPlan planReads(const std::vector<Zone>& zones, const vesk::TouchedBins& touched) {
  ReadPlan plan;
  for (int k = 0; k < vesk::zoneCount; ++k) {
    const auto& bins = touched[static_cast<std::size_t>(k)];
    bool any = false;
    for (int b = 1; b <= vesk::binCount; ++b) {
      if (!bins[static_cast<std::size_t>(b - 1)]) continue;
      any = true;
      int last = b;
      while (last < vesk::binCount && bins[static_cast<std::size_t>(last)]) ++last;
      plan.binsTouched += last - b + 1;
      const Zone& zone = zones[static_cast<std::size_t>(k)];
      const vesk::BinSelection selection = vesk::selectBinRange(zone.table, b, last);
      const std::int64_t bytes = std::max<std::int64_t>(selection.totalRecords, 0) * recordBytes;
      plan.runs.push_back(
          {zone.starPath, static_cast<off_t>(selection.recordBase * recordBytes), bytes});
      plan.bytes += bytes;
      b = last;
    }
    if (any) ++plan.zonesTouched;
  }
  return plan;
}

// The touched bins read once, milliseconds.
double timeReads(const ReadPlan& plan, char* buffer) {
  const auto start = std::chrono::steady_clock::now();
  for (const BinRun& run : plan.runs) {
    const int fd = ::open(run.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::lseek(fd, run.offset, SEEK_SET) != run.offset) fail("cannot read " + run.path);
    std::int64_t left = run.bytes;
    while (left > 0) {
      const std::size_t want = std::min<std::size_t>(bufferBytes, static_cast<std::size_t>(left));
      readWhole(fd, buffer, want, run.path);
      left -= static_cast<std::int64_t>(want);
    }
    ::close(fd);
  }
  return millisecondsSince(start);
}

// Runs vesk-find in a session of its own (no terminal: no progress line),
// standard input and output on /dev/null, the error stream to a file.
RunResult runFind(const Options& options, std::vector<std::string> arguments,
                  const std::string& errPath) {
  arguments.insert(arguments.begin(), options.find);
  return runCommand(std::move(arguments), "", "", errPath);
}

// count random targets, uniform over the sphere, as CSV.
void writeTargets(const std::string& path, std::int64_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> ra(0.0, 360.0);
  std::uniform_real_distribution<double> z(-1.0, 1.0);
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) fail("cannot write " + path);
  std::fprintf(file, "ra,dec\n");
  for (std::int64_t i = 0; i < count; ++i) {
    const double raDeg = std::min(ra(random), 359.9999999);
    const double decDeg = std::asin(z(random)) * 180 / std::numbers::pi;
    std::fprintf(file, "%.7f,%.7f\n", raDeg, decDeg);
  }
  if (std::fclose(file) != 0) fail("cannot write " + path);
}

struct Row {
  const Case* c = nullptr;
  std::int64_t targets = 0;
  ReadPlan plan;
  std::int64_t matches = 0;
  double oneMs = 0;
  double allMs = 0;
  double oneCpuMs = 0;
  double allCpuMs = 0;
  double readMs = 0;
  long oneRssKb = 0;
  long allRssKb = 0;
  bool same = true;
};

void usage() {
  std::fprintf(stderr,
               "usage: vesk-xmatch-bench [--find PATH] [--runs N] [--only NAME,...] "
               "[--threads N] [--targets-scale S] [--work DIR] [--keep] CATALOGUE\n"
               "  CATALOGUE          the folder with vesk.cfg, as vesk-gencat writes it\n"
               "  --find PATH        the program to time (default: vesk-find of this build)\n"
               "  --runs N           timed rounds per case after one warm-up (default 3)\n"
               "  --only NAMES       run only the named cases (t100k-5s, t1k-1m, t1m-2s)\n"
               "  --threads N        the threads of the 'all' runs (default: the cores)\n"
               "  --targets-scale S  so many times the targets of each case (default 1)\n"
               "  --work DIR         where target lists and tables go (default: TMPDIR or "
               "/tmp)\n"
               "  --keep             keep the target lists and the tables\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--find" && hasValue) {
      options.find = argv[++i];
    } else if (arg == "--runs" && hasValue) {
      if (!parseNumber(argv[++i], options.runs) || options.runs < 1) return false;
    } else if (arg == "--threads" && hasValue) {
      if (!parseNumber(argv[++i], options.threads) || options.threads < 1) return false;
    } else if (arg == "--targets-scale" && hasValue) {
      if (!parseNumber(argv[++i], options.targetsScale) || !(options.targetsScale > 0))
        return false;
    } else if (arg == "--only" && hasValue) {
      std::istringstream names(argv[++i]);
      for (std::string name; std::getline(names, name, ',');) options.only.push_back(name);
    } else if (arg == "--work" && hasValue) {
      options.work = argv[++i];
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (!arg.empty() && arg[0] != '-' && options.catalogue.empty()) {
      options.catalogue = arg;
    } else {
      return false;
    }
  }
  return !options.catalogue.empty();
}

int drive(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    usage();
    return 2;
  }
  if (options.find.empty()) options.find = findBeside(argv[0], "vesk-find", VESK_FIND_BINARY);
  options.find = fs::absolute(options.find).string();
  if (::access(options.find.c_str(), X_OK) != 0) fail("no program at " + options.find);
  options.catalogue = fs::absolute(options.catalogue).lexically_normal().string();
  if (options.work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options.work = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  options.work = fs::absolute(options.work).string();
  const int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  const int allThreads = options.threads > 0 ? options.threads : cores;

  const std::vector<Zone> zones = loadCatalogue(options.catalogue);
  std::printf("vesk-xmatch-bench: %s\n", options.find.c_str());
  std::printf("catalogue:  %s\n", options.catalogue.c_str());
  std::printf(
      "machine:    %d cores, 'all' runs with %d threads; %d timed rounds per case after "
      "one warm-up; medians in ms\n",
      cores, allThreads, options.runs);
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) {
    std::printf("load:       %.2f %.2f %.2f at the start\n", load[0], load[1], load[2]);
  }
  std::printf("\n");

  const Mapped buffer(bufferBytes);
  std::memset(buffer.data(), 1, bufferBytes);
  const std::string prefix = options.work + "/vesk-xmatch-bench-" + std::to_string(::getpid());
  const std::string errPath = prefix + "-stderr.txt";
  bool failed = false;
  // What any run of vesk-find costs: start, load, exit.
  std::vector<double> startup;
  for (int r = 0; r < 5; ++r) startup.push_back(runFind(options, {"--version"}, errPath).wallMs);
  const double startupMs = median(startup);
  std::vector<Row> rows;
  unsigned seed = 1;
  for (const Case& c : cases) {
    ++seed;
    if (!options.only.empty() &&
        std::find(options.only.begin(), options.only.end(), c.name) == options.only.end()) {
      continue;
    }
    Row row;
    row.c = &c;
    row.targets = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(c.targets) * options.targetsScale));
    const std::string targetPath = prefix + "-" + c.name + ".csv";
    const std::string onePath = prefix + "-" + c.name + "-one.csv";
    const std::string allPath = prefix + "-" + c.name + "-all.csv";
    writeTargets(targetPath, row.targets, seed);

    // The bins touched, from the list as vesk-find reads it.
    vesk::TargetSource source;
    source.path = targetPath;
    const vesk::Angle radius = vesk::readAngle(c.radius);
    source.radiusDeg = radius.degrees;
    const vesk::TargetList targets = vesk::readTargets(source, cores);
    row.plan = planReads(zones, vesk::touchedBins(targets.targets(), cores));

    const auto arguments = [&](int threads, const std::string& out) {
      return std::vector<std::string>{"--catalogue", options.catalogue,
                                      "--targets",   targetPath,
                                      "--radius",    c.radius,
                                      "--format",    "csv",
                                      "--output",    out,
                                      "--threads",   std::to_string(threads)};
    };
    const auto check = [&](const RunResult& run) {
      const std::string errors = readFile(errPath);
      if (run.status != 0 || !errors.empty()) {
        std::fprintf(stderr, "vesk-xmatch-bench: %s: exit status %d, error stream: %s\n", c.name,
                     run.status, errors.c_str());
        failed = true;
      }
    };
    check(runFind(options, arguments(allThreads, allPath), errPath));
    (void)timeReads(row.plan, buffer.data());

    std::vector<double> one, all, oneCpu, allCpu, reads;
    for (int r = 0; r < options.runs; ++r) {
      const RunResult single = runFind(options, arguments(1, onePath), errPath);
      check(single);
      const RunResult many = runFind(options, arguments(allThreads, allPath), errPath);
      check(many);
      reads.push_back(timeReads(row.plan, buffer.data()));
      one.push_back(single.wallMs);
      all.push_back(many.wallMs);
      oneCpu.push_back(single.cpuMs);
      allCpu.push_back(many.cpuMs);
      row.oneRssKb = std::max(row.oneRssKb, single.maxRssKb);
      row.allRssKb = std::max(row.allRssKb, many.maxRssKb);
    }
    row.oneMs = median(one);
    row.allMs = median(all);
    row.oneCpuMs = median(oneCpu);
    row.allCpuMs = median(allCpu);
    row.readMs = median(reads);
    const std::string oneTable = readFile(onePath);
    row.same = oneTable == readFile(allPath);
    if (!row.same) failed = true;
    row.matches = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::count(oneTable.begin(), oneTable.end(), '\n')) - 1);
    if (!options.keep) {
      for (const std::string& path : {targetPath, onePath, allPath}) fs::remove(path);
    }
    rows.push_back(std::move(row));
  }
  fs::remove(errPath);

  std::printf("startup    vesk-find --version: %.1f ms\n", startupMs);
  for (const Row& row : rows) std::printf("%-9s  %s\n", row.c->name, row.c->what);
  std::printf("\n%-9s %8s %5s %5s %8s %8s %9s %9s %9s %8s %7s %7s %7s %7s\n", "case", "targets",
              "zones", "bins", "read MB", "matches", "one", "all", "read", "all/read", "cpu 1",
              "cpu all", "RSS 1", "RSS all");
  for (const Row& row : rows) {
    std::printf(
        "%-9s %8lld %5d %5d %8.0f %8lld %9.1f %9.1f %9.1f %8.2f %7.0f %7.0f %7.1f %7.1f%s\n",
        row.c->name, static_cast<long long>(row.targets), row.plan.zonesTouched,
        row.plan.binsTouched, static_cast<double>(row.plan.bytes) / 1e6,
        static_cast<long long>(row.matches), row.oneMs, row.allMs, row.readMs,
        row.allMs / row.readMs, row.oneCpuMs, row.allCpuMs,
        static_cast<double>(row.oneRssKb) / 1024.0, static_cast<double>(row.allRssKb) / 1024.0,
        row.same ? "" : "  (tables differ!)");
  }
  std::printf(
      "\nzones, bins: touched by some target's cone; read MB: their records; matches: rows of the "
      "table;\none, all: wall time of vesk-find with 1 thread and with all; read: the touched "
      "bins read once in one thread;\ncpu: user + system time of vesk-find; RSS: its peak "
      "resident size in MB.\n");
  std::printf("\nTargets\n");
  for (const Row& row : rows) {
    std::printf(
        "  %-9s all cores vs the read: %.2fx (target 2x); peak memory %.1f MB (target "
        "%.0f MB)\n",
        row.c->name, row.allMs / row.readMs,
        static_cast<double>(std::max(row.oneRssKb, row.allRssKb)) / 1024.0, row.c->memoryTargetMb);
  }
  if (::getloadavg(load, 3) == 3) {
    std::printf("load:       %.2f %.2f %.2f at the end\n", load[0], load[1], load[2]);
  }
  if (failed)
    fail(
        "a run failed, wrote to the error stream, or the tables of 1 and all threads "
        "differ");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return vesk::bench::runDriver("vesk-xmatch-bench", drive, argc, argv);
}
