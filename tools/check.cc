/*
 * Reads a catalogue step by step and turns whatever does not fit into one-line problems, handed to
 * the caller's emit function. Parsed options go to checkCatalogue, which first settles the
 * configuration and the zones that can be reached, then takes each zone's table and star records,
 * and last, on request, the checksums. A zone's table is read before its stars because it decides
 * which tests the stars can be put to. Problems clears the progress line before it emits, so the
 * two do not mix on a terminal. The counts gathered in CheckResult become the summary line.
 */
#include "check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "catalogue/cio.h"
#include "catalogue/zone_config.h"
#include "format/catalogue_format.h"
#include "manifest.h"
#include "query/query_state.h"
#include "textfields/read_status.h"
#include "textfields/run_end.h"
#include "tool_output.h"

namespace vesk {

// The limits in this text are written out by hand. The 10 problems of each file must follow
// shownPerFile, and the 96 bins must follow binCount.
const std::string checkHelp =
    "Usage: vesk-check [OPTION]... [ZONE]...\n"
    "Checks the vesk catalogue named by vesk.cfg in the working directory, reading\n"
    "it as vesk does: the configuration, each zone's entry, its accelerator file of\n"
    "96 bins and its star file, record by record (sorted by right ascension, inside\n"
    "the zone and inside the bin). With ZONE numbers (0, 75, ..., 1725) only those\n"
    "zones are checked, for instance the zones of one disk.\n"
    "\n"
    "Options:\n"
    "  -C, --directory DIR  check the catalogue of DIR/vesk.cfg instead, as vesk\n"
    "                       would read it when run from DIR\n"
    "  -a, --all            show every problem (else the first 10 of each file)\n"
    "      --sums           also verify the zone files against the SHA256SUMS that\n"
    "                       vesk-mkcat writes beside them (a catalogue without one\n"
    "                       is checked as without --sums)\n"
    "  -h, --help           show this text and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Each problem is one line on standard output, then a summary line follows.\n"
    "When the error stream is a terminal it shows how far the reading has got.\n"
    "\n"
    "Exit status: 0 when the catalogue has no problem, 1 when it has one, 2 when it\n"
    "could not be checked (a usage error, no vesk.cfg to open, standard output that\n"
    "cannot be written).\n";

// VESK_VERSION must be a string literal, since it is joined to its neighbours by literal
// concatenation.
const std::string checkVersion = "vesk-check " VESK_VERSION "\n";

namespace {

constexpr int shownPerFile = 10;

// Status 2 keeps a wrong command line apart from status 1, a catalogue with problems. Callers rely
// on this not returning: they go on without a return of their own.
[[noreturn]] void usageError(const std::string& problem) {
  endRun(2, EndChannel::errorStream, "vesk-check: " + problem + "\nTry 'vesk-check --help'.\n");
}

std::string number(std::int64_t value) {
  return std::to_string(value);
}

// The progress line: rewritten in place, at most a few times a second.
class Progress {
 public:
  // what, when not empty, says what the reading is for ("checksums ").
  Progress(bool enabled, std::int64_t totalBytes, std::string what = {})
      : enabled_(enabled), total_(totalBytes), what_(std::move(what)) {}
  // Leaving the scope by any path wipes the line, so nothing printed later starts behind its
  // remains.
  ~Progress() { clear(); }

  // Within 200 ms of the last update a call is dropped unless the file has changed, so a new file
  // name shows at once however short the file before it was.
  void show(const std::string& file, std::int64_t doneBytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(200) && file == file_) return;
    last_ = now;
    file_ = file;
    // With nothing to read the share is 100, which also avoids a division by zero.
    const double percent =
        total_ > 0 ? 100.0 * static_cast<double>(doneBytes) / static_cast<double>(total_) : 100.0;
    char line[160];
    std::snprintf(line, sizeof line, "\rvesk-check: %s%3.0f%%  %.2f of %.2f GB  %s", what_.c_str(),
                  percent, static_cast<double>(doneBytes) / 1e9, static_cast<double>(total_) / 1e9,
                  file.c_str());
    std::string text = line;
    // The width is taken before padding. If the line before had 60 characters and this one has 55,
    // five blanks cover the old tail, and 55 is what the next call compares with.
    const std::size_t width = text.size();
    if (width < shownWidth_) text.append(shownWidth_ - width, ' ');
    shownWidth_ = width;
    writeOut(STDERR_FILENO, text);
    shown_ = true;
  }

