#include "mkcat/mkcat.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_format.h"
#include "catalogue/cio.h"
#include "catalogue/manifest.h"
#include "catalogue/star_values.h"
#include "catalogue/zone_config.h"
#include "cli/choices.h"
#include "cli/options.h"
#include "cli/program_frame.h"
#include "cli/version.h"
#include "digest/sha256.h"
#include "mkcat/work_area.h"
#include "text/in_stream.h"
#include "text/out_stream.h"
#include "text/run_end.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

const OptionSpec mkcatOptions[] = {
    {"--help|-h"},
    {"--version"},
    {"--output|-o", true},
    {"--prefix|-p", true},
    {"--disk|-d", true, true},
    {"--columns", true},
    {"--delimiter", true},
    {"--header", true},
    {"--allow-empty"},
    {"--reject-duplicates"},
    {"--replace"},
    {"--verbose|-v"},
};

const Choice<char> delimiterWords[] = {
    {"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}, {"whitespace", ' '}};
const Choice<HeaderLine> headerWords[] = {{"yes", HeaderLine::yes}, {"no", HeaderLine::no}};

}  // namespace

const std::string mkcatHelp =
    std::string() +
    "Usage: vesk-mkcat [OPTION]... -o DIR CSV...\n"
    "Builds a vesk catalogue from CSV files of stars.\n"
    "\n"
    "Each CSV record gives a star's right ascension and declination in degrees and\n"
    "its blue and red magnitude: the first four fields unless --columns says\n"
    "otherwise; other fields are ignored. An empty magnitude, or nan, is missing; a\n"
    "position must be there. Fields may be quoted with double quotes. Lines that\n"
    "begin with # are comments, and a byte-order mark at the start is passed over.\n"
    "The first line of each file is a header, and is skipped, when a column is\n"
    "named or one of the chosen fields is not a number (the error stream says so);\n"
    "--header says it outright. A CSV named - is read from standard input.\n"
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
    "                       go into DIR/PREFIX, or into PREFIX itself when it is\n"
    "                       absolute (created when missing)\n"
    "  -d, --disk SPEC      disk numbers in vesk.cfg: N for every zone, or ZONE=N or\n"
    "                       FIRST-LAST=N for zone numbers 0, 75, ..., 1725; N from 0\n"
    "                       (no disk request) to 99; a later SPEC overrides\n"
    "      --columns ra=COLUMN,dec=COLUMN,blue=COLUMN,red=COLUMN\n"
    "                       where the four values stand: each COLUMN a number from 1\n"
    "                       or a name of the header line (ra=RAdeg,dec=DEdeg,...)\n"
    "      --delimiter NAME " +
    choiceWords<char>(delimiterWords) + " between fields\n" +
    "                       (default comma; whitespace: a run of blanks and tabs)\n" +
    "      --header " + choiceWords<HeaderLine>(headerWords, "|") +
    "  whether the first line of each file is a header\n"
    "      --allow-empty    write a catalogue without stars rather than fail\n"
    "      --reject-duplicates\n"
    "                       of stars at one position (ra and dec to 0.01 arcsecond),\n"
    "                       keep only the first; else all are kept and reported\n"
    "      --replace        replace the catalogue in DIR: the new one goes into a\n"
    "                       zone directory of a new name (zones.2/, zones.3/, ...),\n"
    "                       becomes current when its vesk.cfg is renamed into place,\n"
    "                       and only then is the old zone directory removed\n"
    "  -v, --verbose        also report the number of stars in each zone\n"
    "  -h, --help           show this text and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "The catalogue is complete once vesk.cfg appears; a failed run leaves none, and\n"
    "a failed --replace leaves the old catalogue as it was. vesk reads vesk.cfg from\n"
    "its working directory, so run vesk from DIR.\n"
    "\n"
    "Exit status: 0 when the catalogue was written; 1 when it was not (a bad row, no\n"
    "star, a column not found, an existing file, a failed read or write, no memory\n"
    "left) or when its report could not be written; 2 for a usage error.\n";

std::string mkcatVersion() {
  return std::string(mkcatName) + " " + std::string(versionNumber) + "\n";
}

namespace {

constexpr std::size_t shownBadRows = 20;
// Rows with a magnitude clamped, and positions that several stars share.
constexpr std::int64_t shownRows = 10;
// Records per write, spill and read: 12 MB at a time.
constexpr std::size_t recordsPerTransfer = std::size_t{1} << 20;
constexpr std::size_t spillRecords = std::size_t{1} << 16;

[[noreturn]] void usageError(const std::string& problem) {
  vesk::usageError(mkcatName, problem);
}

[[noreturn]] void failed(const std::string& problem) {
  endRun(1, EndChannel::errorStream, std::string(mkcatName) + ": " + problem + "\n");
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

// The keys of --columns, in the order of MkcatOptions::columns.
constexpr std::array<std::string_view, 4> columnKeys = {"ra", "dec", "blue", "red"};

void applyColumns(const std::string& spec, MkcatOptions& options) {
  const auto bad = [&spec](const std::string& why) {
    usageError("bad column setting '" + spec + "': " + why);
  };
  std::array<std::optional<CsvColumn>, 4> columns;
  for (std::size_t start = 0; start <= spec.size();) {
    std::size_t end = spec.find(',', start);
    if (end == std::string::npos) end = spec.size();
    const std::string_view part = std::string_view(spec).substr(start, end - start);
    start = end + 1;
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      bad("give ra=COLUMN,dec=COLUMN,blue=COLUMN,red=COLUMN, each COLUMN a number from 1 or a "
          "name of the header line");
    }
    const std::string_view key = part.substr(0, equals);
    const auto role = std::find(columnKeys.begin(), columnKeys.end(), key);
    if (role == columnKeys.end()) {
      bad("'" + std::string(key) + "' is not one of ra, dec, blue and red");
    }
    std::optional<CsvColumn>& column = columns[static_cast<std::size_t>(role - columnKeys.begin())];
    if (column) bad(std::string(key) + " is given twice");
    column = columnOf(part.substr(equals + 1));
    if (!column)
      bad("the column of " + std::string(key) + " is neither a number from 1 nor a name");
  }
  for (std::size_t role = 0; role < columns.size(); ++role) {
    if (!columns[role]) bad("it gives no " + std::string(columnKeys[role]) + "=COLUMN");
    for (std::size_t other = 0; other < role; ++other) {
      if (*columns[other] == *columns[role]) {
        bad(std::string(columnKeys[other]) + " and " + std::string(columnKeys[role]) +
            " are both column " + columnText(*columns[role]));
      }
    }
  }
  for (std::size_t role = 0; role < columns.size(); ++role) options.columns[role] = *columns[role];
}

// The value of a choice, or a usage error naming the option, the text, what
// it should be and the choices.
template <typename T>
T choiceOf(std::span<const Choice<T>> choices, const char* option, const std::string& text,
           const char* what) {
  const std::optional<T> value = chosen(choices, text);
  if (!value) {
    usageError(std::string(option) + ": " + shownText(text) + " is not " + what + " (choose " +
               choiceWords(choices) + ")");
  }
  return *value;
}

// A delimiter by its name, or as the character itself.
char delimiterNamed(const std::string& name) {
  for (const Choice<char>& choice : delimiterWords) {
    if (name.size() == 1 && name[0] == choice.value) return choice.value;
  }
  return choiceOf<char>(delimiterWords, "--delimiter", name, "a delimiter");
}

std::string displayName(const std::string& input) {
  return input == "-" ? "standard input" : input;
}

// One input, read a block at a time with read(2): memory holds one block
// (and a record that runs past it), whatever the input's size, and a file
// cut while it is read gives a short read, not a signal.
class InputReader {
 public:
  explicit InputReader(const std::string& input) : name_(displayName(input)) {
    if (input == "-") {
      fd_ = STDIN_FILENO;
      return;
    }
    fd_ = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) systemFailed("cannot open", input);
    ownsFd_ = true;
    if (::fstat(fd_, &before_) == 0 && S_ISREG(before_.st_mode)) regular_ = true;
  }
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  ~InputReader() {
    if (ownsFd_) ::close(fd_);
  }

  // Hands every CSV record of the input, in order, to each.
  template <typename Each>
  void forEachRecord(const CsvDialect& dialect, Each each) {
    std::string text;
    std::int64_t line = 1;
    for (bool ended = false; !ended;) {
      const std::size_t kept = text.size();
      text.resize(kept + blockBytes);
      const std::size_t got = readBlock(text.data() + kept, blockBytes);
      text.resize(kept + got);
      ended = got == 0;
      CsvScanner scanner(text, line, ended, dialect);
      CsvRecord record;
      while (scanner.next(record)) each(record);
      line = scanner.line();
      text.erase(0, scanner.consumed());
    }
    if (regular_) checkUnchanged();
  }

 private:
  static constexpr std::size_t blockBytes = std::size_t{4} << 20;

  std::size_t readBlock(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) {
        bytesRead_ += n;
        return static_cast<std::size_t>(n);
      }
      if (errno != EINTR) systemFailed("cannot read", name_);
    }
  }

  // A file written, cut or replaced in place while it was read would give
  // stars of neither version.
  void checkUnchanged() {
    struct stat after {};
    if (::fstat(fd_, &after) != 0) systemFailed("cannot read", name_);
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (bytesRead_ != before_.st_size || after.st_size != before_.st_size ||
        !same(after.st_mtim, before_.st_mtim) || !same(after.st_ctim, before_.st_ctim)) {
      failed(name_ + " changed while it was read (" + std::to_string(bytesRead_) + " bytes read, " +
             std::to_string(after.st_size) + " there now); no catalogue written");
    }
  }

  std::string name_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool regular_ = false;
  struct stat before_ {};
  std::int64_t bytesRead_ = 0;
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

