// vesk-bench: runs a fixed set of queries of the built vesk against a
// catalogue from vesk-gencat and sets each against the bytes it must move.
//
//   vesk-bench [--vesk PATH] [--runs N] [--only NAME,...] [--work DIR] [--keep] CATALOGUE
//
// CATALOGUE is the folder that holds vesk.cfg; vesk runs there, with standard
// input from /dev/null, standard output to a file and no controlling terminal
// (so the banner goes nowhere). Per query, after one warm-up run that also
// brings the star files into the page cache, every round times one vesk run
// and, in the same round, the two halves of the read-and-write limit:
//   read:  the records vesk must read, with one open per zone scan call and
//          one read per chunk into one buffer, touched beforehand;
//   write: the bytes of the listing written to a new file, 1 MiB at a time.
// The table shows the medians of the rounds.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sky_model.h"
#include "catalogue/catalogue_format.h"
#include "catalogue/star_buffer.h"
#include "catalogue/star_scan.h"
#include "catalogue/zone_config.h"
#include "sky/corner.h"
#include "sky/hms.h"
#include "text/descriptor_io.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vesk::bench;

using vesk::zoneCount;
constexpr auto recordBytes = static_cast<std::int64_t>(sizeof(vesk::StarRecord));
constexpr std::size_t writeBlock = 1 << 20;

struct Query {
  const char* name;
  const char* what;
  std::vector<std::string> arguments;
  const char* program = nullptr;  // another program than vesk, for a baseline
};

// The fixed set. A size is vesk's third argument, the half-size of the box.
const Query queries[] = {
    {"exec", "an empty program: what starting any process costs", {}, "/bin/true"},
    {"startup", "illegal size: start and exit only, no scan", {"0", "0", "0"}},
    {"mean", "0.25 deg at mean density", {"09:00:00", "-32:00", "0.25"}},
    {"dense", "0.5 deg on the plane", {"18:52:30", "+01:00", "0.5"}},
    {"limit", "5 deg across the plane, limit 14", {"06:20:00", "+12:00", "5", "14"}},
    {"ra-zero", "1 deg across ra 0 (2 segments, 2 zones)", {"00:02:00", "+53:00", "1"}},
    {"high-dec", "2 deg at dec +84 (2 zones)", {"03:30:00", "+84:00", "2"}},
    {"wide", "20 deg near the plane's pole", {"12:51:00", "+27:00", "20"}},
    {"decimal", "the dense box, plain decimal lines", {"18:52:30", "+01:00", "0.5", "-0"}},
    {"compact", "the dense box, compact decimal lines", {"18:52:30", "+01:00", "0.5", "-0", "-s"}},
    {"scan-only", "1 deg in the dark cloud: no star in the box", {"01:06:00", "+62:54", "1"}},
    // The queries of the performance targets.
    {"mean05", "0.5 deg at mean density", {"22:07:30", "41", "0.5"}},
    {"plane05", "0.5 deg in the plane", {"17:57", "-24:38", "0.5"}},
    {"limit5", "5 deg, limit 15", {"10:00", "20", "5", "15"}},
    {"razero1", "1 deg across ra 0", {"23:58", "30", "1"}},
    {"pole2", "2 deg near the pole", {"6:00", "86", "2"}},
    {"wide20", "20 deg, limit 12", {"6:00", "20", "20", "12"}},
    {"decimal1", "1 deg, plain decimal lines", {"5:30", "20", "1", "-0"}},
    {"compact05", "0.5 deg, compact decimal lines", {"19:30", "10", "0.5", "-0", "-s"}},
};

struct Options {
  std::string plain;  // vesk-plain, the limit as a program
  std::string vesk;
  int runs = 5;
  std::vector<std::string> only;
  std::string work;
  bool keep = false;
  std::string catalogue;
};

// One zone scan call: the chunks it reads from one star file.
struct ScanCall {
  std::string path;
  off_t offset = 0;
  std::vector<std::size_t> chunkBytes;
};

struct Plan {
  bool legal = false;
  std::int64_t selected = 0;  // records of the selected bins
  std::int64_t tested = 0;    // records looked at, up to the first past the box
  std::int64_t bytesRead = 0;
  std::vector<ScanCall> calls;
  double centreRaDeg = 0;
  double centreDecDeg = 0;
};