  void clear() {
    if (!shown_) return;
    // A carriage return at each end: the first goes to the start of the line, the blanks overwrite
    // the text, and the last leaves the cursor at column one for whatever is printed next.
    std::string blank(shownWidth_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    writeOut(STDERR_FILENO, blank);
    shown_ = false;
    shownWidth_ = 0;
  }

 private:
  bool enabled_;
  std::int64_t total_;
  std::string what_;
  bool shown_ = false;
  std::size_t shownWidth_ = 0;
  std::string file_;
  std::chrono::steady_clock::time_point last_;
};

// The problems of one run, and of the file at hand, of which only the first
// few are shown.
class Problems {
 public:
  // Both references are kept, not copied, so the emit function and the progress line must outlive
  // this object.
  Problems(const std::function<void(const std::string&)>& emit, Progress& progress, bool showAll)
      : emit_(emit), progress_(progress), showAll_(showAll) {}

  void startFile(const std::string& path) {
    endFile();
    path_ = path;
    inFile_ = 0;
  }

  // The total counts hidden problems as well. With showAll_ the per-file count is not advanced at
  // all, since the left side of the test already decides.
  void add(const std::string& text) {
    ++total_;
    if (showAll_ || ++inFile_ <= shownPerFile) {
      progress_.clear();
      emit_(path_ + ": " + text);
    }
  }

  // With 13 problems in a file, 10 have been shown and this reports 3 more. Resetting the count
  // makes a second call harmless. There is no destructor to do this, so the last file of a run
  // needs an explicit call.
  void endFile() {
    if (!showAll_ && inFile_ > shownPerFile) {
      progress_.clear();
      const std::int64_t hidden = inFile_ - shownPerFile;
      emit_(path_ + ": " + number(hidden) + (hidden == 1 ? " more problem" : " more problems") +
            " not shown (--all shows them)");
    }
    inFile_ = 0;
  }

  std::int64_t total() const { return total_; }