// Takes the first record of input (after comments and blank lines): whether
// it is the input's header line, as options say, and where the star's values
// stand in its records. Tells note when it took the line for a header on
// its own. Ends the run when a header line does not name a column asked
// for, or gives two of the values one field.
bool takeFirstRecord(const MkcatOptions& options, const std::string& input, const CsvRecord& record,
                     StarColumns& columns, const std::function<void(const std::string&)>& note) {
  std::array<std::size_t, 4> numbered{};
  bool anyNamed = false;
  for (std::size_t role = 0; role < numbered.size(); ++role) {
    const CsvColumn& column = options.columns[role];
    if (column.number == 0) anyNamed = true;
    numbered[role] = column.number - 1;
  }
  const std::string where = displayName(input) + ":" + std::to_string(record.line);
  bool header = options.header == HeaderLine::yes;
  std::optional<std::size_t> evidence;
  if (options.header == HeaderLine::detect) {
    if (anyNamed) {
      header = true;
    } else if (record.error.empty()) {
      evidence = headerEvidence(record, {numbered.begin(), numbered.end()});
      header = evidence.has_value();
    }
  }
  if (!header) {
    columns = starColumns(numbered, {});
    return false;
  }
  if (!record.error.empty()) failed(where + ": the header line: " + std::string(record.error));
  const std::vector<std::string> names = headerNames(record);
  std::array<std::size_t, 4> index{};
  for (std::size_t role = 0; role < index.size(); ++role) {
    const std::optional<std::size_t> found = columnIndex(options.columns[role], names);
    if (!found) {
      std::string known;
      constexpr std::size_t shownNames = 12;
      for (std::size_t i = 0; i < names.size() && i < shownNames; ++i) {
        known += (i == 0 ? "" : ", ") + shownText(names[i]);
      }
      if (names.size() > shownNames) known += ", ...";
      failed(where + ": the header line has no column " + columnText(options.columns[role]) +
             " for " + std::string(columnKeys[role]) + " (its columns: " + known + ")");
    }
    index[role] = *found;
    for (std::size_t other = 0; other < role; ++other) {
      if (index[other] == index[role]) {
        failed(where + ": " + std::string(columnKeys[other]) + " and " +
               std::string(columnKeys[role]) + " are both field " + std::to_string(*found + 1) +
               " (" + shownText(names[*found]) + ") of the header line");
      }
    }
  }
  columns = starColumns(index, names);
  if (evidence && note) {
    note(where + ": taken as the header line, since field " + std::to_string(*evidence + 1) + ", " +
         shownText(names[*evidence]) + ", is not a number (--header no reads it as a star)");
  }
  return true;
}

