// vesk-xmatch-bench: times vesk-find --targets on a catalogue from
// vesk-gencat against the reads a cross-match needs.
//
//   vesk-xmatch-bench [--find PATH] [--baseline PATH] [--runs N] [--only NAME,...]
//                     [--threads N] [--one] [--targets-scale S] [--work DIR] [--keep]
//                     CATALOGUE
//
// Per case, a list of random targets (the same for the same case) is
// written as CSV into the work directory. After one warm-up run that also
// brings the star files into the page cache, every round times, one after
// the other:
//   all:   vesk-find --targets with every core (or --threads);
//   today: the same with the program of --baseline, when given;
//   one:   vesk-find with one thread, with --one;
//   limit: the records that the cross-match reads (its own plan of the
//          list), read once on as many threads: pread of at most 7.68 MB at
//          a time into page-aligned buffers.
// The table shows the medians of the rounds (with their ranges), the bytes
// read and the peak resident size of each program (ru_maxrss, largest over
// the rounds).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "catalogue/catalogue_format.h"
#include "catalogue/record_buffer.h"
#include "catalogue/record_range.h"
#include "find/read_targets.h"
#include "search/catalogue.h"
#include "search/cross_match.h"
#include "sky/position_text.h"
#include "tablein/target_table.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk::bench;

// Signed, like the counts and positions of records it multiplies, so byte totals and file offsets
// are worked out in 64 bits without mixing signs.
constexpr auto recordBytes = static_cast<std::int64_t>(sizeof(vesk::StarRecord));
// The most records read at once: a chunk of the scan, 7.68 MB.
constexpr std::int64_t readRecords = vesk::chunkRecords;

// Where a case's targets lie.
enum class Field {
  sphere,  // uniform over the sphere
  plane,   // uniform in right ascension 264.5 to 275.5 and declination -30 to -20
};

// One line of the benchmark's table. The name is what --only matches, and it also goes into the
// names of the case's work files, so it must be unique and fit for a file name.
struct Case {
  const char* name;
  std::int64_t targets;
  const char* radius;  // as --radius takes it
  Field field;
  const char* what;
  // The peak memory it should stay under, MB (0: none set).
  double memoryTargetMb;
};

// The place in this array sets the random seed of a case, so a case put in or moved changes the
// target lists of those after it. A memory target of 0 leaves the memory figure out of the closing
// summary.
const Case cases[] = {
    {"t100k-5s", 100000, "5s", Field::sphere, "100,000 random targets, 5 arcseconds", 256},
    {"t1k-1m", 1000, "1m", Field::sphere, "1,000 random targets, 1 arcminute", 256},
    {"t1m-2s", 1000000, "2s", Field::sphere, "1,000,000 random targets, 2 arcseconds", 512},
    {"f1k-60s", 1000, "60s", Field::plane, "1,000 targets in the field, 60 arcseconds", 256},
    {"f100k-5s", 100000, "5s", Field::plane, "100,000 targets in the field, 5 arcseconds", 256},
    {"f1m-2s", 1000000, "2s", Field::plane, "1,000,000 targets in the field, 2 arcseconds", 512},
    {"t10m-2s", 10000000, "2s", Field::sphere, "10,000,000 random targets, 2 arcseconds", 0},
};

struct Options {
  std::string find;
  std::string baseline;
  int runs = 3;
  std::vector<std::string> only;
  // 0 until --threads is given; drive then takes the number of cores.
  int threads = 0;
  bool one = false;
  double targetsScale = 1;
  std::string work;
  bool keep = false;
  std::string catalogue;
};

// The reads of the limit: pieces of at most readRecords records of the
// ranges that the cross-match reads.
struct ReadPiece {
  int zoneIndex;
  std::int64_t position;
  std::int64_t count;
};

// The two byte totals are only shown in the table; timeReads works from the pieces alone.
struct ReadPlan {
  std::int64_t rangeBytes = 0;  // the cross-match's own reads
  std::int64_t binBytes = 0;    // every bin some cone touches, whole
  std::vector<ReadPiece> pieces;
};