 private:
  const std::function<void(const std::string&)>& emit_;
  Progress& progress_;
  bool showAll_;
  std::string path_;
  std::int64_t inFile_ = 0;
  std::int64_t total_ = 0;
};

// Where a path that vesk opens lies, seen from this process.
std::string located(const CheckOptions& options, const std::string& path) {
  // The result is for opening files only; problem lines keep the path as vesk would write it. With
  // directory "disk", "cat/zone0825.acc" becomes "disk/cat/zone0825.acc", while an absolute path
  // stays as it is.
  if (options.directory == "." || path.starts_with('/')) return path;
  return options.directory + "/" + path;
}

// Reads the catalogue directory, the first value of vesk.cfg. Gives it, or
// nothing after a problem.
std::optional<std::string> readCatalogueDir(InStream& config, Problems& problems) {
  const CatalogueDirectory directory = readCatalogueDirectory(config);
  switch (directory.status) {
    case DirectoryStatus::ok:
      // File names are later put straight behind this prefix, with no separator added.
      return directory.prefix;
    case DirectoryStatus::tooLong:
      problems.add("the catalogue directory has " +
                   number(static_cast<std::int64_t>(directory.prefix.size())) +
                   " characters; with more than 68 the paths of its files are cut");
      break;
    case DirectoryStatus::unreadable:
      problems.add("the catalogue directory cannot be read (" +
                   std::string(readErrorText(directory.readStatus)) + ")");
      break;
    case DirectoryStatus::nullValue:
      problems.add("the catalogue directory is a null value; write it in apostrophes");
      break;
    case DirectoryStatus::noValue:
      problems.add("holds no value; its first line must name the catalogue directory");
      break;
    case DirectoryStatus::unended:
      problems.add("ends on the line of the catalogue directory, without a line end");
      break;
  }
  return std::nullopt;
}

// When usable is false, the star file is still scanned for order and zone limits, but its record
// count and its bins are not compared with the table. Negative counts add nothing to total.
struct Table {
  AcceleratorTable bins;
  bool usable = false;  // read whole and the bins follow one another
  std::int64_t total = 0;
};

Table readTable(const std::string& path, Problems& problems) {
  Table table;
  const TableLoad load = loadZoneTable(path, table.bins);
  if (load.status == TableStatus::cannotOpen) {
    problems.add("cannot be opened");
    return table;
  }
  if (load.shortLine > 0) {
    // Both numbers being 96 means that only the end of the last line is missing, which deserves a
    // clearer message than a count of 96 lines where 96 are wanted.
    if (load.shortLine == binCount && load.lines == binCount) {
      problems.add("line 96 is cut short by the end of the file");
    } else {
      problems.add("has " + number(load.lines) + (load.lines == 1 ? " line" : " lines") +
                   "; vesk reads 96");
    }
    return table;
  }
  for (const int line : load.badLines) {
    problems.add("line " + number(line) +
                 ": a field holds a character other than a digit, a blank or a sign");
  }
  // A line with a bad character has no dependable numbers, so the bins are not compared and the
  // table stays unusable.
  if (!load.badLines.empty()) return table;

  bool contiguous = true;
  // The record at which the coming bin should begin, counted from 1. It is 64 bits wide because a
  // first record plus a count may exceed 32 bits.
  std::int64_t next = 1;
  for (int k = 0; k < binCount; ++k) {
    const auto bin = static_cast<std::size_t>(k);
    const std::int32_t first = table.bins.accFirst[bin];
    const std::int32_t count = table.bins.accCount[bin];
    if (count < 0) {
      problems.add("bin " + number(k + 1) + " has a negative count, " + number(count));
      contiguous = false;
    }
    if (first != next) {
      problems.add("bin " + number(k + 1) + " begins at record " + number(first) +
                   (k == 0
                        ? std::string("; the first bin begins at record 1")
                        : "; right after bin " + number(k) + " it would begin at " + number(next)));
      contiguous = false;
    }
    // Counting on from where the bin really begins keeps one gap from being reported again for
    // every later bin. If bin 1 has records 1 to 5 and bin 2 begins at 7 with 3 records, only bin
    // 2 is reported, and bin 3 is expected at 10.
    next = std::int64_t{first} + std::max(count, 0);
    table.total += std::max(count, 0);
  }
  table.usable = contiguous;
  return table;
}

// Reads every record of the star file and tests it.
void scanStarFile(const std::string& path, const std::string& shownPath, std::int32_t zone,
                  const Table& table, std::int64_t fileRecords, std::int64_t& doneBytes,
                  Progress& progress, Problems& problems, CheckResult& result) {
  const int fd = c_roopen(path.c_str());
  if (fd < 0) {
    problems.add("cannot be opened");
    return;
  }
  // The zones that reach this point come from zoneNumberOf or have passed zoneIndexOf in the
  // argument parser, so the fallback 0 serves only to unwrap the optional.
  const int zoneIndex = zoneIndexOf(zone).value_or(0);
  const std::int64_t spdLow = std::int64_t{zoneIndex} * zoneHeight;
  const std::int64_t spdHigh = spdLow + zoneHeight;  // below it, except at the pole
  const bool lastZone = zoneIndex == zoneCount - 1;
  std::unique_ptr<StarRecord[]> chunk(new StarRecord[chunkRecords]);
  // The lowest possible value, so the first record cannot count as out of order.
  std::int32_t previousRa = INT32_MIN;
  std::size_t bin = 0;
  for (std::int64_t done = 0; done < fileRecords;) {
    // The last chunk takes just the remaining records. Bytes after the last whole record are not
    // read.
    const auto n =
        static_cast<std::int32_t>(std::min<std::int64_t>(chunkRecords, fileRecords - done));
    if (c_reader(fd, chunk.get(), n * static_cast<std::int32_t>(sizeof(StarRecord))) != 0) {
      // The loop is left by break, not return, so that the file is still closed below. Records of
      // earlier chunks stay counted.
      problems.add("cannot be read past record " + number(done));
      break;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const StarRecord& star = chunk[static_cast<std::size_t>(i)];
      const std::int64_t record = done + i + 1;
      if (star.ra < previousRa) {
        problems.add("record " + number(record) + ": ra " + number(star.ra) +
                     " is below the ra of the record before, " + number(previousRa) +
                     ": not sorted by right ascension");
      }
      // Updated even after a problem, so one drop gives one line: for 50, 20, 30 only the 20 is
      // reported. Equal values are in order.
      previousRa = star.ra;
      // A star exactly on the upper edge belongs to the next zone. The last zone has no next one,
      // so there the edge itself is allowed.
      if (star.spd < spdLow || star.spd > spdHigh || (star.spd == spdHigh && !lastZone)) {
        problems.add("record " + number(record) + ": spd " + number(star.spd) +
                     " lies outside zone " + number(zone) + " (" + number(spdLow) + " to " +
                     (lastZone ? "" : "below ") + number(spdHigh) + ")");
      }
      if (table.usable && record <= table.total) {
        while (record >= std::int64_t{table.bins.accFirst[bin]} + table.bins.accCount[bin]) ++bin;
        const std::int64_t raLow = std::int64_t{binWidth} * static_cast<std::int64_t>(bin);
        if (star.ra < raLow || star.ra >= raLow + binWidth) {
          problems.add("record " + number(record) + ": ra " + number(star.ra) +
                       " lies outside bin " + number(static_cast<std::int64_t>(bin) + 1) + " (" +
                       number(raLow) + " to below " + number(raLow + binWidth) + ")");
        }
      }
    }
    done += n;
    result.records += n;
    // The caller's running count over all star files, so the share shown goes on from file to
    // file.
    doneBytes += std::int64_t{n} * static_cast<std::int64_t>(sizeof(StarRecord));
    progress.show(shownPath, doneBytes);
  }
  c_closer(fd);
}

// The SHA-256 digest of the file at path, read 4 MiB at a time; nothing
// when it cannot be read (errno tells why).
std::optional<std::string> fileDigest(const std::string& path, const std::string& shownPath,
                                      std::int64_t& doneBytes, Progress& progress) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  constexpr std::size_t blockBytes = std::size_t{4} << 20;
  std::unique_ptr<char[]> block(new char[blockBytes]);
  Sha256 digest;
  for (;;) {
    const ssize_t got = ::read(fd, block.get(), blockBytes);
    if (got == 0) break;
    if (got < 0) {
      // A read interrupted by a signal has failed at nothing and is tried again.
      if (errno == EINTR) continue;
      // close may overwrite errno, and the caller takes the reason for its message from there.
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    digest.add(block.get(), static_cast<std::size_t>(got));
    doneBytes += got;
    progress.show(shownPath, doneBytes);
  }
  ::close(fd);
  return digest.hex();
}

// Whether a name in the manifest is a file of the zone's (one of its
// "zoneNNNN." files).
bool namesZoneFile(const std::string& name, std::int32_t zone) {
  // Only the extension is cut off; the dot stays. For zone 825 the test is for "zone0825.", which
  // takes in both zone0825.acc and zone0825.cat.
  const std::string acc = acceleratorFileName(zone);
  return name.starts_with(acc.substr(0, acc.size() - 3));
}

// Verifies the files of the zone directory against its manifest.
void verifySums(const CheckOptions& options, const std::string& prefix,
                const std::vector<std::int32_t>& zones, Problems& problems, CheckResult& result) {
  result.manifestPath = prefix + std::string(manifestFileName);
  problems.startFile(result.manifestPath);
  const std::string manifestLocated = located(options, result.manifestPath);
  const int fd = ::open(manifestLocated.c_str(), O_RDONLY | O_CLOEXEC);
  // A catalogue without a manifest is no problem. The flag lets the summary leave out the
  // checksums. Any other failure to open falls through and is reported below.
  if (fd < 0 && errno == ENOENT) {
    result.noManifest = true;
    return;
  }
  std::string text;
  bool readable = fd >= 0;
  for (char block[65536]; readable;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readable = false;
    if (got > 0) text.append(block, static_cast<std::size_t>(got));
  }
  // Saved before close can change it. It means something only when readable is false, whether open
  // or read failed.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!readable) {
    problems.add(std::string("cannot be read (") + std::strerror(error) + ")");
    return;
  }
  const ManifestRead manifest = readManifest(text);
  if (manifest.badLine > 0) {
    problems.add("line " + number(manifest.badLine) +
                 " is not a checksum line ('<64 hex digits>  <file name>')");
    return;
  }
  // The files to verify: those of the zones checked, every one when all are.
  const bool allZones = options.zones.empty();
  std::vector<const ManifestEntry*> wanted;
  for (const ManifestEntry& entry : manifest.entries) {
    // A name with a slash, or one of the two directory names, would lead out of the zone directory
    // once the prefix is put before it, so such an entry is reported and not opened.
    if (entry.name.empty() || entry.name.find('/') != std::string::npos || entry.name == "." ||
        entry.name == "..") {
      problems.add("'" + entry.name + "' is not the name of a file in the zone directory");
      continue;
    }
    bool ofZones = allZones;
    for (const std::int32_t zone : zones) ofZones = ofZones || namesZoneFile(entry.name, zone);
    if (ofZones) wanted.push_back(&entry);
  }
  // The opposite direction: each zone asked for needs a checksum for both of its files. This also
  // covers zones whose configuration entry could not be used.
  for (const std::int32_t zone : zones) {
    for (const std::string& name : {acceleratorFileName(zone), starFileName(zone)}) {
      bool listed = false;
      for (const ManifestEntry& entry : manifest.entries) listed = listed || entry.name == name;
      if (!listed) problems.add("has no checksum for " + name);
    }
  }
  std::int64_t totalBytes = 0;
  for (const ManifestEntry* entry : wanted) {
    const off_t length = c_genlen(located(options, prefix + entry->name).c_str());
    // A negative length stands for a file that cannot be measured; it must not reduce the total.
    // The file is reported when its digest is taken.
    if (length > 0) totalBytes += length;
  }
  Progress progress(options.progress, totalBytes, "checksums ");
  std::int64_t doneBytes = 0;
  for (const ManifestEntry* entry : wanted) {
    const std::string path = prefix + entry->name;
    const std::optional<std::string> digest =
        fileDigest(located(options, path), path, doneBytes, progress);
    // Taken at once, before later calls can change it, and used only when there is no digest.
    const int readError = errno;
    // Counts the files tried, including those that cannot be read or do not match.
    ++result.checksums;
    if (digest && *digest == entry->digest) continue;
    // Problems clears the progress line it was built with, the one of the star files, so this
    // second line has to be cleared here.
    progress.clear();
    problems.startFile(path);
    if (!digest) {
      problems.add(std::string("cannot be read to verify its checksum (") +
                   std::strerror(readError) + ")");
    } else {
      problems.add("does not match its checksum in " + result.manifestPath);
    }
  }
  progress.clear();
}

}  // namespace