// The positions that several stars of a zone share.
struct SharedPosition {
  StarRecord star;     // the first of them
  std::int64_t count;  // all of them
};

// Finds the stars of a zone (sorted by right ascension, equal ones in input
// order) whose ra and spd are those of a star before them, and drops them
// when drop is set. Gives how many there were; the first `wanted` positions
// they share go to shared.
std::int64_t findDuplicates(std::vector<StarRecord>& stars, bool drop,
                            std::vector<SharedPosition>& shared, std::size_t wanted) {
  std::int64_t duplicates = 0;
  std::vector<bool> dropped;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < stars.size();) {
    std::size_t end = i + 1;
    while (end < stars.size() && stars[end].ra == stars[i].ra) ++end;
    if (end - i > 1) {
      order.resize(end - i);
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = i + k;
      std::stable_sort(order.begin(), order.end(), [&stars](std::size_t a, std::size_t b) {
        return stars[a].spd < stars[b].spd;
      });
      for (std::size_t k = 0; k < order.size();) {
        std::size_t same = k + 1;
        while (same < order.size() && stars[order[same]].spd == stars[order[k]].spd) ++same;
        if (same - k > 1) {
          duplicates += static_cast<std::int64_t>(same - k - 1);
          if (shared.size() < wanted) {
            shared.push_back({stars[order[k]], static_cast<std::int64_t>(same - k)});
          }
          if (drop) {
            dropped.resize(stars.size());
            for (std::size_t d = k + 1; d < same; ++d) dropped[order[d]] = true;
          }
        }
        k = same;
      }
    }
    i = end;
  }
  if (!dropped.empty()) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < stars.size(); ++i) {
      if (!dropped[i]) stars[kept++] = stars[i];
    }
    stars.resize(kept);
  }
  return duplicates;
}

