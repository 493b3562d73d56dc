/*
 * Turns CSV text into star files by zone and a vesk.cfg that names their directory. mkcat reads
 * its inputs one after another through InputReader, converts the records to stars and adds them to
 * the ZoneSpill of their zone; then it takes the zones in turn, sorts, writes and digests them.
 * Files are built in work directories and reach their final names by renames, vesk.cfg last,
 * because that rename makes the catalogue current. Errors end the run through usageError, failed
 * or systemFailed, while trouble after that last rename becomes a warning in the report.
 */
#include "mkcat.h"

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

#include "catalogue/cio.h"
#include "catalogue/zone_config.h"
#include "format/catalogue_format.h"
#include "manifest.h"
#include "textfields/in_stream.h"
#include "textfields/out_stream.h"
#include "textfields/run_end.h"
#include "work_area.h"

namespace vesk {

namespace fs = std::filesystem;

// The limits in this text are written out by hand: 68 characters, disks 0 to 99, zones 0 to 1725,
// magnitudes 0.1 to 98.9. A change to longestPrefix or to the checks in applyDiskSpec has to be
// repeated here.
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
    "                       go into DIR/PREFIX, or into PREFIX itself when it is\n"
    "                       absolute (created when missing)\n"
    "  -d, --disk SPEC      disk numbers in vesk.cfg: N for every zone, or ZONE=N or\n"
    "                       FIRST-LAST=N for zone numbers 0, 75, ..., 1725; N from 0\n"
    "                       (no disk request) to 99; a later SPEC overrides\n"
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
    "Exit status: 0 when the catalogue was written; 1 when it was not (a bad row,\n"
    "an existing file, a failed read or write, no memory left) or when its report\n"
    "could not be written; 2 for a usage error.\n";

// VESK_VERSION has to be a string literal, since it is joined to its neighbours by the compiler.
const std::string mkcatVersion = "vesk-mkcat " VESK_VERSION "\n";

namespace {

constexpr std::string_view programName = "vesk-mkcat";
// Bad rows past this number are counted but not quoted, which keeps the message short: of 23 bad
// rows, 20 are shown and a line says that 3 more are not.
constexpr std::size_t shownBadRows = 20;
// Records per write, spill and read: 12 MB at a time.
constexpr std::size_t recordsPerTransfer = std::size_t{1} << 20;
// Stars that a zone gathers in memory before they go to its spill file. At 12 bytes a record that
// is 768 KiB a zone, about 18 MiB for the 24 zones together.
constexpr std::size_t spillRecords = std::size_t{1} << 16;

// For a wrong command line: status 2 and a pointer to the help, where failed gives status 1.
[[noreturn]] void usageError(const std::string& problem) {
  endRun(2, EndChannel::errorStream,
         std::string(programName) + ": " + problem + "\nTry 'vesk-mkcat --help'.\n");
}

[[noreturn]] void failed(const std::string& problem) {
  endRun(1, EndChannel::errorStream, std::string(programName) + ": " + problem + "\n");
}

// errno is copied before the message is put together, because building strings may change it.
// Callers that close a descriptor first save errno and put it back for this function.
[[noreturn]] void systemFailed(const std::string& what, const std::string& path) {
  const int error = errno;
  failed(what + " " + path + ": " + std::strerror(error));
}

// The whole text has to be the number: "75" gives 75 and "-5" gives -5, while "", "+5", " 5", "5x"
// and a value beyond 32 bits give nothing. Ranges are the caller's to check.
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

// Applies one setting to options.diskNumbers, and only after all of it was checked. Settings are
// applied in command-line order, so "3" followed by "0-150=7" leaves zones 0, 75 and 150 on disk 7
// and the other zones on disk 3.
void applyDiskSpec(std::string_view spec, MkcatOptions& options) {
  // usageError does not return, so the code after a call of bad may take disk, from and to as
  // present.
  const auto bad = [&spec]() {
    usageError("bad disk setting '" + std::string(spec) +
               "': give N, ZONE=N or FIRST-LAST=N (zones 0, 75, ..., 1725; N 0 to 99)");
  };
  const std::size_t equals = spec.find('=');
  const std::optional<std::int32_t> disk =
      wholeNumber(equals == std::string_view::npos ? spec : spec.substr(equals + 1));
  if (!disk || *disk < 0 || *disk > 99) bad();
  // Without a '=' these bounds stay as they are, and the number goes to every zone.
  int first = 0;
  int last = zoneCount - 1;
  if (equals != std::string_view::npos) {
    const std::string_view zones = spec.substr(0, equals);
    const std::size_t dash = zones.find('-');
    // Without a dash, substr takes the whole text and the single zone becomes a range of one. With
    // "-75=3" the dash stands first, the text before it is empty, and the setting is refused.
    const std::optional<int> from = zoneIndexIn(zones.substr(0, dash));
    const std::optional<int> to =
        dash == std::string_view::npos ? from : zoneIndexIn(zones.substr(dash + 1));
    if (!from || !to || *to < *from) bad();
    first = *from;
    last = *to;
  }
  for (int k = first; k <= last; ++k) options.diskNumbers[static_cast<std::size_t>(k)] = *disk;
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
    // Standard input is borrowed: ownsFd_ stays false, so the destructor leaves it open, and
    // regular_ stays false, so it is not compared with an earlier state even when it is a file.
    if (input == "-") {
      fd_ = STDIN_FILENO;
      return;
    }
    fd_ = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) systemFailed("cannot open", input);
    ownsFd_ = true;
    // The state is taken from the open descriptor rather than the path, so checkUnchanged later
    // looks at the same file even if the name has come to mean another one.
    if (::fstat(fd_, &before_) == 0 && S_ISREG(before_.st_mode)) regular_ = true;
  }
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  ~InputReader() {
    if (ownsFd_) ::close(fd_);
  }

