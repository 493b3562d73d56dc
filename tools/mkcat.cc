#include "mkcat.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "catalogue/cio.h"
#include "textfields/layout.h"
#include "textfields/layout_writer.h"
#include "textfields/out_stream.h"
#include "textfields/run_end.h"

namespace vesk {

namespace fs = std::filesystem;

const std::string mkcatHelp =
    "Usage: vesk-mkcat [OPTION]... -o DIR CSV...\n"
    "Builds a vesk catalogue from CSV files of stars.\n"
    "\n"
    "The first four fields of each CSV record are right ascension and declination\n"
    "in degrees, blue and red magnitude; further fields are ignored. An empty\n"
    "magnitude is missing. A first line whose first field does not begin like a\n"
    "number (a digit, a sign or a point) is a header and is skipped. Fields may be\n"
    "quoted with double quotes. A CSV named - is read from standard input.\n"
    "\n"
    "Positions are rounded to the nearest 0.01 arcsecond (1/360000 degree); a right\n"
    "ascension that rounds to 360 degrees becomes 0. Magnitudes are rounded to\n"
    "tenths from their text. The catalogue holds magnitudes from 0.1 to 98.9: a\n"
    "present magnitude outside that range is clamped into it, and counted.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR     directory that receives vesk.cfg (created if missing)\n"
    "  -p, --prefix PREFIX  catalogue directory as vesk.cfg names it, ending in '/',\n"
    "                       at most 68 characters (default 'zones/'); the zone files\n"
    "                       go into DIR/PREFIX, or into DIR itself when PREFIX is\n"
    "                       absolute (move them there afterwards)\n"
    "  -d, --disk SPEC      disk numbers in vesk.cfg: N for every zone, or ZONE=N or\n"
    "                       FIRST-LAST=N for zone numbers 0, 75, ..., 1725; N from 0\n"
    "                       (no disk request) to 99; a later SPEC overrides\n"
    "      --replace        replace an existing vesk.cfg and zone files in DIR\n"
    "  -v, --verbose        also report the number of stars in each zone\n"
    "  -h, --help           show this text and exit\n"
    "\n"
    "The catalogue is complete once vesk.cfg appears; a failed run leaves none.\n"
    "vesk reads vesk.cfg from its working directory, so run vesk from DIR.\n"
    "\n"
    "Exit status: 0 when the catalogue was written; 1 when it was not (a bad row,\n"
    "an existing file, a failed read or write); 2 for a usage error.\n";

namespace {

constexpr std::string_view programName = "vesk-mkcat";
constexpr std::size_t shownBadRows = 20;
// Records per write, spill and read: 12 MB at a time.
constexpr std::size_t recordsPerTransfer = std::size_t{1} << 20;
constexpr std::size_t spillRecords = std::size_t{1} << 16;

[[noreturn]] void usageError(const std::string& problem) {
  endRun(2, EndChannel::errorStream,
         std::string(programName) + ": " + problem + "\nTry 'vesk-mkcat --help'.\n");
}

[[noreturn]] void failed(const std::string& problem) {
  endRun(1, EndChannel::errorStream, std::string(programName) + ": " + problem + "\n");
}

[[noreturn]] void systemFailed(const std::string& what, const std::string& path) {
  const int error = errno;
  failed(what + " " + path + ": " + std::strerror(error));
}

std::optional<std::int32_t> wholeNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<int> zoneIndexIn(std::string_view text) {
  const std::optional<std::int32_t> zone = wholeNumber(text);
  if (!zone) return std::nullopt;
  return zoneIndexOf(*zone);
}

void applyDiskSpec(std::string_view spec, MkcatOptions& options) {
  const auto bad = [&spec]() {
    usageError("bad disk setting '" + std::string(spec) +
               "': give N, ZONE=N or FIRST-LAST=N (zones 0, 75, ..., 1725; N 0 to 99)");
  };
  const std::size_t equals = spec.find('=');
  const std::optional<std::int32_t> disk =
      wholeNumber(equals == std::string_view::npos ? spec : spec.substr(equals + 1));
  if (!disk || *disk < 0 || *disk > 99) bad();
  int first = 0;
  int last = zoneCount - 1;
  if (equals != std::string_view::npos) {
    const std::string_view zones = spec.substr(0, equals);
    const std::size_t dash = zones.find('-');
    const std::optional<int> from = zoneIndexIn(zones.substr(0, dash));
    const std::optional<int> to =
        dash == std::string_view::npos ? from : zoneIndexIn(zones.substr(dash + 1));
    if (!from || !to || *to < *from) bad();
    first = *from;
    last = *to;
  }
  for (int k = first; k <= last; ++k) options.diskNumbers[static_cast<std::size_t>(k)] = *disk;
}

// The text of one input, mapped or read whole.
class InputText {
 public:
  explicit InputText(const std::string& path) {
    if (path == "-") {
      readAll(STDIN_FILENO, "standard input");
      return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) systemFailed("cannot open", path);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      void* mapped =
          ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped != MAP_FAILED) {
        ::close(fd);
        mapped_ = mapped;
        mappedSize_ = static_cast<std::size_t>(status.st_size);
        return;
      }
    }
    readAll(fd, path);
    ::close(fd);
  }
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;
  ~InputText() {
    if (mapped_ != nullptr) ::munmap(mapped_, mappedSize_);
  }