// Syncs and closes a file that was written; ends the run when either fails.
void closeSynced(int fd, const std::string& path) {
  if (syncDescriptor(fd) != 0) {
    const int error = errno;
    c_closer(fd);
    errno = error;
    systemFailed("cannot sync", path);
  }
  if (c_closer(fd) != 0) systemFailed("cannot write", path);
}

void writeTextFile(const std::string& path, std::string_view text) {
  const int fd = c_opener(path.c_str());
  if (fd < 0) systemFailed("cannot create", path);
  if (writeFully(fd, text.data(), text.size()) != text.size()) {
    const int error = errno;
    c_closer(fd);
    errno = error;
    systemFailed("cannot write", path);
  }
  closeSynced(fd, path);
}

// Writes the stars, sorted, as the star file; gives the counts of the bins
// and adds the file's bytes to digest.
std::array<std::int64_t, binCount> writeStarFile(const std::string& path,
                                                 std::vector<StarRecord>& stars, Sha256& digest) {
  std::array<std::int64_t, binCount> binCounts{};
  for (const StarRecord& star : stars) ++binCounts[static_cast<std::size_t>(star.ra / binWidth)];
  const int fd = c_opener(path.c_str());
  if (fd < 0) systemFailed("cannot create", path);
  for (std::size_t done = 0; done < stars.size();) {
    const std::size_t n = std::min(recordsPerTransfer, stars.size() - done);
    // c_writer turns the records into disk order where they lie; they are
    // not needed afterwards, but for the digest of the bytes written.
    const int bytes = static_cast<int>(n * sizeof(StarRecord));
    if (c_writer(fd, stars.data() + done, bytes) != 0) {
      const int error = errno;
      c_closer(fd);
      errno = error;
      systemFailed("cannot write", path);
    }
    digest.add(stars.data() + done, static_cast<std::size_t>(bytes));
    done += n;
  }
  closeSynced(fd, path);
  return binCounts;
}

// Whether a zone directory can take the name path: nothing has it, or an
// empty directory, which the rename replaces.
bool isFree(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  std::error_code error;
  return S_ISDIR(status.st_mode) && fs::is_empty(path, error) && !error;
}

// A directory as a path from here, without a final '/': outputDir, or the
// catalogue directory prefix of its vesk.cfg.
std::string plainPath(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.filename().empty() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal.string();
}
std::string directoryOf(const std::string& outputDir, std::string_view prefix) {
  return plainPath(prefix.starts_with('/') ? fs::path(prefix) : fs::path(outputDir) / prefix);
}

// Whether two paths name one directory: the same path once made absolute,
// or, when both exist, the same directory under two names.
bool sameDirectory(const std::string& a, const std::string& b) {
  std::error_code error;
  if (plainPath(fs::absolute(a, error)) == plainPath(fs::absolute(b, error))) return true;
  return fs::equivalent(a, b, error) && !error;
}

// The catalogue directory that the vesk.cfg at path names, as vesk reads it:
// its first value; empty when that does not read. Ends the run when the
// file cannot be read at all.
std::string catalogueDirectoryOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) systemFailed("cannot open", path);
  CatalogueDirectory found;
  bool readError = false;
  {
    InStream config(fd, configurationUnit, path);
    found = readCatalogueDirectory(config);
    readError = config.readErrorMet();
  }
  ::close(fd);
  if (readError) failed("cannot read " + path);
  const DirectoryStatus status = found.status;
  return status == DirectoryStatus::ok || status == DirectoryStatus::unended ||
                 status == DirectoryStatus::tooLong
             ? found.prefix
             : std::string();
}