  // Hands every CSV record of the input, in order, to each.
  template <typename Each>
  void forEachRecord(Each each) {
    // Holds the part of a record that the last scan could not finish, followed by the next block.
    // It grows past a block only by that unfinished part.
    std::string text;
    std::int64_t line = 1;
    for (bool ended = false; !ended;) {
      const std::size_t kept = text.size();
      // The new block goes behind the kept bytes. If 30 bytes of a record were left over, the
      // block is read to offset 30 and the scanner sees that record again from its start.
      text.resize(kept + blockBytes);
      const std::size_t got = readBlock(text.data() + kept, blockBytes);
      text.resize(kept + got);
      // Only a read of 0 bytes is the end. That last round still runs the scanner, now with
      // textEnds true, so that a final record without a line end is handed out.
      ended = got == 0;
      CsvScanner scanner(text, line, ended);
      // The record's fields are views into text. What each wants to keep it must copy before it
      // returns, because the erase below and the next resize move or replace those bytes.
      CsvRecord record;
      while (scanner.next(record)) each(record);
      line = scanner.line();
      text.erase(0, scanner.consumed());
    }
    if (regular_) checkUnchanged();
  }

 private:
  static constexpr std::size_t blockBytes = std::size_t{4} << 20;

  // Gives what one read delivers, which may be less than size, as a pipe does; the caller takes 0
  // alone as the end. A read interrupted by a signal is simply made again.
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
    // The byte count shows a file cut or lengthened during the read, and the modification time a
    // rewrite of the same length. The change time also moves when someone sets the modification
    // time back; a mere change of permissions moves it too and is refused as well.
    if (bytesRead_ != before_.st_size || after.st_size != before_.st_size ||
        !same(after.st_mtim, before_.st_mtim) || !same(after.st_ctim, before_.st_ctim)) {
      failed(name_ + " changed while it was read (" + std::to_string(bytesRead_) + " bytes read, " +
             std::to_string(after.st_size) + " there now); no catalogue written");
    }
  }

  // The name for messages, with "standard input" in place of "-".
  std::string name_;
  int fd_ = -1;
  bool ownsFd_ = false;
  // Set for a named regular file whose state could be read; pipes and devices have no size to
  // compare.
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
    // takeAll sets fd_ to -1 after its own close, so a spill that was taken is not closed twice.
    if (fd_ >= 0) c_closer(fd_);
  }

  // Has to come before the first add. The reserve gives pending_ its full size at once, so add
  // does not reallocate.
  void open(std::string path) {
    path_ = std::move(path);
    fd_ = c_opener(path_.c_str());
    if (fd_ < 0) systemFailed("cannot create", path_);
    pending_.reserve(spillRecords);
  }

  void add(const StarRecord& star) {
    pending_.push_back(star);
    // The flush comes as soon as the buffer is full, so pending_ holds fewer than spillRecords
    // stars between calls and each write has a size that fits an int.
    if (pending_.size() == spillRecords) flush();
  }

  // Counts the stars on disk and those still in memory, so it is right without a flush. mkcat uses
  // it to refuse an oversized zone before takeAll asks for the memory.
  std::int64_t count() const { return stored_ + static_cast<std::int64_t>(pending_.size()); }

  // Every star of the zone, in the order added.
  std::vector<StarRecord> takeAll() {
    // The buffered tail has to reach the file before it is closed and read back. The spill is
    // finished after this: its descriptor is gone and its file removed, so add and a second
    // takeAll are not possible.
    flush();
    c_closer(fd_);
    fd_ = -1;
    std::vector<StarRecord> stars(static_cast<std::size_t>(stored_));
    const int fd = c_roopen(path_.c_str());
    if (fd < 0) systemFailed("cannot open", path_);
    for (std::size_t done = 0; done < stars.size();) {
      // Reads go in pieces because c_reader takes its byte count as an int: a full piece is 12
      // MiB, while a whole zone could exceed the range. An empty zone skips the loop.
      const std::size_t n = std::min(recordsPerTransfer, stars.size() - done);
      if (c_reader(fd, stars.data() + done, static_cast<int>(n * sizeof(StarRecord))) != 0) {
        c_closer(fd);
        failed("cannot read back " + path_);
      }
      done += n;
    }
    // The spill goes as soon as its stars are in memory, so the disk gives up spill space while
    // the star files grow.
    c_closer(fd);
    ::unlink(path_.c_str());
    return stars;
  }

 private:
  void flush() {
    if (pending_.empty()) return;
    const auto bytes = static_cast<int>(pending_.size() * sizeof(StarRecord));
    // c_writer leaves the records in disk order in the buffer, so they must not be used again. The
    // clear below drops them but keeps the memory for the next stars.
    if (c_writer(fd_, pending_.data(), bytes) != 0) systemFailed("cannot write", path_);
    stored_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
  }

  std::string path_;
  int fd_ = -1;
  std::vector<StarRecord> pending_;
  std::int64_t stored_ = 0;
};