// Arguments are taken from left to right and the first one that ends the run wins: a help option
// after an unknown option is not reached.
CheckOptions parseCheckArguments(const std::vector<std::string>& arguments) {
  CheckOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      endRun(0, EndChannel::standardOutput, checkHelp);
    } else if (argument == "--version") {
      endRun(0, EndChannel::standardOutput, checkVersion);
    } else if (argument == "-a" || argument == "--all") {
      options.showAll = true;
    } else if (argument == "--sums") {
      options.sums = true;
    } else if (argument == "-C" || argument == "--directory") {
      if (i + 1 >= arguments.size()) usageError("option " + argument + " needs a value");
      // The next argument is taken whatever it looks like, even with a leading dash, and the step
      // of i keeps it from being read again as a zone.
      options.directory = arguments[++i];
    } else if (argument.starts_with("--directory=")) {
      options.directory = argument.substr(12);
    } else if (argument.starts_with("-")) {
      usageError("unknown option " + argument);
    } else {
      std::int32_t zone = -1;
      const auto [end, error] =
          std::from_chars(argument.data(), argument.data() + argument.size(), zone);
      // The number must use up the whole argument: 825x stops at the x and is refused. A leading
      // zero is fine, so 0825 is zone 825.
      if (error != std::errc{} || end != argument.data() + argument.size() || !zoneIndexOf(zone)) {
        usageError("'" + argument + "' is not a zone number (0, 75, ..., 1725)");
      }
      options.zones.push_back(zone);
    }
  }
  // Tested after the loop so that one test serves both spellings of the option.
  if (options.directory.empty()) usageError("option -C needs a directory");
  return options;
}