// Asks the search library for the reads it would make for these targets, adds up their bytes and
// cuts them into pieces that fit one buffer. The bins are counted apart, as a measure of what
// reading them whole would cost.
ReadPlan planReads(const std::vector<Zone>& zones, const vesk::TargetTable& targets,
                   const vesk::Catalogue& catalogue, int threads) {
  ReadPlan plan;
  vesk::CrossMatchRequest request;
  request.threads = threads;
  std::vector<vesk::PlannedRead> reads;
  const vesk::SearchStatus status =
      vesk::plannedReads(catalogue, targets.targets(), request, reads);
  if (!status.ok()) fail(status.words);
  for (const vesk::PlannedRead& read : reads) {
    plan.rangeBytes += read.count * recordBytes;
    // The last piece takes what is left: a read of 2.5 times readRecords becomes two full pieces
    // and one of half the size. A read of no records gives no piece.
    for (std::int64_t done = 0; done < read.count; done += readRecords) {
      plan.pieces.push_back(
          {read.zoneIndex, read.position + done, std::min(readRecords, read.count - done)});
    }
  }
  // The outer index of touched is used as an index into zones, so both must list the zones in the
  // same order.
  const vesk::TouchedBins touched = vesk::touchedBins(targets.targets(), threads);
  for (std::size_t k = 0; k < touched.size(); ++k) {
    for (std::size_t b = 0; b < vesk::binCount; ++b) {
      if (touched[k][b]) {
        // A negative count in the table adds nothing, so it cannot lower the total.
        plan.binBytes += std::max(zones[k].table.accCount[b], 0) * recordBytes;
      }
    }
  }
  return plan;
}