std::int32_t raAt(int fd, std::int64_t record) {
  unsigned char bytes[4];
  if (::pread(fd, bytes, 4, static_cast<off_t>(record * recordBytes)) != 4) {
    fail("a star file is shorter than its accelerator table");
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) << 24 |
                                   static_cast<std::uint32_t>(bytes[1]) << 16 |
                                   static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3]);
}

// What vesk does for the query: the same planner and the same bin
// selection, then per call the chunks up to the one that holds the first
// record past the segment's end (the star file is sorted by right ascension).
Plan planQuery(const std::vector<Zone>& zones, const Query& query) {
  Plan plan;
  if (query.program != nullptr) return plan;
  vesk::RegionPlan state;
  const double alpha = vesk::hms(query.arguments[0]);
  const double delta = vesk::hms(query.arguments[1]);
  const double size = vesk::hms(query.arguments[2]);
  plan.centreRaDeg = alpha * 15.0;
  plan.centreDecDeg = delta;
  if (vesk::corner(state, alpha, delta, size) != vesk::PlanStatus::ok) return plan;
  plan.legal = true;
  for (int i = 0; i < state.bandCount; ++i) {
    const Zone& zone = zones[static_cast<std::size_t>(
        vesk::zoneIndexOf(state.zoneNumber[static_cast<std::size_t>(i)]).value_or(0))];
    for (int j = 0; j < state.segmentCount; ++j) {
      const double raStart = state.raStart[static_cast<std::size_t>(j)];
      const double raEnd = state.raEnd[static_cast<std::size_t>(j)];
      const vesk::BinSelection selection = vesk::selectBins(zone.table, raStart, raEnd);
      std::int64_t base = selection.recordBase;
      const std::int64_t total = selection.totalRecords;
      plan.selected += total;
      ScanCall call{
          zone.starPath, static_cast<off_t>(std::max<std::int64_t>(base, 0) * recordBytes), {}};
      const std::int64_t chunkCount = (total - 1) / vesk::chunkRecords + 1;
      const std::int64_t lastChunk = total - (chunkCount - 1) * vesk::chunkRecords;
      const std::int64_t raHigh = vesk::boxLimits(raStart, raEnd, 0, 0).raHigh;
      const int fd = ::open(zone.starPath.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) fail("cannot open " + zone.starPath);
      for (std::int64_t chunk = 1; chunk <= chunkCount; ++chunk) {
        const std::int64_t n = chunk == chunkCount ? lastChunk : vesk::chunkRecords;
        if (n <= 0) break;
        call.chunkBytes.push_back(static_cast<std::size_t>(n * recordBytes));
        plan.bytesRead += n * recordBytes;
        if (raAt(fd, base + n - 1) <= raHigh) {
          plan.tested += n;
          base += n;
          continue;
        }
        // The first record past the end: the last one the scan looks at.
        std::int64_t low = 0;
        std::int64_t high = n - 1;
        while (low < high) {
          const std::int64_t middle = low + (high - low) / 2;
          if (raAt(fd, base + middle) > raHigh) {
            high = middle;
          } else {
            low = middle + 1;
          }
        }
        plan.tested += low + 1;
        break;
      }
      ::close(fd);
      plan.calls.push_back(std::move(call));
    }
  }
  return plan;
}

// The whole file, in memory that children do not inherit.
std::unique_ptr<Mapped> readMapped(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) fail("cannot read " + path);
  auto mapped = std::make_unique<Mapped>(static_cast<std::size_t>(info.st_size));
  readWhole(fd, mapped->data(), mapped->size(), path);
  ::close(fd);
  return mapped;
}

// The read half of the limit, milliseconds.
double timeReads(const Plan& plan, char* buffer) {
  const auto start = std::chrono::steady_clock::now();
  for (const ScanCall& call : plan.calls) {
    const int fd = ::open(call.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::lseek(fd, call.offset, SEEK_SET) != call.offset)
      fail("cannot read " + call.path);
    for (const std::size_t bytes : call.chunkBytes) readWhole(fd, buffer, bytes, call.path);
    ::close(fd);
  }
  return millisecondsSince(start);
}