  std::string_view text() const {
    if (mapped_ != nullptr) return {static_cast<const char*>(mapped_), mappedSize_};
    return read_;
  }

 private:
  void readAll(int fd, const std::string& name) {
    char chunk[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n > 0) {
        read_.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0) {
        return;
      } else if (errno != EINTR) {
        systemFailed("cannot read", name);
      }
    }
  }

  void* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
  std::string read_;
};

// The working directory of a build: removed, with outputDir when the build
// created it, unless the build was completed.
class BuildDirectory {
 public:
  BuildDirectory(const std::string& outputDir, bool createdOutput)
      : outputDir_(outputDir), createdOutput_(createdOutput) {
    std::string pattern = (fs::path(outputDir) / ".vesk-mkcat-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      const std::string problem = std::strerror(errno);
      removeOutput();
      failed("cannot create a working directory in " + outputDir + ": " + problem);
    }
    path_ = pattern;
  }
  BuildDirectory(const BuildDirectory&) = delete;
  BuildDirectory& operator=(const BuildDirectory&) = delete;
  ~BuildDirectory() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
    if (!completed_) removeOutput();
  }

  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }
  void complete() { completed_ = true; }

 private:
  void removeOutput() const {
    std::error_code ignored;
    // Only an empty directory goes: nothing of anyone else's is touched.
    if (createdOutput_) fs::remove(outputDir_, ignored);
  }

  std::string outputDir_;
  bool createdOutput_;
  bool completed_ = false;
  std::string path_;
};

// The stars of one zone, kept in a file of their own while the inputs are
// read, in input order, so that memory holds one zone at a time.
class ZoneSpill {
 public:
  ZoneSpill() = default;
  ZoneSpill(const ZoneSpill&) = delete;
  ZoneSpill& operator=(const ZoneSpill&) = delete;
  ~ZoneSpill() {
    if (fd_ >= 0) c_closer(fd_);
  }

  void open(std::string path) {
    path_ = std::move(path);
    fd_ = c_opener(path_.c_str());
    if (fd_ < 0) systemFailed("cannot create", path_);
    pending_.reserve(spillRecords);
  }

  void add(const StarRecord& star) {
    pending_.push_back(star);
    if (pending_.size() == spillRecords) flush();
  }

  std::int64_t count() const { return stored_ + static_cast<std::int64_t>(pending_.size()); }

  // Every star of the zone, in the order added.
  std::vector<StarRecord> takeAll() {
    flush();
    c_closer(fd_);
    fd_ = -1;
    std::vector<StarRecord> stars(static_cast<std::size_t>(stored_));
    const int fd = c_roopen(path_.c_str());
    if (fd < 0) systemFailed("cannot open", path_);
    for (std::size_t done = 0; done < stars.size();) {
      const std::size_t n = std::min(recordsPerTransfer, stars.size() - done);
      if (c_reader(fd, stars.data() + done, static_cast<int>(n * sizeof(StarRecord))) != 0) {
        c_closer(fd);
        failed("cannot read back " + path_);
      }
      done += n;
    }
    c_closer(fd);
    ::unlink(path_.c_str());
    return stars;
  }

 private:
  void flush() {
    if (pending_.empty()) return;
    const auto bytes = static_cast<int>(pending_.size() * sizeof(StarRecord));
    if (c_writer(fd_, pending_.data(), bytes) != 0) systemFailed("cannot write", path_);
    stored_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
  }

  std::string path_;
  int fd_ = -1;
  std::vector<StarRecord> pending_;
  std::int64_t stored_ = 0;
};

void writeTextFile(const std::string& path, const std::string& text) {
  const int fd = c_opener(path.c_str());
  if (fd < 0) systemFailed("cannot create", path);
  if (writeFully(fd, text.data(), text.size()) != text.size()) {
    c_closer(fd);
    systemFailed("cannot write", path);
  }
  if (c_closer(fd) != 0) systemFailed("cannot write", path);
}