// Syncs and closes a file that was written; ends the run when either fails.
void closeSynced(int fd, const std::string& path) {
  if (syncDescriptor(fd) != 0) {
    // The close may set errno itself, so the reason for the failed sync is kept over it.
    const int error = errno;
    c_closer(fd);
    errno = error;
    systemFailed("cannot sync", path);
  }
  // A close can be the first to report a write that failed late, as on a network file system, so
  // its result counts like that of a write.
  if (c_closer(fd) != 0) systemFailed("cannot write", path);
}

void writeTextFile(const std::string& path, std::string_view text) {
  const int fd = c_opener(path.c_str());
  if (fd < 0) systemFailed("cannot create", path);
  // A count short of the whole text is a failure; errno then gives the reason, and is kept over
  // the close.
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
  // The bins have to be counted before the writing starts, since c_writer changes the byte order
  // of the records in place and ra could not be read afterwards.
  for (const StarRecord& star : stars) ++binCounts[static_cast<std::size_t>(star.ra / binWidth)];
  // The file is created for a zone without stars too; it is then empty, its bins are 0, and its
  // digest is that of no bytes.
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
    // Added after c_writer, when the buffer holds exactly the bytes that went to the disk.
    // Digesting earlier could give a value that sha256sum does not find in the file.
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
  // lstat looks at the name itself, so a symbolic link counts as taken, whether it dangles or
  // leads to an empty directory. An error other than a missing name counts as taken too.
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  std::error_code error;
  return S_ISDIR(status.st_mode) && fs::is_empty(path, error) && !error;
}