// Removes the file an earlier run wrote, outside the timing: emptying a file
// whose pages the system is still writing to disk waits for the disk, which
// would be counted against whichever run met it.
void removeEarlierOutput(const std::string& path) {
  (void)::unlink(path.c_str());
}

// The write half of the limit, milliseconds.
double timeWrite(const std::string& path, const Mapped& bytes) {
  removeEarlierOutput(path);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create " + path);
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t block = std::min(writeBlock, bytes.size() - done);
    if (vesk::writeFully(fd, bytes.data() + done, block) != block) fail("cannot write " + path);
    done += block;
  }
  ::close(fd);
  return millisecondsSince(start);
}

// Runs a program in the catalogue folder, with the output of an earlier
// run removed first.
RunResult runWords(const Options& options, std::vector<std::string> words,
                   const std::string& outPath, const std::string& errPath) {
  removeEarlierOutput(outPath);
  return runCommand(std::move(words), options.catalogue, outPath, errPath);
}

// Runs the query's program.
RunResult runProgram(const Options& options, const Query& query, const std::string& outPath,
                     const std::string& errPath) {
  std::vector<std::string> words{query.program != nullptr ? query.program : options.vesk};
  words.insert(words.end(), query.arguments.begin(), query.arguments.end());
  return runWords(options, std::move(words), outPath, errPath);
}

// The limit as a program of its own: vesk-plain, which reads what the
// query's scan must read and writes as many bytes as its listing to standard
// output.
RunResult runPlain(const Options& options, const Plan& plan, std::int64_t listingBytes,
                   const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> words{options.plain, std::to_string(listingBytes)};
  for (const ScanCall& call : plan.calls) {
    std::string chunks;
    for (const std::size_t bytes : call.chunkBytes) {
      if (!chunks.empty()) chunks += ',';
      chunks += std::to_string(bytes);
    }
    words.push_back(call.path);
    words.push_back(std::to_string(call.offset));
    words.push_back(chunks.empty() ? "-" : chunks);
  }
  return runWords(options, std::move(words), outPath, errPath);
}

struct Row {
  const Query* query;
  Plan plan;
  std::int64_t lines = 0;
  std::int64_t outBytes = 0;
  double veskMs = 0;
  double cpuMs = 0;
  double readMs = 0;
  double writeMs = 0;
  double plainMs = 0;
  long maxRssKb = 0;
  double densityPerSqDeg = 0;
  double limitMs() const { return readMs + writeMs; }
};

