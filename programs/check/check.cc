/*
 * Checks a star catalogue and hands its problems, line by line, to a callback. checkCatalogue
 * drives the run: it takes the catalogue directory from the configuration, looks up each zone's
 * entry and drops the zones whose entry fails. For the rest it reads the table of bins before the
 * star records, because the records are tested against the bins. Checksums, when asked for, come
 * last. Problems limits the lines of each file and clears the Progress line before it emits one,
 * and CheckResult gathers the counts that checkSummary puts into words.
 */
#include "check/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "catalogue/catalogue_format.h"
#include "catalogue/cio.h"
#include "catalogue/manifest.h"
#include "catalogue/star_buffer.h"
#include "catalogue/zone_config.h"
#include "check/zone_file.h"
#include "cli/options.h"
#include "cli/program_frame.h"
#include "cli/version.h"
#include "digest/sha256.h"
#include "text/read_status.h"
#include "text/run_end.h"

namespace vesk {

const std::string checkHelp =
    "Usage: vesk-check [OPTION]... [ZONE]...\n"
    "Checks the vesk catalogue named by vesk.cfg in the working directory, reading\n"
    "it as vesk does: the configuration, each zone's entry, its accelerator file of\n"
    "96 bins and its star file, record by record (sorted by right ascension, inside\n"
    "the zone and inside the bin). With ZONE numbers (0, 75, ..., 1725) only those\n"
    "zones are checked, for instance the zones of one disk.\n"
    "\n"
    "Options:\n"
    "  -C, --directory DIR, --catalogue DIR\n"
    "                       check the catalogue of DIR/vesk.cfg instead, as vesk\n"
    "                       would read it when run from DIR\n"
    "  -a, --all            show every problem (else the first 10 of each file)\n"
    "      --sums           also verify the zone files against the SHA256SUMS that\n"
    "                       vesk-mkcat writes beside them (a catalogue without one\n"
    "                       is checked as without --sums)\n"
    "  -h, --help           show this text and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Each problem is one line on standard output, with its likely cause where one\n"
    "is plain (a catalogue directory without its final '/' or cut short by a slash,\n"
    "no vesk.cfg here, an entry that names a zone's file in another way); then a\n"
    "summary line follows.\n"
    "When the error stream is a terminal it shows how far the reading has got.\n"
    "\n"
    "Exit status: 0 when the catalogue has no problem, 1 when it has one, 2 when it\n"
    "could not be checked (a usage error, no vesk.cfg to open, standard output that\n"
    "cannot be written).\n";

std::string checkVersion() {
  return std::string(checkName) + " " + std::string(versionNumber) + "\n";
}

namespace {

constexpr int shownPerFile = 10;

// The qualified call reaches the shared function of namespace vesk; an unqualified one would find
// this function first, which takes the problem alone.
[[noreturn]] void usageError(const std::string& problem) {
  vesk::usageError(checkName, problem);
}

// The first spelling of each entry is the one parseCheckArguments asks for, so a change of order
// here must be matched there. The true marks the option that takes a value.
const OptionSpec checkOptions[] = {
    {"--help|-h"}, {"--version"}, {"--all|-a"}, {"--sums"}, {"--catalogue|-C|--directory", true},
};

std::string number(std::int64_t value) {
  return std::to_string(value);
}

// The progress line: rewritten in place, at most a few times a second.
class Progress {
 public:
  // what, when not empty, says what the reading is for ("checksums ").
  Progress(bool enabled, std::int64_t totalBytes, std::string what = {})
      : enabled_(enabled), total_(totalBytes), what_(std::move(what)) {}
  // Wipes the line on each way out of the scope, an early return or an exception included.
  ~Progress() { clear(); }

  void show(const std::string& file, std::int64_t doneBytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Within 200 ms of the last line a call is dropped, unless it names another file, so that a
    // new file shows at once. After clear nothing is shown, and the next call writes without
    // waiting.
    if (shown_ && now - last_ < std::chrono::milliseconds(200) && file == file_) return;
    last_ = now;
    file_ = file;
    // A total of 0 counts as fully read, which avoids a division by zero.
    const double percent =
        total_ > 0 ? 100.0 * static_cast<double>(doneBytes) / static_cast<double>(total_) : 100.0;
    char line[160];
    // A long path is cut, since snprintf writes at most 159 characters and the closing null into
    // line.
    std::snprintf(line, sizeof line, "\rvesk-check: %s%3.0f%%  %.2f of %.2f GB  %s", what_.c_str(),
                  percent, static_cast<double>(doneBytes) / 1e9, static_cast<double>(total_) / 1e9,
                  file.c_str());
    std::string text = line;
    const std::size_t width = text.size();
    // The carriage return goes back to the start of the line but erases nothing, so a shorter text
    // is padded over the tail of the last one: after 60 characters, a text of 52 gets 8 blanks.
    if (width < shownWidth_) text.append(shownWidth_ - width, ' ');
    shownWidth_ = width;
    writeOut(STDERR_FILENO, text);
    shown_ = true;
  }