// Writes the stars, sorted, as the star file; gives the counts of the bins.
std::array<std::int64_t, binCount> writeStarFile(const std::string& path,
                                                 std::vector<StarRecord>& stars) {
  std::array<std::int64_t, binCount> binCounts{};
  for (const StarRecord& star : stars) ++binCounts[static_cast<std::size_t>(star.ra / binWidth)];
  const int fd = c_opener(path.c_str());
  if (fd < 0) systemFailed("cannot create", path);
  for (std::size_t done = 0; done < stars.size();) {
    const std::size_t n = std::min(recordsPerTransfer, stars.size() - done);
    // c_writer turns the records into disk order where they lie; they are
    // not needed afterwards.
    if (c_writer(fd, stars.data() + done, static_cast<int>(n * sizeof(StarRecord))) != 0) {
      c_closer(fd);
      systemFailed("cannot write", path);
    }
    done += n;
  }
  if (c_closer(fd) != 0) systemFailed("cannot write", path);
  return binCounts;
}

struct Target {
  std::string built;  // in the build directory
  std::string final;  // where it goes
};

void moveInto(const Target& target) {
  if (::rename(target.built.c_str(), target.final.c_str()) != 0) {
    const int error = errno;
    failed("cannot move " + target.built + " to " + target.final + ": " + std::strerror(error) +
           "; the catalogue is incomplete and has no vesk.cfg");
  }
}

std::string displayName(const std::string& input) {
  return input == "-" ? "standard input" : input;
}

}  // namespace

MkcatOptions parseMkcatArguments(const std::vector<std::string>& arguments) {
  MkcatOptions options;
  bool outputGiven = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      options.inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value", "-x value".
    std::string name = argument;
    std::optional<std::string> attached;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    }
    const auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) usageError("option " + name + " needs a value");
      return arguments[++i];
    };
    const auto noValue = [&]() {
      if (attached) usageError("option " + name + " takes no value");
    };
    if (name == "-h" || name == "--help") {
      noValue();
      endRun(0, EndChannel::standardOutput, mkcatHelp);
    } else if (name == "-o" || name == "--output") {
      options.outputDir = value();
      outputGiven = true;
    } else if (name == "-p" || name == "--prefix") {
      options.prefix = value();
    } else if (name == "-d" || name == "--disk") {
      applyDiskSpec(value(), options);
    } else if (name == "--replace") {
      noValue();
      options.replace = true;
    } else if (name == "-v" || name == "--verbose") {
      noValue();
      options.verbose = true;
    } else {
      usageError("unknown option " + name);
    }
  }
  if (!outputGiven || options.outputDir.empty()) usageError("no output directory (-o DIR)");
  if (options.inputs.empty()) usageError("no CSV file to read");
  const std::string problem = prefixProblem(options.prefix);
  if (!problem.empty()) usageError("prefix '" + options.prefix + "' " + problem);
  return options;
}

std::string prefixProblem(std::string_view prefix) {
  if (prefix.empty() || prefix.back() != '/') return "must end with '/'";
  if (prefix.size() > longestPrefix) {
    return "has " + std::to_string(prefix.size()) + " characters; vesk takes at most " +
           std::to_string(longestPrefix);
  }
  for (const char c : prefix) {
    if (static_cast<unsigned char>(c) < ' ' || c == 127) return "holds a control character";
  }
  if (prefix.front() != '/') {
    for (const fs::path& part : fs::path(std::string(prefix))) {
      if (part == "..") return "leaves the output directory ('..')";
    }
  }
  return {};
}

std::string zoneDirectory(const MkcatOptions& options) {
  if (options.prefix.front() == '/') return options.outputDir;
  return (fs::path(options.outputDir) / options.prefix).lexically_normal().string();
}