// The plan's pieces read once on threads threads, milliseconds.
double timeReads(const ReadPlan& plan, const std::vector<int>& files, int threads) {
  // The clock starts before the threads and their buffers are made, so their cost is part of the
  // limit.
  const auto start = std::chrono::steady_clock::now();
  // The one thing the threads change in common: the number of the next piece nobody has taken.
  std::atomic<std::size_t> next{0};
  const auto readSome = [&] {
    // Each thread makes its own buffer once and reads all its pieces into it, one over the other;
    // the data itself is never looked at.
    const vesk::RecordBuffer buffer(readRecords);
    // next++ hands out the old value in one atomic step, so no piece is read twice or left out.
    // Each thread stops at its first number past the end, and an empty plan ends at once.
    for (std::size_t p = next++; p < plan.pieces.size(); p = next++) {
      const ReadPiece& piece = plan.pieces[p];
      char* room = reinterpret_cast<char*>(buffer.roomFor(piece.position));
      auto left = static_cast<std::size_t>(piece.count * recordBytes);
      auto offset = static_cast<off_t>(piece.position * recordBytes);
      // pread may give fewer bytes than asked for, so the rest is asked for again: if 3 MB of a 5
      // MB piece arrive, the next call asks for 2 MB at an offset 3 MB further on.
      while (left > 0) {
        // pread takes its offset as an argument and leaves the file position alone, so many
        // threads can share one descriptor.
        const ssize_t got =
            ::pread(files[static_cast<std::size_t>(piece.zoneIndex)], room, left, offset);
        // 0 means the file ends before the piece does. It has to count as a failure, since the
        // loop would otherwise never finish.
        if (got <= 0) fail("cannot read a star file");
        room += got;
        offset += got;
        left -= static_cast<std::size_t>(got);
      }
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread reads as well, so threads - 1 helpers are started: 7 for 8 threads, none
  // for 1.
  for (int t = 1; t < threads; ++t) helpers.emplace_back(readSome);
  readSome();
  // The helpers use next, plan and files by reference, so they must be joined before this function
  // returns; the time is taken after the last one is done.
  for (std::thread& helper : helpers) helper.join();
  return millisecondsSince(start);
}

// Runs a vesk-find in a session of its own (no terminal: no progress line),
// standard input and output on /dev/null, the error stream to a file.
RunResult runFind(const std::string& program, std::vector<std::string> arguments,
                  const std::string& errPath) {
  // The program goes first, as the head of the command line; the list was taken by value, so the
  // caller's copy stays as it was.
  arguments.insert(arguments.begin(), program);
  return runCommand(std::move(arguments), "", "", errPath);
}

// count random targets of a field, as CSV.
void writeTargets(const std::string& path, std::int64_t count, Field field, unsigned seed) {
  // The seed alone fixes the sequence of draws, so the same seed, field and count give the same
  // list on each run of this program.
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> anyRa(0.0, 360.0);
  std::uniform_real_distribution<double> anyZ(-1.0, 1.0);
  std::uniform_real_distribution<double> fieldRa(264.5, 275.5);
  std::uniform_real_distribution<double> fieldDec(-30.0, -20.0);
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) fail("cannot write " + path);
  std::fprintf(file, "ra,dec\n");
  for (std::int64_t i = 0; i < count; ++i) {
    if (field == Field::sphere) {
      // Seven decimals would round a draw such as 359.99999996 up to 360.0000000, which is outside
      // the range of a right ascension, so draws are capped just below it.
      const double raDeg = std::min(anyRa(random), 359.9999999);
      // The area between two parallels grows with the difference of their sines, so a uniform sine
      // spreads the points evenly. A quarter of the draws exceed 0.5 and so lie north of +30
      // degrees; a uniform declination would crowd the poles.
      const double decDeg = std::asin(anyZ(random)) * 180 / std::numbers::pi;
      std::fprintf(file, "%.7f,%.7f\n", raDeg, decDeg);
    } else {
      // Drawn in a statement of its own: C++ leaves the order in which arguments are evaluated
      // open, so two draws inside one call could swap places between compilers.
      const double raDeg = fieldRa(random);
      std::fprintf(file, "%.7f,%.7f\n", raDeg, fieldDec(random));
    }
  }
  // Buffered text may reach the disk only here, so a full disk can first show up as a failure to
  // close.
  if (std::fclose(file) != 0) fail("cannot write " + path);
}

// The medians of a program's rounds.
struct Timing {
  std::vector<double> wall;
  std::vector<double> cpu;
  long rssKb = 0;
  long long readBytes = 0;

  // Times are kept per round for the median and range, while memory and bytes read keep just their
  // largest value.
  void add(const RunResult& run) {
    wall.push_back(run.wallMs);
    cpu.push_back(run.cpuMs);
    rssKb = std::max(rssKb, run.maxRssKb);
    readBytes = std::max(readBytes, run.readBytes);
  }
  // 0 when the program was not run, which lets the table print the columns of --baseline and --one
  // without a case of their own.
  double ms() const { return wall.empty() ? 0 : median(wall); }
  double low() const { return wall.empty() ? 0 : *std::min_element(wall.begin(), wall.end()); }
  double high() const { return wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end()); }
  double cpuMs() const { return cpu.empty() ? 0 : median(cpu); }
  // From units of 1024 bytes to units of 1024 * 1024: 262144 KB gives 256.0.
  double rssMb() const { return static_cast<double>(rssKb) / 1024.0; }
};

// What one case leaves behind for the tables printed at the end. The pointer goes to the constant
// array of cases, so it stays good when rows are moved.
struct Row {
  const Case* c = nullptr;
  std::int64_t targets = 0;
  ReadPlan plan;
  std::int64_t matches = 0;
  Timing all;
  Timing today;
  Timing one;
  std::vector<double> limit;
  // Stays true when neither --baseline nor --one asks for a comparison.
  bool same = true;
};