  void clear() {
    if (!shown_) return;
    // A carriage return, blanks over the old text and a second carriage return leave the cursor in
    // the first column, where a problem's line can begin.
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
  Problems(const std::function<void(const std::string&)>& emit, Progress& progress, bool showAll)
      : emit_(emit), progress_(progress), showAll_(showAll) {}

  // Ends the file before, so that its line about hidden problems comes out ahead of the new
  // file's. A caller therefore needs endFile itself only after the last file.
  void startFile(const std::string& path) {
    endFile();
    path_ = path;
    inFile_ = 0;
  }

  void add(const std::string& text) {
    ++total_;
    // total_ has gone up already, so problems that are not shown still count in the result. Of 12
    // problems in one file the first 10 are emitted here and endFile speaks of 2 more. With
    // showAll_ set the test stops at its first half and inFile_ stays 0.
    if (showAll_ || ++inFile_ <= shownPerFile) {
      progress_.clear();
      emit_(path_ + ": " + text);
    }
  }

  void endFile() {
    if (!showAll_ && inFile_ > shownPerFile) {
      progress_.clear();
      const std::int64_t hidden = inFile_ - shownPerFile;
      emit_(path_ + ": " + number(hidden) + (hidden == 1 ? " more problem" : " more problems") +
            " not shown (--all shows them)");
    }
    // Back to 0, so that a second call does not repeat the line about hidden problems.
    inFile_ = 0;
  }

  std::int64_t total() const { return total_; }

 private:
  // This and progress_ are references, so the callback and the progress line must outlive the
  // object.
  const std::function<void(const std::string&)>& emit_;
  Progress& progress_;
  bool showAll_;
  std::string path_;
  std::int64_t inFile_ = 0;
  std::int64_t total_ = 0;
};

// Where a path that vesk opens lies, seen from this process.
std::string located(const CheckOptions& options, const std::string& path) {
  // An absolute path does not depend on the directory: with -C d, zones/zone0000.acc becomes
  // d/zones/zone0000.acc, while /data/zone0000.acc stays as it is. Messages keep the path as the
  // configuration gives it; only calls that touch the file system use the located one.
  if (options.directory == "." || path.starts_with('/')) return path;
  return options.directory + "/" + path;
}

// A text as vesk.cfg would hold it in apostrophes, an apostrophe in it
// doubled.
std::string quotedValue(std::string_view text) {
  std::string quoted(1, '\'');
  for (const char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// The line of vesk.cfg on which the catalogue directory stands, as the read
// sees it: the first that holds more than blanks, without its line end and
// its carriage returns.
struct DirectoryLine {
  int number = 0;  // from 1; 0 when there is none
  std::string text;
  std::size_t valueStart = 0;  // where its first character that is not a blank stands
};

DirectoryLine directoryLine(const std::string& bytes) {
  std::size_t start = 0;
  for (int number = 1; start < bytes.size(); ++number) {
    std::size_t end = bytes.find('\n', start);
    // The last line may lack its line feed; its end is then the end of the text, and start passes
    // the size and ends the loop.
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(start, end - start);
    // Done before the search for the first character, so that a line of blanks and a carriage
    // return counts as blank and valueStart is a position in the text as stored.
    std::erase(text, '\r');
    const std::size_t first = text.find_first_not_of(" \t");
    if (first != std::string::npos) return {number, text, first};
    start = end + 1;
  }
  return {};
}

// Where a catalogue directory that reads without a failure is not what its
// line says: an unquoted value ends at the first blank, tab, comma or slash,
// so that 'zones/' without apostrophes reads as 'zones'. Gives the problem,
// or nothing when the whole value was read.
std::optional<std::string> cutShort(const DirectoryLine& line, const std::string& prefix) {
  const std::string_view rest = std::string_view(line.text).substr(line.valueStart);
  // A value in quotes does not end at a blank or slash, and a line that does not begin with the
  // value read cannot show where it was cut. When no line was found the text is empty and the same
  // test ends the matter.
  if (rest.empty() || rest.front() == '\'' || rest.front() == '"' || !rest.starts_with(prefix)) {
    return std::nullopt;
  }
  const std::string_view after = rest.substr(prefix.size());
  // Nothing but blanks and tabs after the value means that all of it was read.
  const std::size_t more = after.find_first_not_of(" \t");
  if (more == std::string_view::npos) return std::nullopt;
  std::string_view meant;
  std::string stopper;
  // For the line zones/ the value read is zones and after is "/", so meant becomes zones/ and the
  // advice shows it in apostrophes.
  if (after.front() == '/') {
    // The path runs on to the next blank or comma.
    meant = rest.substr(0, rest.find_first_of(" \t,"));
    stopper = "a slash";
  } else {
    // Here the rest of the line, without its trailing blanks, is taken as meant: my zones/ reads
    // as my, and the advice quotes 'my zones/'.
    meant = rest.substr(0, rest.find_last_not_of(" \t") + 1);
    stopper = after.front() == ',' ? "a comma" : after.front() == '\t' ? "a tab" : "a blank";
  }
  return "line " + number(line.number) + ": the catalogue directory reads as " +
         quotedValue(prefix) + ", since a value without apostrophes ends at " + stopper +
         "; write it in apostrophes: " + quotedValue(meant);
}

// Reads the catalogue directory, the first value of vesk.cfg. Gives it, or
// nothing after a problem. line is where it stands; cut tells whether the
// value read is shorter than what its line says.
std::optional<std::string> readCatalogueDir(InStream& config, const DirectoryLine& line,
                                            Problems& problems, bool& cut) {
  const CatalogueDirectory directory = readCatalogueDirectory(config);
  switch (directory.status) {
    case DirectoryStatus::ok:
      // The shortened value is still returned and the check goes on with it. cut keeps
      // whyNoZoneFiles from giving a second line for the same cause.
      if (const std::optional<std::string> problem = cutShort(line, directory.prefix)) {
        problems.add(*problem);
        cut = true;
      }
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
      // The line number is tested first, because without a line there is no character at
      // valueStart. An unquoted /data/zones/ begins with the very slash that ends it, so no value
      // is left.
      if (line.number > 0 && line.text[line.valueStart] == '/') {
        const std::string_view rest = std::string_view(line.text).substr(line.valueStart);
        problems.add("line " + number(line.number) +
                     ": the catalogue directory is a null value, since a value without "
                     "apostrophes ends at a slash and this one begins with it; write it in "
                     "apostrophes: " +
                     quotedValue(rest.substr(0, rest.find_first_of(" \t,"))));
      } else {
        problems.add("the catalogue directory is a null value; write it in apostrophes");
      }
      break;
    case DirectoryStatus::noValue:
      problems.add("holds no value; its first line must name the catalogue directory");
      break;
    case DirectoryStatus::unended:
      problems.add("ends on the line of the catalogue directory, without a line end");
      break;
  }
  // Each status other than ok arrives here with its problem already added, so the caller can stop
  // without a word of its own.
  return std::nullopt;
}

// Why vesk.cfg cannot be opened, as the end of the problem's line: the
// cause, and where there is one when there is none here.
std::string whyNoConfiguration(const CheckOptions& options, const std::string& configPath) {
  // Opens the file again just to learn the cause from errno. Should it open this time, there is no
  // cause to tell and the problem's line gets no addition.
  const int fd = ::open(configPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // Other causes, such as a refused permission, are given in the system's own words; what follows
  // explains a missing file.
  if (error != ENOENT) return std::string(" (") + std::strerror(error) + ")";
  const bool here = options.directory == ".";
  struct stat status {};
  // ENOENT also comes when the directory itself is missing, so that is ruled out before the text
  // says that the directory holds no such file.
  if (!here && ::stat(options.directory.c_str(), &status) != 0) {
    return ": the directory " + options.directory + " does not exist";
  }
  if (!here && !S_ISDIR(status.st_mode)) return ": " + options.directory + " is not a directory";
  std::string text = here ? ": there is none in the working directory; run vesk-check where "
                            "vesk.cfg is, or pass -C DIR"
                          : ": there is none in " + options.directory;
  // A directory just below that holds one, such as a clone's sample/.
  std::vector<std::string> holders;
  // Takes errors in place of exceptions: a directory that cannot be listed gives an end iterator
  // at once, and the text goes out without the hint.
  std::error_code ignored;
  std::filesystem::directory_iterator entries(options.directory, ignored);
  constexpr int lookedAt = 10000;
  for (int seen = 0; entries != std::filesystem::directory_iterator() && seen < lookedAt;
       entries.increment(ignored), ++seen) {
    if (entries->is_directory(ignored) &&
        std::filesystem::is_regular_file(entries->path() / configurationFileName, ignored)) {
      holders.push_back(entries->path().filename().string());
    }
    if (ignored) break;
  }
  if (!holders.empty()) {
    std::sort(holders.begin(), holders.end());
    text += " (" + holders.front() + "/ holds one)";
  }
  return text;
}

// Whether something is at path (a file or a directory, readable or not).
bool exists(const std::string& path) {
  struct stat status {};
  // lstat does not follow a link, so a link whose target is gone still counts as something at the
  // path.
  return ::lstat(path.c_str(), &status) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  // stat follows links, so a link to a directory counts as a directory.
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// When no file of the zones checked is where the catalogue directory puts
// them: the cause, where it is plain from the directory alone. cut tells
// whether that cause was reported already.
std::optional<std::string> whyNoZoneFiles(const CheckOptions& options, const std::string& prefix,
                                          const std::vector<std::int32_t>& zones, bool cut) {
  // One file in its place, accelerator or star, rules out the directory as the common cause.
  // Nothing is returned then, and the zones are checked one by one.
  for (const std::int32_t zone : zones) {
    const std::string acc = acceleratorPath(prefix, zone);
    if (exists(located(options, acc)) || exists(located(options, starPathOf(acc)))) {
      return std::nullopt;
    }
  }
  // An empty text differs from nothing: it tells the caller to leave the zones out, yet without a
  // further line.
  if (cut) return std::string();
  // zones must not be empty here; checkCatalogue sees to that by filling in all zones when none is
  // named.
  const std::string first = acceleratorPath(prefix, zones.front());
  const std::string what =
      zones.size() == zoneCount ? "the zone files" : "the files of the zones checked";
  if (prefix.empty()) {
    return "the catalogue directory is empty, which puts " + what +
           " beside vesk.cfg, and none of them is there";
  }
  if (!prefix.ends_with('/')) {
    // The missing slash is a plain cause only when a directory of that name exists. Otherwise no
    // cause is given, and each zone reports its own missing files.
    if (!isDirectory(located(options, prefix))) return std::nullopt;
    return "the catalogue directory " + quotedValue(prefix) +
           " does not end with '/', so vesk opens " + first + "; did you mean " +
           quotedValue(prefix + "/") + "?";
  }
  if (!exists(located(options, prefix))) {
    return "the catalogue directory " + quotedValue(prefix) + " does not exist";
  }
  if (!isDirectory(located(options, prefix))) {
    return "the catalogue directory " + quotedValue(prefix) + " is not a directory";
  }
  return "the catalogue directory " + quotedValue(prefix) + " holds none of " + what;
}

// Why no entry names a zone's accelerator file, where a line after the
// catalogue directory's plainly meant it: one that names it with a
// directory, in other letters or with other digits ('zone825.acc'), or
// holds it where vesk does not read it as an entry's name. Gives the end of
// the problem's line.
std::string whyNoEntry(const std::string& bytes, int directoryLine, std::int32_t zone) {
  const std::string wanted = acceleratorFileName(zone);
  const auto isStop = [](char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\'' || c == '"';
  };
  std::size_t start = 0;
  for (int line = 1; start < bytes.size(); ++line) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(start, end - start);
    start = end + 1;
    // The lines up to the directory's own hold no entries, so a zone's name in the directory path
    // is not mistaken for one.
    if (line <= directoryLine) continue;
    std::erase(text, '\r');
    // The search runs on a copy in small letters. It has the same length, so a position found in
    // lower is also good in text, from which the messages quote the original letters.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t at = lower.find("zone"); at != std::string::npos;
         at = lower.find("zone", at + 1)) {
      const char* digits = lower.data() + at + 4;
      std::int32_t written = -1;
      // Comparing the value and not the digits lets zone825.acc and zone0825.acc both match zone
      // 825. Without digits from_chars reports an error and the search moves on to the next
      // "zone".
      const auto [digitsEnd, error] = std::from_chars(digits, lower.data() + lower.size(), written);
      if (error != std::errc{} || written != zone ||
          !std::string_view(digitsEnd,
                            static_cast<std::size_t>(lower.data() + lower.size() - digitsEnd))
               .starts_with(".acc")) {
        continue;
      }
      // The 4 is the length of ".acc". In 1 'zone825.acc' the word starts at 3 and the digits end
      // at 10, so nameEnd is 14 and the name is the 11 characters from 3.
      const std::size_t nameEnd = static_cast<std::size_t>(digitsEnd - lower.data()) + 4;
      // The name is widened in both directions to the next blank, tab, comma or quote, so that a
      // directory in front of it is quoted too, as in zones/zone0825.acc.
      std::size_t tokenStart = at;
      while (tokenStart > 0 && !isStop(text[tokenStart - 1])) --tokenStart;
      std::size_t tokenEnd = nameEnd;
      while (tokenEnd < text.size() && !isStop(text[tokenEnd])) ++tokenEnd;
      const std::string token = text.substr(tokenStart, tokenEnd - tokenStart);
      const std::string name = text.substr(at, nameEnd - at);
      const std::string where = ": line " + number(line) + " names " + token;
      // Tested ahead of the spelling, so a name that has both a directory and wrong capitals is
      // explained by its directory. tokenStart below at ensures that there is a character before
      // the name.
      if (tokenStart < at && (text[at - 1] == '/' || text[at - 1] == '\\')) {
        return where + ", and an entry names the file alone (the directory comes from line " +
               number(directoryLine) + ")";
      }
      if (name != wanted && lower.substr(at, nameEnd - at) == wanted) {
        return where + ", and vesk compares the names exactly, capitals and all";
      }
      // The number is right and capitals alone do not explain the difference, so it lies in how
      // the digits are written, as in zone825.acc.
      if (name != wanted) return where + ", and vesk's name has four digits";
      return ": line " + number(line) +
             " holds the name, but not as an entry that vesk reads (a disk number, then the "
             "name)";
    }
  }
  return ", so vesk ends a query in that zone with an end-of-file diagnostic";
}

struct Table {
  AcceleratorTable bins;
  bool usable = false;  // read whole and the bins follow one another
  // The sum of the counts, with a negative one taken as 0. It has 64 bits because 96 counts of 32
  // bits can add up to more than 32 bits hold.
  std::int64_t total = 0;
};

Table readTable(const std::string& path, Problems& problems) {
  Table table;
  const TableLoad load = loadZoneTable(path, table.bins);
  if (load.status == TableStatus::cannotOpen) {
    problems.add("cannot be opened");
    return table;
  }
  // When all 96 lines are there and the last is the short one, just its end is missing; in the
  // other cases the table has too few lines. Either way the table stays unusable.
  if (load.shortLine > 0) {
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
  // Numbers from a bad line are not to be relied on, so the table is returned unusable. The star
  // file is then still tested for order and zone, but not against the bins or their total.
  if (!load.badLines.empty()) return table;

  bool contiguous = true;
  // The record at which the coming bin must begin, counted from 1. Counts of 3, 0 and 5 need bins
  // that begin at 1, 4 and 4 and leave next at 9.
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
    // Goes on from the first record that the table gives, not from the one expected, so one wrong
    // beginning is reported for its bin and the bin after it, not for all that follow. The sum is
    // made in 64 bits because first and count together can exceed 32.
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
  // The zones come from parseCheckArguments or from zoneNumberOf, so the index is expected to
  // exist. Zone 825 has index 11 and its spd range begins at 11 times zoneHeight.
  const int zoneIndex = zoneIndexOf(zone).value_or(0);
  const std::int64_t spdLow = std::int64_t{zoneIndex} * zoneHeight;
  const std::int64_t spdHigh = spdLow + zoneHeight;  // below it, except at the pole
  const bool lastZone = zoneIndex == zoneCount - 1;
  std::unique_ptr<StarRecord[]> chunk(new StarRecord[chunkRecords]);
  // The lowest value there is, so the first record cannot seem out of order.
  std::int32_t previousRa = INT32_MIN;
  // Kept across chunks: records are visited in rising order, so the bin just moves forward and the
  // table is walked once for the whole file.
  std::size_t bin = 0;
  for (std::int64_t done = 0; done < fileRecords;) {
    // The smaller number is taken in 64 bits before the cast, so a file of any length is cut into
    // chunks whose count fits 32 bits. The last chunk may be shorter.
    const auto n =
        static_cast<std::int32_t>(std::min<std::int64_t>(chunkRecords, fileRecords - done));
    if (c_reader(fd, chunk.get(), n * static_cast<std::int32_t>(sizeof(StarRecord))) != 0) {
      problems.add("cannot be read past record " + number(done));
      break;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const StarRecord& star = chunk[static_cast<std::size_t>(i)];
      const std::int64_t record = done + i + 1;
      // Equal values are in order. The comparison is with the record just before, not with the
      // highest so far: of 5, 9, 7, 8 only the 7 is reported.
      if (star.ra < previousRa) {
        problems.add("record " + number(record) + ": ra " + number(star.ra) +
                     " is below the ra of the record before, " + number(previousRa) +
                     ": not sorted by right ascension");
      }
      previousRa = star.ra;
      if (star.spd < spdLow || star.spd > spdHigh || (star.spd == spdHigh && !lastZone)) {
        problems.add("record " + number(record) + ": spd " + number(star.spd) +
                     " lies outside zone " + number(zone) + " (" + number(spdLow) + " to " +
                     (lastZone ? "" : "below ") + number(spdHigh) + ")");
      }
      // Both conditions keep bin inside the table: the bins follow one another and the record lies
      // within their total, so the loop stops at a bin that holds it. Empty bins are passed over:
      // with counts 3, 0 and 5, record 4 goes from the first bin straight on to the third.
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
    // The caller owns this sum, and it runs on over the star files of all zones, to match the
    // total that the progress line was given.
    doneBytes += std::int64_t{n} * static_cast<std::int64_t>(sizeof(StarRecord));
    progress.show(shownPath, doneBytes);
  }
  c_closer(fd);
}

// The SHA-256 digest of the file open at fd, read 4 MiB at a time, which
// it closes; nothing when it cannot be read (errno tells why).
std::optional<std::string> fileDigest(int fd, const std::string& shownPath, std::int64_t& doneBytes,
                                      Progress& progress) {
  constexpr std::size_t blockBytes = std::size_t{4} << 20;
  std::unique_ptr<char[]> block(new char[blockBytes]);
  Sha256 digest;
  for (;;) {
    const ssize_t got = ::read(fd, block.get(), blockBytes);
    if (got == 0) break;
    if (got < 0) {
      // A read broken off by a signal has taken nothing and is simply repeated.
      if (errno == EINTR) continue;
      // Closing may change errno, which the caller reads for the cause, so it is saved and put
      // back.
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

// Why a file of the zone directory was not opened, as the start of its
// problem's line, or nothing for one that is merely missing or unreadable.
std::optional<std::string> refusal(const ZoneFileOpen& opened) {
  switch (opened.outcome) {
    case ZoneFileOpen::Outcome::notRegular:
      return "is not a regular file";
    case ZoneFileOpen::Outcome::outside:
      return "is a link that leads out of the zone directory";
    case ZoneFileOpen::Outcome::opened:
    case ZoneFileOpen::Outcome::failed:
      break;
  }
  return std::nullopt;
}

// Whether a name in the manifest is a file of the zone's (one of its
// "zoneNNNN." files).
bool namesZoneFile(const std::string& name, std::int32_t zone) {
  const std::string acc = acceleratorFileName(zone);
  // Cutting the last three letters keeps the dot: zone0825.acc leaves "zone0825.", which matches
  // the zone's files whatever follows the dot.
  return name.starts_with(acc.substr(0, acc.size() - 3));
}

// Verifies the files of the zone directory against its manifest.
void verifySums(const CheckOptions& options, const std::string& prefix,
                const std::vector<std::int32_t>& zones, Problems& problems, CheckResult& result) {
  result.manifestPath = prefix + std::string(manifestFileName);
  problems.startFile(result.manifestPath);
  // The manifest and the files it names are read only as regular files of
  // the zone directory itself.
  const int directoryFd =
      ::open(located(options, prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0 && errno == ENOENT) {
    result.noManifest = true;
    return;
  }
  // Closes the directory on each return below. It has to stay open until the last file is
  // verified, since the files are opened relative to it.
  struct DirectoryCloser {
    int fd;
    ~DirectoryCloser() {
      if (fd >= 0) ::close(fd);
    }
  } const directoryCloser{directoryFd};
  ZoneFileOpen manifestOpen;
  if (directoryFd >= 0) {
    manifestOpen = openZoneFile(directoryFd, std::string(manifestFileName));
  } else {
    // Where the directory could not be opened, its error stands in for the manifest's and is
    // reported in the same way further down.
    manifestOpen.error = errno;
  }
  if (manifestOpen.outcome == ZoneFileOpen::Outcome::failed && manifestOpen.error == ENOENT) {
    result.noManifest = true;
    return;
  }
  if (const std::optional<std::string> why = refusal(manifestOpen)) {
    problems.add(*why + ": not read");
    return;
  }
  const int fd = manifestOpen.fd;
  // Lets one message serve for a failed open and a failed read: with no descriptor the loop does
  // not run, and errno still holds this value when it is saved.
  errno = manifestOpen.error;
  std::string text;
  bool readable = fd >= 0;
  for (char block[65536]; readable;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readable = false;
    if (got > 0) text.append(block, static_cast<std::size_t>(got));
  }
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!readable) {
    problems.add(std::string("cannot be read (") + std::strerror(error) + ")");
    return;
  }
  const ManifestRead manifest = readManifest(text);
  // One line that cannot be understood ends the verification, and no file is compared.
  if (manifest.badLine > 0) {
    problems.add("line " + number(manifest.badLine) +
                 " is not a checksum line ('<64 hex digits>  <file name>')");
    return;
  }
  // The files to verify: those of the zones checked, every one when all are.
  const bool allZones = options.zones.empty();
  std::vector<const ManifestEntry*> wanted;
  for (const ManifestEntry& entry : manifest.entries) {
    // A name has to stand for an entry of the directory itself. Others are reported and do not
    // reach wanted, so they are not opened.
    if (entry.name.empty() || entry.name.find('/') != std::string::npos || entry.name == "." ||
        entry.name == "..") {
      problems.add("'" + entry.name + "' is not the name of a file in the zone directory");
      continue;
    }
    bool ofZones = allZones;
    // When no zone was named, ofZones is true from the start, and files in the manifest that
    // belong to no zone are verified as well.
    for (const std::int32_t zone : zones) ofZones = ofZones || namesZoneFile(entry.name, zone);
    if (ofZones) wanted.push_back(&entry);
  }
  // The other direction: a zone's accelerator and star file must each be listed, or a file without
  // a checksum would go unnoticed.
  for (const std::int32_t zone : zones) {
    for (const std::string& name : {acceleratorFileName(zone), starFileName(zone)}) {
      bool listed = false;
      for (const ManifestEntry& entry : manifest.entries) listed = listed || entry.name == name;
      if (!listed) problems.add("has no checksum for " + name);
    }
  }
  std::int64_t totalBytes = 0;
  // The sizes serve the progress line alone, so without it the files are not opened an extra time.
  // A file that does not open adds nothing to the total.
  if (options.progress) {
    for (const ManifestEntry* entry : wanted) {
      const ZoneFileOpen opened = openZoneFile(directoryFd, entry->name);
      if (opened.fd < 0) continue;
      struct stat status {};
      if (::fstat(opened.fd, &status) == 0) totalBytes += status.st_size;
      ::close(opened.fd);
    }
  }
  Progress progress(options.progress, totalBytes, "checksums ");
  std::int64_t doneBytes = 0;
  for (const ManifestEntry* entry : wanted) {
    const std::string path = prefix + entry->name;
    const ZoneFileOpen opened = openZoneFile(directoryFd, entry->name);
    // Gives a failed open the same channel as a failed read, since readError is taken from errno
    // after either.
    errno = opened.error;
    const std::optional<std::string> digest =
        opened.fd >= 0 ? fileDigest(opened.fd, path, doneBytes, progress) : std::nullopt;
    const int readError = errno;
    // Counts each file taken up, also one that could not be read or does not match.
    ++result.checksums;
    if (digest && *digest == entry->digest) continue;
    // problems refers to the caller's progress line, not to this one, so this one has to be
    // cleared by hand before a problem is written.
    progress.clear();
    problems.startFile(path);
    // Asked before the digest, because a refused file has none either and would otherwise be
    // explained by an error number.
    if (const std::optional<std::string> why = refusal(opened)) {
      problems.add(*why + ": not read to verify its checksum");
    } else if (!digest) {
      problems.add(std::string("cannot be read to verify its checksum (") +
                   std::strerror(readError) + ")");
    } else {
      problems.add("does not match its checksum in " + result.manifestPath);
    }
  }
  progress.clear();
}

}  // namespace

CheckOptions parseCheckArguments(const std::vector<std::string>& arguments) {
  const ParsedArguments parsed = parseArguments(checkName, checkOptions, arguments);
  // endRun throws, so nothing below runs: a request for help is answered even when a wrong zone
  // number stands beside it.
  if (parsed.given("--help")) endRun(0, EndChannel::standardOutput, checkHelp);
  if (parsed.given("--version")) endRun(0, EndChannel::standardOutput, checkVersion());
  CheckOptions options;
  options.showAll = parsed.given("--all");
  options.sums = parsed.given("--sums");
  if (const auto directory = parsed.value("--catalogue")) options.directory = *directory;
  for (const std::string& argument : parsed.operands()) {
    std::int32_t zone = -1;
    const auto [end, error] =
        std::from_chars(argument.data(), argument.data() + argument.size(), zone);
    // The whole argument must be used up and be a zone: 75x stops from_chars at the x, and 80 is a
    // number but not one of the zones.
    if (error != std::errc{} || end != argument.data() + argument.size() || !zoneIndexOf(zone)) {
      usageError("'" + argument + "' is not a zone number (0, 75, ..., 1725)");
    }
    options.zones.push_back(zone);
  }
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

  // Problems needs a progress line to clear, but nothing is measured yet, so it gets one that is
  // switched off.
  Progress quiet(false, 0);
  Problems configProblems(emit, quiet, options.showAll);
  configProblems.startFile(std::string(configurationFileName));
  const auto stop = [&]() {
    configProblems.endFile();
    result.problems = configProblems.total();
    return result;
  };
  InStream config = openConfiguration(configPath);
  if (!config.isOpen()) {
    configProblems.add("cannot be opened" + whyNoConfiguration(options, configPath));
    result.noCatalogue = true;
    return stop();
  }
  // A second look at the same file, used to find line numbers and to explain entries that were
  // missed. If it fails, the text is empty and those hints fall away, while the check itself goes
  // on from the stream.
  const std::string bytes = readConfigurationBytes(configPath).value_or(ConfigurationBytes{}).bytes;
  const DirectoryLine line = directoryLine(bytes);
  bool cut = false;
  const std::optional<std::string> prefix = readCatalogueDir(config, line, configProblems, cut);
  if (!prefix) return stop();

  // vesk reads the entries anew for every zone; a read that fails stops
  // the search of every zone whose entry comes later, and is reported once.
  std::vector<std::int32_t> reachable;
  std::map<int, std::vector<std::int32_t>> stoppedBy;  // by entry, from 1
  std::map<int, ReadStatus> stoppedStatus;
  for (const std::int32_t zone : zones) {
    InStream search = openConfiguration(configPath);
    (void)readCatalogueDirectory(search);
    // The directory's value has been taken off the new stream first, so that the search begins at
    // the entries. Its outcome is known from the read above.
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
      // Zones are gathered under the entry that stops them, numbered from 1: with two entries read
      // before the failure, it is entry 3.
      stoppedBy[entry.entriesBefore + 1].push_back(zone);
      stoppedStatus[entry.entriesBefore + 1] = entry.readStatus;
    } else if (entry.status == EntryStatus::unreadable && entry.named) {
      // A status that is not positive is the end of the input. As the name had been read by then,
      // the last line holds the entry but lacks its line end.
      configProblems.add("the entry for " + name +
                         " ends the file without a line end; vesk cannot read it");
    } else {
      configProblems.add("has no entry for " + name + whyNoEntry(bytes, line.number, zone));
    }
  }
  for (const auto& [entry, stopped] : stoppedBy) {
    // A list is made by its first zone, so it is not empty and this cannot wrap below 0. Five
    // zones stopped by one entry give the first one's file name "and 4 more zones".
    const std::size_t more = stopped.size() - 1;
    configProblems.add("entry " + number(entry) + " cannot be read (" +
                       std::string(readErrorText(stoppedStatus[entry])) +
                       "); vesk stops there looking for " + acceleratorFileName(stopped[0]) +
                       (more == 0 ? std::string()
                                  : " and " + number(static_cast<std::int64_t>(more)) +
                                        (more == 1 ? " more zone" : " more zones")));
  }
  // A catalogue directory that holds none of the files: one line says why,
  // in place of two for every zone.
  if (const std::optional<std::string> why = whyNoZoneFiles(options, *prefix, zones, cut)) {
    if (!why->empty()) configProblems.add(*why);
    // With no zones left the loops below do nothing, and noZoneFiles keeps the checksums from
    // being verified too.
    reachable.clear();
    result.noZoneFiles = true;
  }
  // Brings out the configuration's line about hidden problems before the first line of a zone
  // file.
  configProblems.endFile();

  // Star files are measured first, so that the progress line can show the
  // share of all bytes.
  std::int64_t totalBytes = 0;
  for (const std::int32_t zone : reachable) {
    const off_t length =
        c_genlen(located(options, starPathOf(acceleratorPath(*prefix, zone))).c_str());
    // A negative length means a file that cannot be measured; it adds nothing here and is reported
    // when its zone's turn comes.
    if (length > 0) totalBytes += length;
  }
  Progress progress(options.progress, totalBytes);
  Problems problems(emit, progress, options.showAll);
  std::int64_t doneBytes = 0;

  for (const std::int32_t zone : reachable) {
    const std::string accPath = acceleratorPath(*prefix, zone);
    problems.startFile(accPath);
    // Read ahead of the star file, whose length and records are compared with it. A table that
    // fails does not end the zone; it just leaves those comparisons out.
    const Table table = readTable(located(options, accPath), problems);
    const std::string catPath = starPathOf(accPath);
    problems.startFile(catPath);
    const std::string catLocated = located(options, catPath);
    const off_t length = c_genlen(catLocated.c_str());
    if (length < 0) {
      problems.add("cannot be opened");
      continue;
    }
    if (length % static_cast<off_t>(sizeof(StarRecord)) != 0) {
      problems.add("is " + number(length) + " bytes long, not a whole number of 12-byte records");
    }
    // Rounds down: 30 bytes are 2 records, and the 6 bytes left over are reported above but not
    // read.
    const std::int64_t fileRecords = length / static_cast<off_t>(sizeof(StarRecord));
    if (table.usable && fileRecords != table.total) {
      problems.add("holds " + number(fileRecords) + " records; its accelerator file counts " +
                   number(table.total));
    }
    // Counted once the star file could be measured, whatever its table was like, so a zone without
    // a star file is missing from the summary's number.
    ++result.zones;
    scanStarFile(catLocated, catPath, zone, table, fileRecords, doneBytes, progress, problems,
                 result);
  }
  // verifySums shows a progress line of its own, so this one must be gone before it starts.
  progress.clear();
  // Takes all the zones asked for, not just the reachable ones, so a zone whose entry failed still
  // has its files verified.
  if (options.sums && !result.noZoneFiles) verifySums(options, *prefix, zones, problems, result);
  problems.endFile();
  // The configuration and the zone files were counted by two objects, and the result needs both.
  result.problems = configProblems.total() + problems.total();
  return result;
}

std::string checkSummary(const CheckOptions& options, const CheckResult& result) {
  std::string text = "vesk-check: " + number(result.zones) +
                     (result.zones == 1 ? " zone, " : " zones, ") + number(result.records) +
                     (result.records == 1 ? " record" : " records");
  // The number of checksums is shown when a verification could take place. Without a manifest, "0
  // checksums" would read as if there had been one.
  if (options.sums && !result.noManifest && !result.noCatalogue && !result.noZoneFiles) {
    text += ", " + number(result.checksums) + (result.checksums == 1 ? " checksum" : " checksums");
  }
  text += ": ";
  if (result.problems == 0) return text + "no problems";
  return text + number(result.problems) + (result.problems == 1 ? " problem" : " problems");
}

}  // namespace vesk