// The prefix of the new catalogue's zone directory with replace: the first
// free generation after the replaced catalogue's.
std::string newZonePrefix(const MkcatOptions& options, const std::string& oldPrefix) {
  const std::int64_t old = generationOf(options.prefix, oldPrefix);
  constexpr std::int64_t tries = 1000;
  for (std::int64_t generation = old + 1; generation <= old + tries; ++generation) {
    const std::string prefix = generationPrefix(options.prefix, generation);
    if (prefix.size() > longestPrefix) {
      failed("the new zone directory would make the catalogue directory '" + prefix + "', " +
             std::to_string(prefix.size()) + " characters; vesk takes at most " +
             std::to_string(longestPrefix) + " (give a shorter prefix)");
    }
    if (isFree(directoryOf(options.outputDir, prefix))) return prefix;
  }
  failed("no free name for a new zone directory from '" +
         generationPrefix(options.prefix, old + 1) + "' on");
}

// Makes the new vesk.cfg current: a rename, which without replace never
// takes the place of a vesk.cfg that appeared while the catalogue was built.
int renameConfiguration(const std::string& built, const std::string& final, bool replace) {
  if (replace) return ::rename(built.c_str(), final.c_str());
  const int result =
      ::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE);
  if (result == 0 || errno != EINVAL) return result;
  // A file system that cannot refuse in the rename itself.
  struct stat status {};
  if (::lstat(final.c_str(), &status) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(built.c_str(), final.c_str());
}

// After the new catalogue became current: the zone directory of the one it
// replaced goes, its catalogue files first, when it is a generation of the
// prefix; whatever stays is named in the report's warnings.
void removeReplaced(const MkcatOptions& options, const std::string& oldPrefix,
                    MkcatReport& report) {
  const std::string dir = directoryOf(options.outputDir, oldPrefix);
  struct stat status {};
  if (::lstat(dir.c_str(), &status) != 0) return;
  const auto kept = [&](const std::string& why) {
    report.warnings += std::string(mkcatName) + ": kept " + dir + "/, the zone directory of the " +
                       "replaced catalogue: " + why + "\n";
  };
  if (generationOf(options.prefix, oldPrefix) == 0) {
    kept("its name is not one of " + options.prefix + "; remove it once nothing uses it");
    return;
  }
  if (!S_ISDIR(status.st_mode)) {
    kept("it is not a directory of its own");
    return;
  }
  for (const std::string& name : zoneDirectoryFileNames()) {
    const std::string path = dir + "/" + name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      kept(std::string("cannot remove ") + name + ": " + std::strerror(errno));
      return;
    }
  }
  if (::rmdir(dir.c_str()) != 0) {
    const int error = errno;
    kept(error == ENOTEMPTY || error == EEXIST ? std::string("it holds other files too")
                                               : std::string(std::strerror(error)));
  }
}

}  // namespace