void usage() {
  std::fprintf(stderr,
               "usage: vesk-xmatch-bench [--find PATH] [--baseline PATH] [--runs N] "
               "[--only NAME,...] [--threads N] [--one] [--targets-scale S] [--work DIR] "
               "[--keep] CATALOGUE\n"
               "  CATALOGUE          the folder with vesk.cfg, as vesk-gencat writes it\n"
               "  --find PATH        the program to time (default: vesk-find of this build)\n"
               "  --baseline PATH    another vesk-find to time beside it, whose tables must "
               "be the same\n"
               "  --runs N           timed rounds per case after one warm-up (default 3)\n"
               "  --only NAMES       run only the named cases (t100k-5s, t1k-1m, t1m-2s, "
               "f1k-60s, f100k-5s, f1m-2s, t10m-2s)\n"
               "  --threads N        the threads of the runs and of the limit (default: the "
               "cores)\n"
               "  --one              also time vesk-find with one thread\n"
               "  --targets-scale S  so many times the targets of each case (default 1)\n"
               "  --work DIR         where target lists and tables go (default: TMPDIR or "
               "/tmp)\n"
               "  --keep             keep the target lists and the tables\n");
}

// False means that the usage should be shown. An option that lacks its value matches no branch
// with hasValue and, as it begins with a dash, ends in the last one.
bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--find" && hasValue) {
      options.find = argv[++i];
    } else if (arg == "--baseline" && hasValue) {
      options.baseline = argv[++i];
    } else if (arg == "--runs" && hasValue) {
      if (!parseNumber(argv[++i], options.runs) || options.runs < 1) return false;
    } else if (arg == "--threads" && hasValue) {
      if (!parseNumber(argv[++i], options.threads) || options.threads < 1) return false;
    } else if (arg == "--one") {
      options.one = true;
    } else if (arg == "--targets-scale" && hasValue) {
      // Written as not greater than 0 so that a NaN is refused too; a test for <= 0 would let it
      // pass.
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

// Makes the path absolute and checks that it may be executed, so a wrong path ends the run before
// the catalogue is loaded or any targets are written.
std::string programAt(const std::string& path) {
  const std::string absolute = fs::absolute(path).string();
  if (::access(absolute.c_str(), X_OK) != 0) fail("no program at " + absolute);
  return absolute;
}

// Prepares the catalogue and its open files, measures the bare start of vesk-find, runs the chosen
// cases one by one, and prints the tables only once all are done. A bad run or a differing table
// is noted in failed and reported after the tables, so the figures can still be seen.
int drive(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    usage();
    return 2;
  }
  if (options.find.empty()) options.find = findBeside(argv[0], "vesk-find", VESK_FIND_BINARY);
  options.find = programAt(options.find);
  if (!options.baseline.empty()) options.baseline = programAt(options.baseline);
  options.catalogue = fs::absolute(options.catalogue).lexically_normal().string();
  if (options.work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options.work = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  options.work = fs::absolute(options.work).string();
  // hardware_concurrency may return 0 when the number is not known, hence at least 1.
  const int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  const int allThreads = options.threads > 0 ? options.threads : cores;

  const std::vector<Zone> zones = loadCatalogue(options.catalogue);
  std::vector<int> files;
  for (const Zone& zone : zones) {
    // Opened in the order of zones, so that a piece's zone index finds its file. O_CLOEXEC keeps
    // these descriptors out of the programs being timed.
    const int fd = ::open(zone.starPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot read " + zone.starPath);
    files.push_back(fd);
  }
  // The catalogue is opened a second time through the search library, because plannedReads needs
  // its own object; zones above supplies the file paths and the bin counts.
  vesk::Catalogue catalogue;
  if (const vesk::SearchStatus opened = catalogue.open(options.catalogue); !opened.ok()) {
    fail(opened.words);
  }
  std::printf("vesk-xmatch-bench: %s\n", options.find.c_str());
  if (!options.baseline.empty()) std::printf("today:      %s\n", options.baseline.c_str());
  std::printf("catalogue:  %s\n", options.catalogue.c_str());
  std::printf(
      "machine:    %d cores, runs and the limit with %d threads; %d timed rounds per case "
      "after one warm-up; medians in ms\n",
      cores, allThreads, options.runs);
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) {
    std::printf("load:       %.2f %.2f %.2f at the start\n", load[0], load[1], load[2]);
  }
  std::printf("\n");

  // The process id keeps two benchmarks that share a work directory from writing over each other's
  // files.
  const std::string prefix = options.work + "/vesk-xmatch-bench-" + std::to_string(::getpid());
  const std::string errPath = prefix + "-stderr.txt";
  bool failed = false;
  // What any run of vesk-find costs: start, load, exit.
  std::vector<double> startup;
  // The median of five starts is the third smallest, so one slow first start does not count.
  for (int r = 0; r < 5; ++r) {
    startup.push_back(runFind(options.find, {"--version"}, errPath).wallMs);
  }
  const double startupMs = median(startup);
  std::vector<Row> rows;
  unsigned seed = 1;
  for (const Case& c : cases) {
    // Counted up before the --only test, so a case keeps its seed whichever others are left out:
    // t1m-2s, the third, has seed 4 either way.
    ++seed;
    if (!options.only.empty() &&
        std::find(options.only.begin(), options.only.end(), c.name) == options.only.end()) {
      continue;
    }
    Row row;
    row.c = &c;
    // Rounded to the nearest whole number, but at least one target: a scale of 0.25 turns 1,000
    // into 250, and 0.0001 gives 0.1, which rounds to 0 and becomes 1.
    row.targets = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(c.targets) * options.targetsScale));
    const std::string targetPath = prefix + "-" + c.name + ".csv";
    const std::string allPath = prefix + "-" + c.name + "-all.csv";
    const std::string todayPath = prefix + "-" + c.name + "-today.csv";
    const std::string onePath = prefix + "-" + c.name + "-one.csv";
    writeTargets(targetPath, row.targets, c.field, seed);

    // What is read, from the list as vesk-find reads it.
    {
      // Lives in a block of its own, so the target table is freed before any timed run; the plan
      // keeps only reads and totals.
      vesk::TargetSource source;
      source.path = targetPath;
      source.radiusDeg = vesk::readAngle(c.radius).degrees;
      const vesk::TargetTable targets = vesk::readTargets(source, cores);
      row.plan = planReads(zones, targets, catalogue, allThreads);
    }

    const auto arguments = [&](int threads, const std::string& out) {
      return std::vector<std::string>{"--catalogue", options.catalogue,
                                      "--targets",   targetPath,
                                      "--radius",    c.radius,
                                      "--format",    "csv",
                                      "--output",    out,
                                      "--threads",   std::to_string(threads)};
    };
    // Must be called right after its run, since the next one uses the same error file. Any text
    // there counts as a failure even with exit status 0. The result is handed back unchanged, so
    // the call can wrap a run inside Timing::add.
    const auto check = [&](const RunResult& run) {
      const std::string errors = readFile(errPath);
      if (run.status != 0 || !errors.empty()) {
        std::fprintf(stderr, "vesk-xmatch-bench: %s: exit status %d, error stream: %s\n", c.name,
                     run.status, errors.c_str());
        failed = true;
      }
      return run;
    };
    // The warm-up's time is dropped, but its exit status and error stream are checked like those
    // of the other runs.
    check(runFind(options.find, arguments(allThreads, allPath), errPath));
    (void)timeReads(row.plan, files, allThreads);
    // The programs take turns within a round, so a slow spell of the machine is spread over the
    // columns instead of falling on one.
    for (int r = 0; r < options.runs; ++r) {
      row.all.add(check(runFind(options.find, arguments(allThreads, allPath), errPath)));
      if (!options.baseline.empty()) {
        row.today.add(check(runFind(options.baseline, arguments(allThreads, todayPath), errPath)));
      }
      if (options.one) row.one.add(check(runFind(options.find, arguments(1, onePath), errPath)));
      row.limit.push_back(timeReads(row.plan, files, allThreads));
    }
    // Each round writes to the same paths, so the tables compared are those of the last round.
    // They must agree to the byte, the order of their rows included.
    const std::string table = readFile(allPath);
    if (!options.baseline.empty()) row.same = row.same && table == readFile(todayPath);
    if (options.one) row.same = row.same && table == readFile(onePath);
    if (!row.same) failed = true;
    // One line is the header: 4 line ends mean 3 matches. An empty file would give -1, which is
    // raised to 0.
    row.matches = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::count(table.begin(), table.end(), '\n')) - 1);
    if (!options.keep) {
      // The last two files exist only with --baseline and --one; fs::remove just returns false for
      // a file that is not there.
      for (const std::string& path : {targetPath, allPath, todayPath, onePath}) fs::remove(path);
    }
    rows.push_back(std::move(row));
  }
  fs::remove(errPath);
  for (const int fd : files) ::close(fd);

  std::printf("startup    vesk-find --version: %.1f ms\n", startupMs);
  for (const Row& row : rows) std::printf("%-9s  %s\n", row.c->name, row.c->what);
  std::printf("\n%-9s %8s %8s %8s %8s %8s %9s %15s %8s %7s %9s %7s %7s %7s %7s %7s %7s\n", "case",
              "targets", "matches", "bins MB", "read MB", "rchar MB", "all", "range", "limit",
              "x limit", "today", "x all", "cpu", "cpu t", "RSS", "RSS t", "one");
  for (const Row& row : rows) {
    char range[32];
    std::snprintf(range, sizeof range, "%.1f-%.1f", row.all.low(), row.all.high());
    // Never the median of an empty list, since --runs must be at least 1 and each round adds one
    // value.
    const double limitMs = median(row.limit);
    // The x limit column is the time of all over the limit, so 300 ms against 150 ms shows 2.00.
    // The x all column is today over all, so above 1 means that the baseline is slower; it shows 0
    // without a baseline.
    std::printf(
        "%-9s %8lld %8lld %8.1f %8.1f %8.1f %9.1f %15s %8.1f %7.2f %9.1f %7.2f %7.0f %7.0f %7.1f "
        "%7.1f %7.1f%s\n",
        row.c->name, static_cast<long long>(row.targets), static_cast<long long>(row.matches),
        static_cast<double>(row.plan.binBytes) / 1e6,
        static_cast<double>(row.plan.rangeBytes) / 1e6,
        static_cast<double>(row.all.readBytes) / 1e6, row.all.ms(), range, limitMs,
        row.all.ms() / limitMs, row.today.ms(),
        row.today.wall.empty() ? 0.0 : row.today.ms() / row.all.ms(), row.all.cpuMs(),
        row.today.cpuMs(), row.all.rssMb(), row.today.rssMb(), row.one.ms(),
        row.same ? "" : "  (tables differ!)");
  }
  std::printf(
      "\nbins MB: every bin some target's cone touches (what a cross-match read before it read "
      "ranges);\nread MB: the records the cross-match reads (its own plan); rchar MB: what "
      "vesk-find read in all,\nthe target list included; all: wall time of vesk-find with all "
      "threads (range: over the rounds);\nlimit: the records read once on as many threads; "
      "today: the --baseline program; x all: today / all;\ncpu, cpu t: user + system time of all "
      "and today; "
      "RSS, RSS t: peak resident size in MB of all and today; one: one thread.\n");
  std::printf("\nTargets\n");
  for (const Row& row : rows) {
    std::printf("  %-9s all cores vs the limit: %.2fx (target 2x)", row.c->name,
                row.all.ms() / median(row.limit));
    // Cases with a target of 0, such as t10m-2s, get no memory figure here.
    if (row.c->memoryTargetMb > 0) {
      std::printf("; peak memory %.1f MB (target %.0f MB)", row.all.rssMb(), row.c->memoryTargetMb);
    }
    std::printf("\n");
  }
  if (::getloadavg(load, 3) == 3) {
    std::printf("load:       %.2f %.2f %.2f at the end\n", load[0], load[1], load[2]);
  }
  // Comes last, so that a failed benchmark still prints its tables before it ends with an error.
  if (failed) {
    fail(
        "a run failed, wrote to the error stream, or the tables of the programs or of 1 and "
        "all threads differ");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return vesk::bench::runDriver("vesk-xmatch-bench", drive, argc, argv);
}