// A directory as a path from here, without a final '/': outputDir, or the
// catalogue directory prefix of its vesk.cfg.
std::string plainPath(const fs::path& path) {
  // Works on the text alone and follows no links: "out/./zones/" becomes "out/zones/", whose empty
  // last part is then dropped to give "out/zones". The root "/" stays as it is, having nothing to
  // shorten to.
  fs::path normal = path.lexically_normal();
  if (normal.filename().empty() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal.string();
}
// "out" with "zones/" gives "out/zones", while an absolute "/data/zones/" gives "/data/zones" and
// ignores outputDir.
std::string directoryOf(const std::string& outputDir, std::string_view prefix) {
  return plainPath(prefix.starts_with('/') ? fs::path(prefix) : fs::path(outputDir) / prefix);
}

// Whether two paths name one directory: the same path once made absolute,
// or, when both exist, the same directory under two names.
bool sameDirectory(const std::string& a, const std::string& b) {
  std::error_code error;
  // Comparing the text comes first because it also works before the directories exist: "out" with
  // the prefix "./" is found to be "out" even on a first build.
  if (plainPath(fs::absolute(a, error)) == plainPath(fs::absolute(b, error))) return true;
  // equivalent reports an error when it cannot find the paths, and that counts as two different
  // directories.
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
    // The inner block ends the stream before the descriptor under it is closed; what is needed
    // later is copied out first.
    InStream config(fd, configurationUnit, path);
    found = readCatalogueDirectory(config);
    readError = config.readErrorMet();
  }
  ::close(fd);
  if (readError) failed("cannot read " + path);
  // A value that is unended or too long still names a directory, so its text is used. For the
  // other failures the empty text makes mkcat go on as if there were no old directory: none is
  // reported as replaced, and none is removed.
  const DirectoryStatus status = found.status;
  return status == DirectoryStatus::ok || status == DirectoryStatus::unended ||
                 status == DirectoryStatus::tooLong
             ? found.prefix
             : std::string();
}

// The prefix of the new catalogue's zone directory with replace: the first
// free generation after the replaced catalogue's.
std::string newZonePrefix(const MkcatOptions& options, const std::string& oldPrefix) {
  // 0 when there is no old catalogue or its directory is not a generation of the prefix; the
  // search then begins with the prefix itself. With "zones/" and an old "zones.2/" it begins at
  // "zones.3/".
  const std::int64_t old = generationOf(options.prefix, oldPrefix);
  constexpr std::int64_t tries = 1000;
  for (std::int64_t generation = old + 1; generation <= old + tries; ++generation) {
    const std::string prefix = generationPrefix(options.prefix, generation);
    // prefixProblem measured the bare prefix, and the generation's suffix makes it longer: a
    // prefix of 68 characters would become one of 70 with ".2".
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
  // EINVAL is the answer of a file system that does not know RENAME_NOREPLACE. Other errors,
  // EEXIST among them, go back to the caller as they are.
  if (result == 0 || errno != EINVAL) return result;
  // A file system that cannot refuse in the rename itself.
  struct stat status {};
  if (::lstat(final.c_str(), &status) == 0) {
    // Set by hand so that mkcat sees the same error as from renameat2 and gives the same message.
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
  // A directory that is already gone leaves nothing to remove and nothing to warn about.
  if (::lstat(dir.c_str(), &status) != 0) return;
  // Whatever prevents the removal ends in a warning and not in a failed run, since the new
  // catalogue is already in use.
  const auto kept = [&](const std::string& why) {
    report.warnings += std::string(programName) + ": kept " + dir +
                       "/, the zone directory of the " + "replaced catalogue: " + why + "\n";
  };
  // Only names that generationPrefix could have made are removed. A directory of another name may
  // serve something else, so it is left to the user.
  if (generationOf(options.prefix, oldPrefix) == 0) {
    kept("its name is not one of " + options.prefix + "; remove it once nothing uses it");
    return;
  }
  // From lstat, so a symbolic link ends here and the directory it leads to keeps its files.
  if (!S_ISDIR(status.st_mode)) {
    kept("it is not a directory of its own");
    return;
  }
  // The files are removed by name, the manifest and three for each of the 24 zones, 73 in all.
  // Other files in the directory are left alone, and make the rmdir below fail.
  std::vector<std::string> names{std::string(manifestFileName)};
  for (int k = 0; k < zoneCount; ++k) {
    const std::string acc = acceleratorFileName(zoneNumberOf(k));
    names.push_back(acc);
    names.push_back(starFileName(zoneNumberOf(k)));
    // The accelerator file's name with its last three characters exchanged, so it relies on an
    // extension of that length.
    names.push_back(acc.substr(0, acc.size() - 3) + "lut");
  }
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    // A name that is not there is passed over, so a directory without some of these files can
    // still be removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      kept(std::string("cannot remove ") + name + ": " + std::strerror(errno));
      return;
    }
  }
  if (::rmdir(dir.c_str()) != 0) {
    const int error = errno;
    // POSIX allows either error for a directory that is not empty.
    kept(error == ENOTEMPTY || error == EEXIST ? std::string("it holds other files too")
                                               : std::string(std::strerror(error)));
  }
}

}  // namespace