MkcatOptions parseMkcatArguments(const std::vector<std::string>& arguments) {
  const ParsedArguments parsed = parseArguments(mkcatName, mkcatOptions, arguments);
  if (parsed.given("--help")) endRun(0, EndChannel::standardOutput, mkcatHelp);
  if (parsed.given("--version")) endRun(0, EndChannel::standardOutput, mkcatVersion());
  MkcatOptions options;
  options.inputs = parsed.operands();
  const bool outputGiven = parsed.given("--output");
  if (outputGiven) options.outputDir = *parsed.value("--output");
  if (const auto prefix = parsed.value("--prefix")) options.prefix = *prefix;
  for (const std::string& spec : parsed.values("--disk")) applyDiskSpec(spec, options);
  if (const auto columns = parsed.value("--columns")) applyColumns(*columns, options);
  if (const auto delimiter = parsed.value("--delimiter")) {
    options.delimiter = delimiterNamed(*delimiter);
  }
  if (const auto header = parsed.value("--header")) {
    options.header = choiceOf<HeaderLine>(headerWords, "--header", *header, "a header setting");
  }
  options.allowEmpty = parsed.given("--allow-empty");
  options.rejectDuplicates = parsed.given("--reject-duplicates");
  options.replace = parsed.given("--replace");
  options.verbose = parsed.given("--verbose");
  if (!outputGiven || options.outputDir.empty()) usageError("no output directory (-o DIR)");
  if (options.inputs.empty()) usageError("no CSV file to read");
  if (options.header == HeaderLine::no) {
    for (const CsvColumn& column : options.columns) {
      if (column.number == 0) {
        usageError("--columns names the column " + columnText(column) +
                   ", which takes a header line; --header no says there is none");
      }
    }
  }
  const std::string problem = prefixProblem(options.prefix);
  if (!problem.empty()) usageError("prefix '" + options.prefix + "' " + problem);
  if (options.replace) {
    // The new zone directory is named after the last part of the prefix.
    const std::string_view name =
        std::string_view(options.prefix).substr(0, options.prefix.size() - 1);
    const std::string_view last = name.substr(name.rfind('/') + 1);
    if (last.empty() || last == ".") {
      usageError(
          "--replace needs a prefix that names a zone directory of its own, such as zones/ or "
          "/media/disk/zones/");
    }
  }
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

std::string zoneDirectory(const std::string& outputDir, const std::string& prefix) {
  if (prefix.front() == '/') return fs::path(prefix).lexically_normal().string();
  return (fs::path(outputDir) / prefix).lexically_normal().string();
}

std::string zoneDirectory(const MkcatOptions& options) {
  return zoneDirectory(options.outputDir, options.prefix);
}

std::string generationPrefix(std::string_view prefix, std::int64_t generation) {
  std::string name(prefix.substr(0, prefix.size() - 1));
  if (generation > 1) {
    name += '.';
    name += std::to_string(generation);
  }
  name += '/';
  return name;
}

std::int64_t generationOf(std::string_view prefix, std::string_view other) {
  if (other == prefix) return 1;
  const std::string stem = generationPrefix(prefix, 1).substr(0, prefix.size() - 1) + ".";
  if (!other.starts_with(stem) || !other.ends_with('/')) return 0;
  const std::string_view digits = other.substr(stem.size(), other.size() - stem.size() - 1);
  std::int64_t generation = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), generation);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty() ||
      digits.front() == '0' || generation < 2) {
    return 0;
  }
  return generation;
}