CheckResult checkCatalogue(const CheckOptions& options,
                           const std::function<void(const std::string&)>& emit) {
  CheckResult result;
  std::vector<std::int32_t> zones = options.zones;
  if (zones.empty()) {
    for (int k = 0; k < zoneCount; ++k) zones.push_back(zoneNumberOf(k));
  }
  const std::string configPath = located(options, std::string(configurationFileName));

  // Problems needs a progress line to clear. Nothing is measured yet while the configuration is
  // read, so it gets one that is switched off.
  Progress quiet(false, 0);
  Problems configProblems(emit, quiet, options.showAll);
  configProblems.startFile(std::string(configurationFileName));
  // The way out for failures that make the zones pointless to look at. It reports any hidden
  // problems first, then fills in the count, which is otherwise set only at the end.
  const auto stop = [&]() {
    configProblems.endFile();
    result.problems = configProblems.total();
    return result;
  };
  InStream config = openConfiguration(configPath);
  if (!config.isOpen()) {
    configProblems.add("cannot be opened");
    result.noCatalogue = true;
    return stop();
  }
  const std::optional<std::string> prefix = readCatalogueDir(config, configProblems);
  if (!prefix) return stop();

  // vesk reads the entries anew for every zone; a read that fails stops
  // the search of every zone whose entry comes later, and is reported once.
  std::vector<std::int32_t> reachable;
  std::map<int, std::vector<std::int32_t>> stoppedBy;  // by entry, from 1
  std::map<int, ReadStatus> stoppedStatus;
  for (const std::int32_t zone : zones) {
    // Every search starts from a fresh stream, and the directory value has to be read past before
    // the entries can follow.
    InStream search = openConfiguration(configPath);
    (void)readCatalogueDirectory(search);
    const ZoneEntry entry = findZoneEntry(search, zone);
    const std::string name = acceleratorFileName(zone);
    if (entry.status == EntryStatus::ok) {
      if (entry.diskStored) {
        reachable.push_back(zone);
      } else {
        configProblems.add("the entry for " + name + " has no disk number");
      }
    } else if (entry.status == EntryStatus::noEntry && entry.entriesBefore == 0) {
      configProblems.add("has no entries after the catalogue directory");
      return stop();
    } else if (entry.status == EntryStatus::unreadable && entry.readStatus > 0) {
      // Zones stopped by the same bad entry are gathered under its number. If five entries were
      // read before the failure, the key is 6, and three waiting zones give one line that names
      // the first and adds "and 2 more zones".
      stoppedBy[entry.entriesBefore + 1].push_back(zone);
      stoppedStatus[entry.entriesBefore + 1] = entry.readStatus;
    } else if (entry.status == EntryStatus::unreadable && entry.named) {
      configProblems.add("the entry for " + name +
                         " ends the file without a line end; vesk cannot read it");
    } else {
      configProblems.add("has no entry for " + name);
    }
  }
  for (const auto& [entry, stopped] : stoppedBy) {
    const std::size_t more = stopped.size() - 1;
    configProblems.add("entry " + number(entry) + " cannot be read (" +
                       std::string(readErrorText(stoppedStatus[entry])) +
                       "); vesk stops there looking for " + acceleratorFileName(stopped[0]) +
                       (more == 0 ? std::string()
                                  : " and " + number(static_cast<std::int64_t>(more)) +
                                        (more == 1 ? " more zone" : " more zones")));
  }
  // Reports hidden configuration problems now, before the lines of the zone files begin.
  configProblems.endFile();

  // Star files are measured first, so that the progress line can show the
  // share of all bytes.
  std::int64_t totalBytes = 0;
  for (const std::int32_t zone : reachable) {
    const off_t length =
        c_genlen(located(options, starPathOf(acceleratorPath(*prefix, zone))).c_str());
    if (length > 0) totalBytes += length;
  }
  Progress progress(options.progress, totalBytes);
  Problems problems(emit, progress, options.showAll);
  std::int64_t doneBytes = 0;

  for (const std::int32_t zone : reachable) {
    const std::string accPath = acceleratorPath(*prefix, zone);
    // A table with problems does not end the zone: its star file is still opened and tested as far
    // as the table allows.
    problems.startFile(accPath);
    const Table table = readTable(located(options, accPath), problems);
    const std::string catPath = starPathOf(accPath);
    problems.startFile(catPath);
    const std::string catLocated = located(options, catPath);
    const off_t length = c_genlen(catLocated.c_str());
    if (length < 0) {
      problems.add("cannot be opened");
      // A zone left here is not counted in result.zones, which holds only zones whose star file
      // could be measured.
      continue;
    }
    // The check goes on with the whole records. A file of 30 bytes is reported, then scanned as 2
    // records, leaving the last 6 bytes alone.
    if (length % static_cast<off_t>(sizeof(StarRecord)) != 0) {
      problems.add("is " + number(length) + " bytes long, not a whole number of 12-byte records");
    }
    const std::int64_t fileRecords = length / static_cast<off_t>(sizeof(StarRecord));
    if (table.usable && fileRecords != table.total) {
      problems.add("holds " + number(fileRecords) + " records; its accelerator file counts " +
                   number(table.total));
    }
    ++result.zones;
    scanStarFile(catLocated, catPath, zone, table, fileRecords, doneBytes, progress, problems,
                 result);
  }
  // The checksum pass draws a line of its own, so this one has to be gone before it starts.
  progress.clear();
  if (options.sums) verifySums(options, *prefix, zones, problems, result);
  problems.endFile();
  // Two separate counters ran, one for the configuration and one for the files.
  result.problems = configProblems.total() + problems.total();
  return result;
}

std::string checkSummary(const CheckOptions& options, const CheckResult& result) {
  std::string text = "vesk-check: " + number(result.zones) +
                     (result.zones == 1 ? " zone, " : " zones, ") + number(result.records) +
                     (result.records == 1 ? " record" : " records");
  // The checksum count appears only if it was asked for and both the configuration and the
  // manifest could be found; otherwise a 0 would look like a result.
  if (options.sums && !result.noManifest && !result.noCatalogue) {
    text += ", " + number(result.checksums) + (result.checksums == 1 ? " checksum" : " checksums");
  }
  text += ": ";
  if (result.problems == 0) return text + "no problems";
  return text + number(result.problems) + (result.problems == 1 ? " problem" : " problems");
}

}  // namespace vesk