MkcatOptions parseMkcatArguments(const std::vector<std::string>& arguments) {
  MkcatOptions options;
  bool outputGiven = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "-" alone stands for standard input and is an input like any file name. After "--" names
    // that begin with '-' are inputs too.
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
    // Only long options are split at '='. "--prefix=zones/" has its value attached, while
    // "-p=zones/" keeps its whole text as the name and is refused as unknown.
    std::optional<std::string> attached;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    }
    // Taking the next argument moves i on, so the loop does not see the value as an option or
    // input; call it once per option. The next argument is taken whatever it looks like: "-o -v"
    // names a directory "-v".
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
    } else if (name == "--version") {
      noValue();
      endRun(0, EndChannel::standardOutput, mkcatVersion);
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
  // Comes before the block for --replace, which relies on a prefix that is not empty and ends in
  // '/'.
  const std::string problem = prefixProblem(options.prefix);
  if (!problem.empty()) usageError("prefix '" + options.prefix + "' " + problem);
  if (options.replace) {
    // The new zone directory is named after the last part of the prefix.
    const std::string_view name =
        std::string_view(options.prefix).substr(0, options.prefix.size() - 1);
    // When there is no '/' in name, rfind gives npos, and npos + 1 wraps to 0, so all of name is
    // taken. "zones/" gives "zones"; "./" gives "." and "/" gives nothing, and both are refused,
    // as a generation's number cannot be put behind them.
    const std::string_view last = name.substr(name.rfind('/') + 1);
    if (last.empty() || last == ".") {
      usageError(
          "--replace needs a prefix that names a zone directory of its own, such as zones/ or "
          "/media/disk/zones/");
    }
  }
  return options;
}

// Gives the end of a sentence that begins "prefix '...'", or an empty text when the prefix can be
// used.
std::string prefixProblem(std::string_view prefix) {
  if (prefix.empty() || prefix.back() != '/') return "must end with '/'";
  if (prefix.size() > longestPrefix) {
    return "has " + std::to_string(prefix.size()) + " characters; vesk takes at most " +
           std::to_string(longestPrefix);
  }
  for (const char c : prefix) {
    // The cast makes bytes from 128 up count as large instead of negative, so names in UTF-8 pass.
    if (static_cast<unsigned char>(c) < ' ' || c == 127) return "holds a control character";
  }
  if (prefix.front() != '/') {
    // Whole parts are compared, so "a..b/" passes while "../x/" and "a/../b/" do not. An absolute
    // prefix is not held to the output directory and skips this check.
    for (const fs::path& part : fs::path(std::string(prefix))) {
      if (part == "..") return "leaves the output directory ('..')";
    }
  }
  return {};
}

// Unlike directoryOf this keeps the final '/': "out" and "zones/" give "out/zones/". The prefix
// must not be empty.
std::string zoneDirectory(const std::string& outputDir, const std::string& prefix) {
  if (prefix.front() == '/') return fs::path(prefix).lexically_normal().string();
  return (fs::path(outputDir) / prefix).lexically_normal().string();
}

std::string zoneDirectory(const MkcatOptions& options) {
  return zoneDirectory(options.outputDir, options.prefix);
}

// "zones/" with generation 1 stays "zones/" and with 3 becomes "zones.3/". The prefix has to end
// in '/', as its last character is cut off unseen.
std::string generationPrefix(std::string_view prefix, std::int64_t generation) {
  std::string name(prefix.substr(0, prefix.size() - 1));
  if (generation > 1) {
    name += '.';
    name += std::to_string(generation);
  }
  name += '/';
  return name;
}