MkcatReport mkcat(const MkcatOptions& options,
                  const std::function<void(const std::string&)>& note) {
  MkcatReport report;
  const auto tell = [&note](const std::string& line) {
    if (note) note(line);
  };
  // The output directory is made (when it is not there) and locked before
  // anything in it is read, and stays locked until the run ends.
  MadeDirectories made;
  made.make(options.outputDir);
  const OutputLock lock(options.outputDir);
  // With a prefix such as "./" the zone files go beside vesk.cfg; else into
  // a directory of their own, inside the output directory or, for an
  // absolute prefix, where it says.
  const bool besideConfiguration =
      sameDirectory(directoryOf(options.outputDir, options.prefix), options.outputDir);
  const std::string configurationFinal =
      (fs::path(options.outputDir) / configurationFileName).string();
  struct stat status {};
  const bool configurationExists = ::lstat(configurationFinal.c_str(), &status) == 0;
  std::string oldPrefix;
  if (!options.replace) {
    const auto exists = [](const std::string& what) {
      failed(what + " already exists; give --replace to replace the catalogue");
    };
    if (configurationExists) exists(configurationFinal);
    const std::string zoneDir = zoneDirectory(options);
    std::error_code ignored;
    for (int k = 0; k < zoneCount; ++k) {
      for (const std::string& name :
           {acceleratorFileName(zoneNumberOf(k)), starFileName(zoneNumberOf(k))}) {
        const std::string path = (fs::path(zoneDir) / name).string();
        if (fs::exists(path, ignored)) exists(path);
      }
    }
    if (!besideConfiguration && !isFree(directoryOf(options.outputDir, options.prefix))) {
      failed(zoneDir + " already exists and is not empty; give another prefix, or --replace to " +
             "build the catalogue beside it");
    }
    report.prefix = options.prefix;
  } else {
    if (configurationExists) oldPrefix = catalogueDirectoryOf(configurationFinal);
    report.prefix = newZonePrefix(options, oldPrefix);
    if (!oldPrefix.empty()) report.replaced = directoryOf(options.outputDir, oldPrefix) + "/";
  }

  // The zone directory is built under a work directory's name in the
  // directory where it goes, so that it is written on the file system it
  // lives on and becomes itself in one rename.
  std::string zoneParent = options.outputDir;
  std::string zoneName;
  if (!besideConfiguration) {
    const fs::path zonePath = directoryOf(options.outputDir, report.prefix);
    zoneParent = zonePath.has_parent_path() ? zonePath.parent_path().string() : ".";
    zoneName = zonePath.filename().string();
    made.make(zoneParent);
  }
  removeLeftoverWork(options.outputDir);
  removeLeftoverWork(zoneParent);
  WorkDirectory work(options.outputDir);
  std::optional<WorkDirectory> zoneWork;
  if (!besideConfiguration) zoneWork.emplace(zoneParent, WorkDirectory::Access::shared);
  WorkDirectory& zones = besideConfiguration ? work : *zoneWork;

  std::array<ZoneSpill, zoneCount> spills;
  for (int k = 0; k < zoneCount; ++k) {
    spills[static_cast<std::size_t>(k)].open(work.file("spill" + std::to_string(k)));
  }

  std::int64_t badRows = 0;
  std::string badRowText;
  const CsvDialect dialect{options.delimiter, true, '#'};
  for (const std::string& input : options.inputs) {
    InputReader reader(input);
    bool first = true;
    StarColumns columns;
    reader.forEachRecord(dialect, [&](const CsvRecord& record) {
      if (record.blank) return;
      if (first) {
        first = false;
        if (takeFirstRecord(options, input, record, columns, note)) {
          ++report.headers;
          return;
        }
      }
      ++report.rows;
      RowResult row = convertRow(record, columns, report.counts);
      const auto where = [&] {
        return displayName(input) + ":" + std::to_string(record.line) + ": ";
      };
      if (!row.star) {
        if (++badRows <= static_cast<std::int64_t>(shownBadRows)) {
          badRowText += where() + row.error + "\n";
        }
        return;
      }
      if (!row.clamped.empty() && ++report.clampedRows <= shownRows) tell(where() + row.clamped);
      spills[static_cast<std::size_t>(row.star->zoneIndex)].add(row.star->record);
    });
  }
  if (report.clampedRows > shownRows) {
    tell(std::string(mkcatName) + ": " + std::to_string(report.clampedRows - shownRows) +
         " more rows with a magnitude clamped (" + std::to_string(report.clampedRows) + " in all)");
  }
  if (badRows > 0) {
    if (badRows > static_cast<std::int64_t>(shownBadRows)) {
      const std::int64_t hidden = badRows - static_cast<std::int64_t>(shownBadRows);
      badRowText += std::string(mkcatName) + ": " + std::to_string(hidden) +
                    (hidden == 1 ? " more bad row" : " more bad rows") + " not shown\n";
    }
    endRun(1, EndChannel::errorStream,
           badRowText + std::string(mkcatName) + ": " + std::to_string(badRows) +
               (badRows == 1 ? " bad row" : " bad rows") + "; no catalogue written\n");
  }

  if (report.counts.stars == 0 && !options.allowEmpty) {
    failed("no star in the input; no catalogue written (--allow-empty writes one without stars)");
  }

  std::vector<ManifestEntry> manifest;
  std::vector<SharedPosition> shared;
  for (int k = 0; k < zoneCount; ++k) {
    ZoneSpill& spill = spills[static_cast<std::size_t>(k)];
    if (spill.count() > INT32_MAX) {
      failed("zone " + std::to_string(zoneNumberOf(k)) +
             " would hold more than 2147483647 stars, more than vesk can count");
    }
    std::vector<StarRecord> stars = spill.takeAll();
    std::stable_sort(stars.begin(), stars.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.ra < b.ra; });
    report.duplicates += findDuplicates(stars, options.rejectDuplicates, shared,
                                        static_cast<std::size_t>(shownRows));
    report.zoneStars[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(stars.size());
    const std::string accName = acceleratorFileName(zoneNumberOf(k));
    const std::string catName = starFileName(zoneNumberOf(k));
    Sha256 starDigest;
    const std::array<std::int64_t, binCount> binCounts =
        writeStarFile(zones.file(catName), stars, starDigest);
    const std::string accText = acceleratorText(binCounts);
    writeTextFile(zones.file(accName), accText);
    manifest.push_back({sha256Hex(accText), accName});
    manifest.push_back({starDigest.hex(), catName});
  }
  if (report.duplicates > 0) {
    for (const SharedPosition& position : shared) {
      tell(std::string(mkcatName) + ": " + std::to_string(position.count) + " stars at ra " +
           degreesText(position.star.ra) + ", dec " +
           degreesText(std::int64_t{position.star.spd} - equatorSpd));
    }
    const std::string count = std::to_string(report.duplicates);
    const bool one = report.duplicates == 1;
    tell(std::string(mkcatName) + ": " + count + (one ? " star has" : " stars have") +
         " the position of a star read before " + (one ? "it" : "them") +
         " (ra and dec to 0.01 arcsecond)" +
         (options.rejectDuplicates
              ? "; dropped, the first at each position kept"
              : "; kept (--reject-duplicates drops " + std::string(one ? "it" : "them") + ")"));
    if (options.rejectDuplicates) report.counts.stars -= report.duplicates;
  }
  writeTextFile(zones.file(manifestFileName), manifestText(manifest));
  if (syncDescriptor(zones.fd()) != 0) systemFailed("cannot sync", zones.path());
  const std::string configurationBuilt = work.file(configurationFileName);
  writeTextFile(configurationBuilt, configurationText(report.prefix, options.diskNumbers));

  if (besideConfiguration) {
    manifest.push_back({{}, std::string(manifestFileName)});
    for (const ManifestEntry& entry : manifest) {
      const std::string built = work.file(entry.name);
      const std::string final = (fs::path(options.outputDir) / entry.name).string();
      if (::rename(built.c_str(), final.c_str()) != 0) {
        const int error = errno;
        failed("cannot move " + built + " to " + final + ": " + std::strerror(error) +
               "; the catalogue is incomplete and has no vesk.cfg");
      }
    }
  } else {
    if (zones.renameTo(zoneName) != 0) {
      const int error = errno;
      failed("cannot rename " + zones.path() + " to " + zoneName + ": " + std::strerror(error));
    }
    if (syncDirectory(zoneParent) != 0) systemFailed("cannot sync", zoneParent);
  }
  {
    // The new catalogue becomes current, and its zone directory stays.
    HeldSignals held;
    if (renameConfiguration(configurationBuilt, configurationFinal, options.replace) != 0) {
      const int error = errno;
      if (error == EEXIST) {
        failed(configurationFinal + " appeared while the catalogue was built; nothing replaced");
      }
      failed("cannot rename " + configurationBuilt + " to " + configurationFinal + ": " +
             std::strerror(error));
    }
    if (zoneWork) zoneWork->keep();
    made.keep();
  }
  // The catalogue is in place: what is left to do can only warn.
  if (const std::string problem = work.remove(); !problem.empty()) {
    report.warnings += std::string(mkcatName) + ": " + problem + "\n";
  }
  if (syncDirectory(options.outputDir) != 0) {
    const int error = errno;
    report.warnings += std::string(mkcatName) + ": cannot sync " + options.outputDir + ": " +
                       std::strerror(error) + "; ";
    if (!report.replaced.empty()) {
      report.warnings += "kept " + report.replaced +
                         ", which the old vesk.cfg names, in case the system stops before the " +
                         "new one is on the disk\n";
    } else {
      report.warnings += "the catalogue may not survive a system crash\n";
    }
    return report;
  }
  if (!oldPrefix.empty()) removeReplaced(options, oldPrefix, report);
  return report;
}

std::string mkcatSummary(const MkcatOptions& options, const MkcatReport& report) {
  const StarCounts& c = report.counts;
  std::string text;
  text += std::string(mkcatName) + ": wrote " +
          (fs::path(options.outputDir) / configurationFileName).string() + " and 24 zones in " +
          zoneDirectory(options.outputDir, report.prefix.empty() ? options.prefix : report.prefix) +
          (report.replaced.empty() ? "" : ", replacing " + report.replaced) + "\n";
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
  if (report.duplicates > 0) {
    text += "  duplicates:       " + std::to_string(report.duplicates) +
            " at the position of a star before them, " +
            (options.rejectDuplicates ? "dropped\n" : "kept\n");
  }
  if (options.verbose) {
    for (int k = 0; k < zoneCount; ++k) {
      text += "  " + starFileName(zoneNumberOf(k)) + ": " +
              std::to_string(report.zoneStars[static_cast<std::size_t>(k)]) + " stars\n";
    }
  }
  return text;
}

}  // namespace vesk