void usage() {
  std::fprintf(
      stderr,
      "usage: vesk-bench [--vesk PATH] [--runs N] [--only NAME,...] [--work DIR] [--keep] "
      "CATALOGUE\n"
      "  CATALOGUE   the folder with vesk.cfg, as vesk-gencat writes it\n"
      "  --vesk      the program to time (default: vesk beside this one or one folder up)\n"
      "  --runs N    timed rounds per query after one warm-up (default 5)\n"
      "  --only      run only the named queries (exec and startup are always run)\n"
      "  --work DIR  where the listings are written (default: CATALOGUE)\n"
      "  --keep      keep the listing of the last query\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--vesk" && hasValue) {
      options.vesk = argv[++i];
    } else if (arg == "--runs" && hasValue) {
      if (!parseNumber(argv[++i], options.runs) || options.runs < 1) return false;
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

double scaleOf(const std::string& dir) {
  std::ifstream info(dir + "/gencat.txt");
  std::string word;
  double scale = 0;
  while (info >> word) {
    if (word == "scale" && info >> scale) return scale;
  }
  return 0;
}

std::int64_t countLines(const Mapped& text) {
  return static_cast<std::int64_t>(std::count(text.data(), text.data() + text.size(), '\n'));
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

int drive(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    usage();
    return 2;
  }
  if (options.vesk.empty()) options.vesk = findBeside(argv[0], "vesk", VESK_BINARY);
  options.vesk = fs::absolute(options.vesk).string();
  options.catalogue = fs::absolute(options.catalogue).lexically_normal().string();
  if (options.work.empty()) options.work = options.catalogue;
  options.work = fs::absolute(options.work).string();
  if (::access(options.vesk.c_str(), X_OK) != 0) fail("no program at " + options.vesk);
  options.plain = findBeside(argv[0], "vesk-plain", VESK_PLAIN_BINARY);
  if (::access(options.plain.c_str(), X_OK) != 0) fail("no program at " + options.plain);

  const std::vector<Zone> zones = loadCatalogue(options.catalogue);
  const double scale = scaleOf(options.catalogue);
  const std::string outPath = options.work + "/bench-listing.txt";
  const std::string errPath = options.work + "/bench-stderr.txt";
  const std::string writePath = options.work + "/bench-write.txt";

  std::printf("vesk-bench: %s\n", options.vesk.c_str());
  std::printf("catalogue:  %s (scale %g)\n", options.catalogue.c_str(), scale);
  std::printf("machine:    %u cores; %d timed runs per query after one warm-up; medians in ms\n\n",
              std::thread::hardware_concurrency(), options.runs);

  // The read buffer is as large as vesk's star buffer and touched once, so
  // that the reads measure the copy out of the page cache alone.
  const std::size_t bufferBytes = static_cast<std::size_t>(vesk::chunkRecords) * recordBytes;
  const Mapped buffer(bufferBytes);
  std::memset(buffer.data(), 1, bufferBytes);

  std::vector<Row> rows;
  bool failed = false;
  for (const Query& query : queries) {
    const std::string_view name = query.name;
    if (name != "startup" && name != "exec" && !options.only.empty() &&
        std::find(options.only.begin(), options.only.end(), name) == options.only.end()) {
      continue;
    }
    Row row{&query, planQuery(zones, query)};
    row.densityPerSqDeg =
        vesk::bench::fullScaleDensity(row.plan.centreRaDeg, row.plan.centreDecDeg) *
        (scale > 0 ? scale : 1);
    if (query.program != nullptr && ::access(query.program, X_OK) != 0) continue;
    const int wantStatus = row.plan.legal || query.program != nullptr ? 0 : 1;
    const RunResult warm = runProgram(options, query, outPath, errPath);
    const std::unique_ptr<Mapped> listingBytes = readMapped(outPath);
    const Mapped& listing = *listingBytes;
    const std::string errors = readFile(errPath);
    if (warm.status != wantStatus || !errors.empty()) {
      std::fprintf(stderr, "vesk-bench: %s: exit status %d, error stream: %s\n", query.name,
                   warm.status, errors.c_str());
      failed = true;
    }
    row.lines = countLines(listing);
    row.outBytes = static_cast<std::int64_t>(listing.size());
    (void)timeReads(row.plan, buffer.data());
    (void)timeWrite(writePath, listing);

    std::vector<double> veskTimes;
    std::vector<double> cpu;
    std::vector<double> reads;
    std::vector<double> writes;
    std::vector<double> plains;
    row.maxRssKb = warm.maxRssKb;
    const bool withPlain = row.plan.legal;
    if (withPlain && runPlain(options, row.plan, row.outBytes, writePath, errPath).status != 0) {
      failed = true;
    }
    for (int r = 0; r < options.runs; ++r) {
      const RunResult run = runProgram(options, query, outPath, errPath);
      if (run.status != wantStatus) failed = true;
      veskTimes.push_back(run.wallMs);
      cpu.push_back(run.cpuMs);
      row.maxRssKb = std::max(row.maxRssKb, run.maxRssKb);
      reads.push_back(timeReads(row.plan, buffer.data()));
      writes.push_back(timeWrite(writePath, listing));
      if (withPlain) {
        plains.push_back(runPlain(options, row.plan, row.outBytes, writePath, errPath).wallMs);
      }
    }
    row.veskMs = median(veskTimes);
    row.cpuMs = median(cpu);
    row.readMs = median(reads);
    row.writeMs = median(writes);
    if (withPlain) row.plainMs = median(plains);
    rows.push_back(std::move(row));
  }
  std::error_code ignored;
  fs::remove(writePath, ignored);
  fs::remove(errPath, ignored);
  if (!options.keep) fs::remove(outPath, ignored);

  std::printf("%-10s %s\n", "query", "arguments: what");
  for (const Row& row : rows) {
    const std::string arguments = row.query->program != nullptr
                                      ? std::string(row.query->program)
                                      : "vesk " + joined(row.query->arguments);
    if (row.plan.legal) {
      std::printf("%-10s %s: %s (%.0f stars/deg2 at the centre)\n", row.query->name,
                  arguments.c_str(), row.query->what, row.densityPerSqDeg);
    } else {
      std::printf("%-10s %s: %s\n", row.query->name, arguments.c_str(), row.query->what);
    }
  }
  std::printf("\n%-10s %10s %10s %8s %9s %8s %8s %8s %8s %8s %7s %8s %7s %7s\n", "query",
              "selected", "tested", "read MB", "lines", "out MB", "vesk", "cpu", "read", "write",
              "ratio", "plain", "x plain", "RSS MB");
  const Row* startup = nullptr;
  const Row* dense = nullptr;
  const Row* scanOnly = nullptr;
  const Row* largest = nullptr;
  const Row* largestByPlain = nullptr;
  for (const Row& row : rows) {
    const std::string_view name = row.query->name;
    if (name == "startup") startup = &row;
    if (name == "dense") dense = &row;
    if (name == "scan-only") scanOnly = &row;
    if (largest == nullptr || row.maxRssKb > largest->maxRssKb) largest = &row;
    char ratio[16] = "-";
    char plain[16] = "-";
    char byPlain[16] = "-";
    if (row.plan.legal) {
      std::snprintf(ratio, sizeof ratio, "%.2f", row.veskMs / row.limitMs());
      std::snprintf(plain, sizeof plain, "%.2f", row.plainMs);
      std::snprintf(byPlain, sizeof byPlain, "%.2f", row.veskMs / row.plainMs);
      if (largestByPlain == nullptr ||
          row.veskMs / row.plainMs > largestByPlain->veskMs / largestByPlain->plainMs) {
        largestByPlain = &row;
      }
    }
    std::printf("%-10s %10lld %10lld %8.2f %9lld %8.2f %8.2f %8.2f %8.2f %8.2f %7s %8s %7s %7.1f\n",
                row.query->name, static_cast<long long>(row.plan.selected),
                static_cast<long long>(row.plan.tested),
                static_cast<double>(row.plan.bytesRead) / 1e6, static_cast<long long>(row.lines),
                static_cast<double>(row.outBytes) / 1e6, row.veskMs, row.cpuMs, row.readMs,
                row.writeMs, ratio, plain, byPlain, static_cast<double>(row.maxRssKb) / 1024.0);
  }
  std::printf(
      "\nselected: records of the selected bins; tested: records looked at up to the first past "
      "the box;\nread MB: the chunks read; vesk: wall time of the whole process; cpu: its user + "
      "system time;\nread, write: the two halves of the limit; ratio: vesk / (read + write);\n"
      "plain: vesk-plain, a plain program that reads the same chunks and writes as many bytes,\n"
      "start-up included; x plain: vesk / plain.\n");

  std::printf("\nTargets\n");
  if (scanOnly != nullptr) {
    if (scanOnly->lines != 0)
      std::printf("  (the scan-only query listed lines: not a scan-only figure)\n");
    const double net = scanOnly->veskMs - (startup != nullptr ? startup->veskMs : 0);
    std::printf(
        "  scan-only vs one read of the same bytes: %.2fx (target 1.3x); less the start-up "
        "run: %.2fx\n",
        scanOnly->veskMs / scanOnly->readMs, net / scanOnly->readMs);
  }
  if (dense != nullptr) {
    const double net = dense->veskMs - (startup != nullptr ? startup->veskMs : 0);
    std::printf("  dense field vs read + write: %.2fx (target 2x); less the start-up run: %.2fx\n",
                dense->veskMs / dense->limitMs(), net / dense->limitMs());
  }
  if (largestByPlain != nullptr) {
    std::printf("  every query vs the plain program: at most %.2fx, query %s (target 2x)\n",
                largestByPlain->veskMs / largestByPlain->plainMs, largestByPlain->query->name);
  }
  if (largest != nullptr) {
    std::printf("  peak memory: %.1f MB resident, query %s (target 16 MB)\n",
                static_cast<double>(largest->maxRssKb) / 1024.0, largest->query->name);
  }
  std::printf("  lines per second: vesk-micro\n");
  if (failed) fail("a run ended with an unexpected status or wrote to the error stream");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return vesk::bench::runDriver("vesk-bench", drive, argc, argv);
}