// The reverse of generationPrefix, with 0 for a name it would not make. For "zones/", "zones.12/"
// gives 12, while "zones.1/", "zones.02/" and "stars/" give 0.
std::int64_t generationOf(std::string_view prefix, std::string_view other) {
  if (other == prefix) return 1;
  const std::string stem = generationPrefix(prefix, 1).substr(0, prefix.size() - 1) + ".";
  if (!other.starts_with(stem) || !other.ends_with('/')) return 0;
  // other begins with a stem that ends in '.' and itself ends in '/', so it is longer than the
  // stem and the length cannot fall below 0. For "zones.12/" it is 9 - 6 - 1 = 2.
  const std::string_view digits = other.substr(stem.size(), other.size() - stem.size() - 1);
  std::int64_t generation = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), generation);
  // A leading zero and numbers below 2 are refused so that one generation has one name; from_chars
  // would read "02" as 2.
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty() ||
      digits.front() == '0' || generation < 2) {
    return 0;
  }
  return generation;
}

MkcatReport mkcat(const MkcatOptions& options) {
  MkcatReport report;
  // With a prefix such as "./" the zone files go beside vesk.cfg; else into
  // a directory of their own, inside the output directory or, for an
  // absolute prefix, where it says.
  const bool besideConfiguration =
      sameDirectory(directoryOf(options.outputDir, options.prefix), options.outputDir);
  const std::string configurationFinal =
      (fs::path(options.outputDir) / configurationFileName).string();
  struct stat status {};
  // lstat again: a vesk.cfg that is a dangling link still counts as existing.
  const bool configurationExists = ::lstat(configurationFinal.c_str(), &status) == 0;
  std::string oldPrefix;
  // These checks run before a directory is made, so a refused run has changed nothing.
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
    // Beside vesk.cfg the directory may hold other files, so there only the names checked above
    // matter. A zone directory of its own has to be free, because the finished one is renamed onto
    // its name.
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

  MadeDirectories made;
  made.make(options.outputDir);
  // The zone directory is built under a work directory's name in the
  // directory where it goes, so that it is written on the file system it
  // lives on and becomes itself in one rename.
  std::string zoneParent = options.outputDir;
  std::string zoneName;
  if (!besideConfiguration) {
    const fs::path zonePath = directoryOf(options.outputDir, report.prefix);
    // "out/a/zones/" is built in "out/a" and then named "zones". With "." as the output directory,
    // the path is just "zones" and has no parent, so "." stands in.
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
    // The spills lie in the work directory beside vesk.cfg, which is not the directory renamed
    // into place. The array is declared after work, so the descriptors are closed before work is
    // destroyed.
    spills[static_cast<std::size_t>(k)].open(work.file("spill" + std::to_string(k)));
  }

  std::int64_t badRows = 0;
  std::string badRowText;
  for (const std::string& input : options.inputs) {
    InputReader reader(input);
    // Starts anew for each input, so each CSV may have its own header. Blank lines do not use it
    // up.
    bool first = true;
    reader.forEachRecord([&](const CsvRecord& record) {
      if (record.blank) return;
      if (first) {
        first = false;
        // A malformed first record is not taken for a header; it goes on to convertRow and is
        // reported.
        if (record.error.empty() && looksLikeHeader(record)) {
          ++report.headers;
          return;
        }
      }
      // Good and bad rows both count here; blank lines and headers do not.
      ++report.rows;
      RowResult row = convertRow(record, report.counts);
      if (!row.star) {
        // Reading goes on after a bad row, so one run can show the mistakes of all inputs
        // together.
        if (++badRows <= static_cast<std::int64_t>(shownBadRows)) {
          badRowText +=
              displayName(input) + ":" + std::to_string(record.line) + ": " + row.error + "\n";
        }
        return;
      }
      spills[static_cast<std::size_t>(row.star->zoneIndex)].add(row.star->record);
    });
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

  std::vector<ManifestEntry> manifest;
  for (int k = 0; k < zoneCount; ++k) {
    ZoneSpill& spill = spills[static_cast<std::size_t>(k)];
    if (spill.count() > INT32_MAX) {
      failed("zone " + std::to_string(zoneNumberOf(k)) +
             " would hold more than 2147483647 stars, more than vesk can count");
    }
    std::vector<StarRecord> stars = spill.takeAll();
    // Stars of equal right ascension keep the order in which they were read, so the same inputs in
    // the same order give the same bytes and digests.
    std::stable_sort(stars.begin(), stars.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.ra < b.ra; });
    report.zoneStars[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(stars.size());
    const std::string accName = acceleratorFileName(zoneNumberOf(k));
    const std::string catName = starFileName(zoneNumberOf(k));
    Sha256 starDigest;
    // The star file comes first because its bin counts are what the accelerator text is made from.
    // The stars are freed at the end of each round, before the next zone is loaded.
    const std::array<std::int64_t, binCount> binCounts =
        writeStarFile(zones.file(catName), stars, starDigest);
    const std::string accText = acceleratorText(binCounts);
    writeTextFile(zones.file(accName), accText);
    manifest.push_back({sha256Hex(accText), accName});
    manifest.push_back({starDigest.hex(), catName});
  }
  // Written after the last zone, when the digests are complete; it has no line for itself.
  writeTextFile(zones.file(manifestFileName), manifestText(manifest));
  // Puts the directory's entries on the disk, not only the contents of its files, before anything
  // refers to them.
  if (syncDescriptor(zones.fd()) != 0) systemFailed("cannot sync", zones.path());
  const std::string configurationBuilt = work.file(configurationFileName);
  // Names report.prefix, which with replace is the new generation and not the prefix that was
  // asked for.
  writeTextFile(configurationBuilt, configurationText(report.prefix, options.diskNumbers));

  if (besideConfiguration) {
    // The manifest is already written; this entry only adds its name to the files to be moved,
    // which is why its digest is empty. With two files for each of 24 zones that makes 49 renames.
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
    // One rename brings in all the zone files, so the directory appears under its name complete or
    // not at all.
    if (zones.renameTo(zoneName) != 0) {
      const int error = errno;
      failed("cannot rename " + zones.path() + " to " + zoneName + ": " + std::strerror(error));
    }
    // The directory's new name has to be on the disk before the vesk.cfg that names it becomes
    // current.
    if (syncDirectory(zoneParent) != 0) systemFailed("cannot sync", zoneParent);
  }
  {
    // The new catalogue becomes current, and its zone directory stays.
    HeldSignals held;
    if (renameConfiguration(configurationBuilt, configurationFinal, options.replace) != 0) {
      const int error = errno;
      // EEXIST means that renameConfiguration refused to take the place of a file that was not
      // there at the start.
      if (error == EEXIST) {
        failed(configurationFinal + " appeared while the catalogue was built; nothing replaced");
      }
      failed("cannot rename " + configurationBuilt + " to " + configurationFinal + ": " +
             std::strerror(error));
    }
    // Only after the rename has succeeded: until then these directories belong to a run that may
    // still fail.
    if (zoneWork) zoneWork->keep();
    made.keep();
  }
  // No longer a failure, as the new vesk.cfg is already in place. The early return passes over
  // removeReplaced: after a crash the old vesk.cfg could be the one on the disk, and it would need
  // its zone directory.
  if (syncDirectory(options.outputDir) != 0) {
    const int error = errno;
    report.warnings += std::string(programName) + ": cannot sync " + options.outputDir + ": " +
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
  // Reached only once the rename is synced, so the old directory is no longer needed to recover.
  // Without an old prefix there is nothing to remove.
  if (!oldPrefix.empty()) removeReplaced(options, oldPrefix, report);
  return report;
}

std::string mkcatSummary(const MkcatOptions& options, const MkcatReport& report) {
  const StarCounts& c = report.counts;
  std::string text;
  // report.prefix is the directory really used, a new generation with replace; options.prefix
  // stands in when the report has none.
  text += std::string(programName) + ": wrote " +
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
  if (options.verbose) {
    // Zones without stars are listed too, with 0, so the list has the same length for each
    // catalogue.
    for (int k = 0; k < zoneCount; ++k) {
      text += "  " + starFileName(zoneNumberOf(k)) + ": " +
              std::to_string(report.zoneStars[static_cast<std::size_t>(k)]) + " stars\n";
    }
  }
  return text;
}

}  // namespace vesk