MkcatReport mkcat(const MkcatOptions& options) {
  const std::string zoneDir = zoneDirectory(options);
  std::vector<Target> zoneTargets;
  for (int k = 0; k < zoneCount; ++k) {
    for (const std::string& name :
         {acceleratorFileName(zoneNumberOf(k)), starFileName(zoneNumberOf(k))}) {
      zoneTargets.push_back({name, (fs::path(zoneDir) / name).string()});
    }
  }
  const Target configuration{std::string(configurationFileName),
                             (fs::path(options.outputDir) / configurationFileName).string()};
  if (!options.replace) {
    std::error_code ignored;
    if (fs::exists(configuration.final, ignored)) {
      failed(configuration.final + " already exists; give --replace to replace the catalogue");
    }
    for (const Target& target : zoneTargets) {
      if (fs::exists(target.final, ignored)) {
        failed(target.final + " already exists; give --replace to replace the catalogue");
      }
    }
  }

  std::error_code error;
  const bool createdOutput = fs::create_directories(options.outputDir, error);
  if (error) failed("cannot create " + options.outputDir + ": " + error.message());
  BuildDirectory build(options.outputDir, createdOutput);
  for (Target& target : zoneTargets) target.built = build.file(target.built);

  std::array<ZoneSpill, zoneCount> spills;
  for (int k = 0; k < zoneCount; ++k) {
    spills[static_cast<std::size_t>(k)].open(build.file("spill" + std::to_string(k)));
  }

  MkcatReport report;
  std::int64_t badRows = 0;
  std::string badRowText;
  for (const std::string& input : options.inputs) {
    const InputText inputText(input);
    CsvScanner scanner(inputText.text());
    CsvRecord record;
    bool first = true;
    while (scanner.next(record)) {
      if (record.blank) continue;
      if (first) {
        first = false;
        if (record.error.empty() && looksLikeHeader(record)) {
          ++report.headers;
          continue;
        }
      }
      ++report.rows;
      RowResult row = convertRow(record, report.counts);
      if (!row.star) {
        if (++badRows <= static_cast<std::int64_t>(shownBadRows)) {
          badRowText +=
              displayName(input) + ":" + std::to_string(record.line) + ": " + row.error + "\n";
        }
        continue;
      }
      spills[static_cast<std::size_t>(row.star->zoneIndex)].add(row.star->record);
    }
  }
  if (badRows > 0) {
    if (badRows > static_cast<std::int64_t>(shownBadRows)) {
      const std::int64_t hidden = badRows - static_cast<std::int64_t>(shownBadRows);
      badRowText += std::string(programName) + ": " + std::to_string(hidden) +
                    (hidden == 1 ? " more bad row" : " more bad rows") + " not shown\n";
    }
    endRun(1, EndChannel::errorStream,
           badRowText + std::string(programName) + ": " + std::to_string(badRows) +
               (badRows == 1 ? " bad row" : " bad rows") + "; no catalogue written\n");
  }

  for (int k = 0; k < zoneCount; ++k) {
    ZoneSpill& spill = spills[static_cast<std::size_t>(k)];
    if (spill.count() > INT32_MAX) {
      failed("zone " + std::to_string(zoneNumberOf(k)) +
             " would hold more than 2147483647 stars, more than vesk can count");
    }
    std::vector<StarRecord> stars = spill.takeAll();
    std::stable_sort(stars.begin(), stars.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.ra < b.ra; });
    report.zoneStars[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(stars.size());
    const std::size_t at = 2 * static_cast<std::size_t>(k);
    const std::array<std::int64_t, binCount> binCounts =
        writeStarFile(zoneTargets[at + 1].built, stars);
    writeTextFile(zoneTargets[at].built, acceleratorText(binCounts));
  }
  const std::string configurationBuilt = build.file(std::string(configurationFileName));
  writeTextFile(configurationBuilt, configurationText(options.prefix, options.diskNumbers));

  // The catalogue counts as complete once vesk.cfg is there: it goes first
  // and comes back last.
  if (options.replace && ::unlink(configuration.final.c_str()) != 0 && errno != ENOENT) {
    systemFailed("cannot remove", configuration.final);
  }
  fs::create_directories(zoneDir, error);
  if (error) failed("cannot create " + zoneDir + ": " + error.message());
  for (const Target& target : zoneTargets) moveInto(target);
  moveInto({configurationBuilt, configuration.final});
  build.complete();
  return report;
}

std::string mkcatSummary(const MkcatOptions& options, const MkcatReport& report) {
  const StarCounts& c = report.counts;
  std::string text;
  text += std::string(programName) + ": wrote " +
          (fs::path(options.outputDir) / configurationFileName).string() + " and 24 zones in " +
          zoneDirectory(options) + "\n";
  text += "  rows read:        " + std::to_string(report.rows);
  if (report.headers > 0) {
    text += " (and " + std::to_string(report.headers) +
            (report.headers == 1 ? " header line)" : " header lines)");
  }
  text += "\n";
  text += "  stars written:    " + std::to_string(c.stars) + "\n";
  text += "  blue magnitudes:  " + std::to_string(c.blueMissing) + " missing, " +
          std::to_string(c.blueClamped) + " clamped into 0.1 to 98.9\n";
  text += "  red magnitudes:   " + std::to_string(c.redMissing) + " missing, " +
          std::to_string(c.redClamped) + " clamped into 0.1 to 98.9\n";
  text += "  right ascensions: " + std::to_string(c.raWrapped) + " at 360 degrees kept as 0\n";
  if (options.verbose) {
    for (int k = 0; k < zoneCount; ++k) {
      text += "  " + starFileName(zoneNumberOf(k)) + ": " +
              std::to_string(report.zoneStars[static_cast<std::size_t>(k)]) + " stars\n";
    }
  }
  return text;
}

}  // namespace vesk
