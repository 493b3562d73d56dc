/*
 * Builds a star catalogue from tables: arguments become an MkcatOptions, rows become star records,
 * and these are written as zone files, a manifest and vesk.cfg. Rows pass through chooseColumns
 * and convertRow into one ZoneSpill per zone; once the inputs end, each zone is read back, sorted,
 * searched for duplicates and written. The files are built in work directories and moved by
 * rename, vesk.cfg last, since the catalogue is current from that moment. Until then a failure
 * ends the run through failed or systemFailed; afterwards it becomes a warning in the MkcatReport,
 * whose counts mkcatSummary prints.
 */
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
#include "tablein/column_roles.h"
#include "tablein/input_bytes.h"
#include "tablein/open_table.h"
#include "text/in_stream.h"
#include "text/out_stream.h"
#include "text/run_end.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// The first flag marks an option that takes a value, the second one that may be given again.
// parseMkcatArguments reads the repeatable ones, --disk and --null, with values() and the other
// valued ones with value(), so a change here needs its counterpart there.
const OptionSpec mkcatOptions[] = {
    {"--help|-h"},
    {"--version"},
    {"--output|-o", true},
    {"--prefix|-p", true},
    {"--disk|-d", true, true},
    {"--columns", true},
    {"--delimiter", true},
    {"--header", true},
    {"--null", true, true},
    {"--ra-unit", true},
    {"--allow-empty"},
    {"--reject-duplicates"},
    {"--replace"},
    {"--verbose|-v"},
};

// Serves both the parser and the help text, so a word added here is accepted and documented
// together.
const Choice<HeaderLine> headerWords[] = {{"yes", HeaderLine::yes}, {"no", HeaderLine::no}};

}  // namespace

// The words of --delimiter, --ra-unit and --header are put in from the same tables that the parser
// looks them up in. The limits in the prose (68 characters, 0.1 to 98.9, the exit statuses) are
// typed by hand and have to be changed along with the code that keeps them.
const std::string mkcatHelp =
    std::string() +
    "Usage: vesk-mkcat [OPTION]... -o DIR TABLE...\n"
    "Builds a vesk catalogue from tables of stars: an archive's CSV or TSV export, a\n"
    "FITS binary table, a VOTable or ECSV, gzip-compressed or not.\n"
    "\n"
    "  vesk-mkcat -o cat export.csv      (a header line id,RAJ2000,DEJ2000,Bmag,Rmag)\n"
    "\n"
    "The columns are found by name whenever the table names them, never by\n"
    "position: ra and dec by their UCD (pos.eq.ra;meta.main, ...) where the table\n"
    "gives UCDs, else by the usual names (ra, RA, RAJ2000, _RAJ2000, RA_ICRS,\n"
    "ra_deg, RAdeg, alpha; dec, DEC, DEJ2000, _DEJ2000, DE_ICRS, dec_deg, DEdeg,\n"
    "delta), the magnitudes by the usual names of blue and red (blue, Bmag, B,\n"
    "bmag, mag_blue, blue_mag; red, Rmag, R, rmag, mag_red, red_mag), or as\n"
    "--columns names them; the columns chosen are named on the error stream. A\n"
    "table without a header line gives ra, dec, blue and red in its first four\n"
    "fields unless --columns numbers them. The first line of a CSV is its header\n"
    "when one of its fields is neither a number, a position nor missing, or when\n"
    "--columns names a column (the error stream says so); --header says it\n"
    "outright. The delimiter is a tab for .tsv and .tab, else what the first line\n"
    "holds most of (commas, semicolons, tabs or blanks); --delimiter says it. A\n"
    "units line and a line of dashes under the header line, as catalogue services\n"
    "write TSV, are passed over (and said so). Lines that begin with # are comments,\n"
    "and a byte-order mark at the start is passed over. A TABLE named - is read from\n"
    "standard input.\n"
    "\n"
    "A position is degrees, or sexagesimal (12:30:00.5 or \"12 30 00.5\", hours for\n"
    "the right ascension); a right ascension in plain numbers is in its column's\n"
    "unit (deg or h) where the table gives one, else as --ra-unit says, else\n"
    "degrees. A position must be there; an empty magnitude, nan, NaN, null, NULL or\n"
    "-- (and what --null adds) is missing.\n"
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
    choiceWords<char>(tableDelimiterWords) + " between fields\n" +
    "                       (default: found; whitespace: a run of blanks and tabs)\n" +
    "      --null TEXT      a missing value besides the usual ones (again for more)\n" +
    "      --ra-unit " + choiceWords<RaUnit>(raUnitWords, "|") +
    "    the unit of plain right ascensions where the table gives none\n" + "      --header " +
    choiceWords<HeaderLine>(headerWords, "|") +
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
    "star, a column not found or two that could be one, an existing file, a failed\n"
    "read or write, no memory left) or when its report could not be written; 2 for\n"
    "a usage error.\n";

std::string mkcatVersion() {
  return std::string(mkcatName) + " " + std::string(versionNumber) + "\n";
}

namespace {

constexpr std::size_t shownBadRows = 20;
// Rows with a magnitude clamped, and positions that several stars share.
constexpr std::int64_t shownRows = 10;
// Records per write, spill and read: 12 MB at a time.
constexpr std::size_t recordsPerTransfer = std::size_t{1} << 20;
// A zone's buffer before it goes to its spill file. With 2^20 records making 12 MB, 2^16 make 768
// KB, so the buffers of 24 zones take about 18 MB together, however long the inputs are.
constexpr std::size_t spillRecords = std::size_t{1} << 16;

[[noreturn]] void usageError(const std::string& problem) {
  // Qualified because inside this unnamed namespace the plain name finds the one-argument function
  // itself and hides the one that takes the program's name.
  vesk::usageError(mkcatName, problem);
}

// Ends the run with status 1, which the help gives to a catalogue that was not written; wrong
// arguments go through usageError instead. Since it does not return, callers go on without a
// branch for the failed case.
[[noreturn]] void failed(const std::string& problem) {
  endRun(1, EndChannel::errorStream, std::string(mkcatName) + ": " + problem + "\n");
}

[[noreturn]] void systemFailed(const std::string& what, const std::string& path) {
  // Taken before anything else, because building the message allocates and calls other functions
  // that may change errno. Callers that clean up first must put errno back before they come here,
  // as writeTextFile does.
  const int error = errno;
  failed(what + " " + path + ": " + std::strerror(error));
}

// Takes the text only when all of it is one number. from_chars stops at the first character it
// cannot use, so "12x" is caught by comparing end with the end of the text; a blank or '+' in
// front, an empty text and a value beyond 32 bits give nothing too. A minus sign is read, so
// callers check the range.
std::optional<std::int32_t> wholeNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Gives the index of a zone from its number as users write it, or nothing when the text is no
// number or zoneIndexOf knows no such zone.
std::optional<int> zoneIndexIn(std::string_view text) {
  const std::optional<std::int32_t> zone = wholeNumber(text);
  if (!zone) return std::nullopt;
  return zoneIndexOf(*zone);
}

// Sets the disk number of a range of zones. For "0-150=7" the part after '=' gives disk 7 and the
// dash splits the rest into 0 and 150, so zones 0, 75 and 150 get 7 and the others keep what they
// had. Specs are applied in the order given, which is how a later one overrides an earlier one.
void applyDiskSpec(std::string_view spec, MkcatOptions& options) {
  const auto bad = [&spec]() {
    usageError("bad disk setting '" + std::string(spec) +
               "': give N, ZONE=N or FIRST-LAST=N (zones 0, 75, ..., 1725; N 0 to 99)");
  };
  const std::size_t equals = spec.find('=');
  const std::optional<std::int32_t> disk =
      wholeNumber(equals == std::string_view::npos ? spec : spec.substr(equals + 1));
  // A number without '=' is the disk for every zone, so "-1" is read as a number here and refused
  // by its range, not taken for a zone range.
  if (!disk || *disk < 0 || *disk > 99) bad();
  int first = 0;
  int last = zoneCount - 1;
  if (equals != std::string_view::npos) {
    const std::string_view zones = spec.substr(0, equals);
    const std::size_t dash = zones.find('-');
    const std::optional<int> from = zoneIndexIn(zones.substr(0, dash));
    // Without a dash the range is one zone. When dash is npos, the substr above has already taken
    // the whole text as the zone number.
    const std::optional<int> to =
        dash == std::string_view::npos ? from : zoneIndexIn(zones.substr(dash + 1));
    // An unknown zone at either end or a range that runs backwards, such as 150-0, ends the run;
    // an equal pair is a range of one.
    if (!from || !to || *to < *from) bad();
    first = *from;
    last = *to;
  }
  for (int k = first; k <= last; ++k) options.diskNumbers[static_cast<std::size_t>(k)] = *disk;
}

// The keys of --columns, in the order of MkcatOptions::columns.
constexpr std::array<std::string_view, 4> columnKeys = {"ra", "dec", "blue", "red"};

// Fills all four columns or ends the run. The parts may come in any order, since each is stored by
// the place of its key in columnKeys; the rest of the program relies on that order of ra, dec,
// blue and red.
void applyColumns(const std::string& spec, MkcatOptions& options) {
  const auto bad = [&spec](const std::string& why) {
    usageError("bad column setting '" + spec + "': " + why);
  };
  std::array<std::optional<CsvColumn>, 4> columns;
  // The bound is <= so that an empty last part is still looked at. "ra=1," has 5 characters: the
  // first part ends at 4 and start becomes 5, which gives one more part, empty and without '=',
  // and that is refused. An empty spec is refused the same way. After a proper last part start is
  // size + 1 and the loop ends.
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
    // Only the first '=' splits the part, so what follows it goes to columnOf whole. A comma has
    // split the spec already and so cannot stand in a column name.
    column = columnOf(part.substr(equals + 1));
    if (!column)
      bad("the column of " + std::string(key) + " is neither a number from 1 nor a name");
  }
  for (std::size_t role = 0; role < columns.size(); ++role) {
    if (!columns[role]) bad("it gives no " + std::string(columnKeys[role]) + "=COLUMN");
    for (std::size_t other = 0; other < role; ++other) {
      // This compares the settings as they were written. A number and a name that turn out to be
      // the same field can be told only when the header line is known, so chooseColumns compares
      // the indices again.
      if (*columns[other] == *columns[role]) {
        bad(std::string(columnKeys[other]) + " and " + std::string(columnKeys[role]) +
            " are both column " + columnText(*columns[role]));
      }
    }
  }
  std::array<CsvColumn, 4> given;
  for (std::size_t role = 0; role < columns.size(); ++role) given[role] = *columns[role];
  options.columns = given;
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
char delimiterOf(const std::string& name) {
  // choiceOf is reached for a name that delimiterNamed does not know, and its message then lists
  // the words to choose from.
  if (const std::optional<char> delimiter = delimiterNamed(name)) return *delimiter;
  return choiceOf<char>(tableDelimiterWords, "--delimiter", name, "a delimiter");
}

// The stars of one zone, kept in a file of their own while the inputs are
// read, in input order, so that memory holds one zone at a time.
class ZoneSpill {
 public:
  ZoneSpill() = default;
  // Not copyable, since two objects holding one descriptor would both close it.
  ZoneSpill(const ZoneSpill&) = delete;
  ZoneSpill& operator=(const ZoneSpill&) = delete;
  // Closes the file when the run ends before takeAll has done so; takeAll sets fd_ to -1 to keep
  // it from being closed twice.
  ~ZoneSpill() {
    if (fd_ >= 0) c_closer(fd_);
  }

  void open(std::string path) {
    path_ = std::move(path);
    fd_ = c_opener(path_.c_str());
    if (fd_ < 0) systemFailed("cannot create", path_);
    // Reserved once: flush clears the vector but its capacity stays, so adding stars does not
    // allocate again while the inputs are read.
    pending_.reserve(spillRecords);
  }

  // Needs open to have been called, and must not follow takeAll, which closes the file. A full
  // buffer is written at once, so pending_ stays below spillRecords between calls.
  void add(const StarRecord& star) {
    pending_.push_back(star);
    if (pending_.size() == spillRecords) flush();
  }

  // Counts the stars in the file and those still in the buffer, so mkcat can check a zone's size
  // before loading it.
  std::int64_t count() const { return stored_ + static_cast<std::int64_t>(pending_.size()); }

  // Every star of the zone, in the order added.
  std::vector<StarRecord> takeAll() {
    flush();
    c_closer(fd_);
    fd_ = -1;
    std::vector<StarRecord> stars(static_cast<std::size_t>(stored_));
    const int fd = c_roopen(path_.c_str());
    if (fd < 0) systemFailed("cannot open", path_);
    // Read in steps because c_reader takes its byte count as an int: a zone near the limit of 2^31
    // - 1 stars at 12 bytes each is far beyond that, while one step is at most 12 MB.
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
  // Writes the buffer to the spill file. c_writer leaves the records in disk order, so they cannot
  // be used as stars afterwards; their number is added to stored_ first and then the buffer is
  // emptied, which keeps count() the same across a flush.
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

// Where messages say a table stands: "FILE:LINE" for a line of a delimited
// table, "FILE: row N" for a row of another.
std::string whereIn(const std::string& input, std::string_view place, std::int64_t at) {
  if (place == "line") return displayName(input) + ":" + std::to_string(at);
  return displayName(input) + ": " + std::string(place) + " " + std::to_string(at);
}

// A failure of the tables' reader, as vesk-mkcat says it.
[[noreturn]] void tableFailed(const std::string& input, const TableFailure& failure) {
  // A problem that begins with changedWhileRead is a matter of the whole file, so it is said
  // without a place. Of the others, one without a place gets the table's name, and one with a
  // place gets the line or row too, with the column in front of the problem when it is known.
  if (failure.problem.starts_with(changedWhileRead)) {
    failed(displayName(input) + " " + failure.problem + "; no catalogue written");
  }
  if (failure.place.empty()) failed(displayName(input) + ": " + failure.problem);
  std::string what = failure.problem;
  if (!failure.column.empty()) what = "column " + shownName(failure.column) + ": " + what;
  failed(whereIn(input, failure.place, failure.at) + ": " + what);
}

// The rule of the first line of input's table, as options say.
HeaderRule headerRuleOf(const MkcatOptions& options) {
  if (options.header == HeaderLine::yes) return HeaderRule::present;
  if (options.header == HeaderLine::no) return HeaderRule::absent;
  if (options.columns) {
    // A column given by name has number 0, and a name can only be looked up in a header, so one
    // such column is enough to require it. With numbers alone the first line may be either, and
    // the reader decides.
    for (const CsvColumn& column : *options.columns) {
      if (column.number == 0) return HeaderRule::present;
    }
  }
  return HeaderRule::detect;
}

// Where the star's values stand in the rows of input's table, as options
// say: by the names of its columns when it has them (those --columns names,
// else those found by UCD or usual name), by number without. Tells note when
// it took the first line for a header on its own, and which columns it
// found. Ends the run when a column is not there, two could be one, two
// values would share one, or a position's unit is none it can be in.
StarColumns chooseColumns(const MkcatOptions& options, const std::string& input,
                          const TableReader& reader,
                          const std::function<void(const std::string&)>& note) {
  // Every message below begins with this: the header's line when the table has one as a line, else
  // only the table's name.
  const std::string where = reader.headerLine() > 0
                                ? displayName(input) + ":" + std::to_string(reader.headerLine())
                                : displayName(input);
  const std::vector<std::string> names =
      reader.hasHeader() ? reader.columnNames() : std::vector<std::string>{};
  if (const std::optional<std::size_t> evidence = reader.headerEvidence(); evidence && note) {
    note(where + ": taken as the header line, since field " + std::to_string(*evidence + 1) + ", " +
         shownText(names[*evidence]) + ", is not a number (--header no reads it as a star)");
  }
  // The fields for a table without names when --columns is not given: ra, dec, blue and red come
  // first, in that order.
  std::array<std::size_t, 4> index{0, 1, 2, 3};
  // Filled only when the columns are found by their usual names or UCDs. It stays empty for
  // --columns and for tables without a header, and the test further down then keeps the note on
  // the chosen columns from being written.
  std::array<std::string, 4> how;
  if (options.columns) {
    for (std::size_t role = 0; role < index.size(); ++role) {
      const CsvColumn& column = (*options.columns)[role];
      const std::optional<std::size_t> found = columnIndex(column, names);
      if (!found) {
        std::string known;
        constexpr std::size_t shownNames = 12;
        // At most 12 names are listed, and ", ..." stands for the rest, since a table can have
        // hundreds of columns.
        for (std::size_t i = 0; i < names.size() && i < shownNames; ++i) {
          known += (i == 0 ? "" : ", ") + shownText(names[i]);
        }
        if (names.size() > shownNames) known += ", ...";
        failed(where + ": the header line has no column " + columnText(column) + " for " +
               std::string(columnKeys[role]) + " (its columns: " + known + ")");
      }
      index[role] = *found;
    }
  } else if (reader.hasHeader()) {
    constexpr ColumnRole roles[] = {ColumnRole::ra, ColumnRole::dec, ColumnRole::blue,
                                    ColumnRole::red};
    for (std::size_t role = 0; role < index.size(); ++role) {
      const ColumnFound found = findUsualColumn(reader.columns(), roles[role]);
      if (!found.index) {
        failed(where + ": " +
               notFoundText(found, reader.columns(), roles[role],
                            "name it with --columns ra=COLUMN,dec=COLUMN,blue=COLUMN,red=COLUMN"));
      }
      index[role] = *found.index;
      how[role] = found.how;
    }
  }
  for (std::size_t role = 0; role < index.size(); ++role) {
    // Checked for all three ways of choosing. It finds, for example, --columns with ra=1 and
    // dec=RAdeg where RAdeg is the first field: the settings differ, the indices are both 0.
    for (std::size_t other = 0; other < role; ++other) {
      if (index[other] == index[role]) {
        const std::string name =
            index[role] < names.size() ? " (" + shownText(names[index[role]]) + ")" : "";
        failed(where + ": " + std::string(columnKeys[other]) + " and " +
               std::string(columnKeys[role]) + " are both field " +
               std::to_string(index[role] + 1) + name +
               (names.empty() ? "" : " of the header line"));
      }
    }
  }
  StarColumns columns = starColumns(index, names);
  // The units the table gives its positions.
  if (index[0] < reader.columns().size() || index[1] < reader.columns().size()) {
    const auto unitOf = [&](std::size_t role) {
      // A field past the described columns has no unit, which counts the same as a unit left
      // empty.
      return index[role] < reader.columns().size() ? reader.columns()[index[role]].unit
                                                   : std::string();
    };
    const std::string raUnit = unitOf(0);
    const std::string decUnit = unitOf(1);
    const auto refused = [&](std::size_t role, const std::string& unit) {
      failed(where + ": " + columns.label[role] + " is in '" + shownName(unit) +
             "' (a right ascension is read in deg or h, a declination in deg)");
    };
    // An empty unit passes, since many tables give none. A unit that is given but not understood
    // ends the run, because reading the numbers in the wrong unit would put stars in wrong places
    // without any other sign.
    if (!raUnit.empty() && !raUnitNamed(raUnit)) refused(0, raUnit);
    if (!decUnit.empty() && !isDegreesUnit(decUnit)) refused(1, decUnit);
    // The table's own unit wins over --ra-unit: a column in h is read as hours even with --ra-unit
    // deg. The option decides only where the unit is empty.
    columns.raHours =
        raUnit.empty() ? options.raUnit == RaUnit::hours : raUnitNamed(raUnit) == RaUnit::hours;
  } else {
    columns.raHours = options.raUnit == RaUnit::hours;
  }
  if (!note) return columns;
  // The columns of the names vesk-mkcat itself gives them, in their order,
  // need no word.
  bool ownNames = index == std::array<std::size_t, 4>{0, 1, 2, 3};
  for (std::size_t role = 0; role < index.size() && ownNames; ++role) {
    ownNames = role < names.size() && names[role] == csvFieldNames[role];
  }
  if (!how[0].empty() && !ownNames) {
    std::string text = where + ": the stars' columns: ";
    // When all four columns were found in the same way, the way is said once at the end; otherwise
    // it follows each column.
    const bool alike =
        std::all_of(how.begin(), how.end(), [&](const std::string& h) { return h == how[0]; });
    for (std::size_t role = 0; role < index.size(); ++role) {
      if (role > 0) text += ", ";
      text += std::string(columnKeys[role]) + " " + columns.label[role];
      if (!alike) text += " " + how[role];
    }
    if (alike) text += how[0] == "by its name" ? ", by their names" : ", " + how[0];
    note(text);
  }
  return columns;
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
      // Sorts indices and not the stars, so the stars themselves stay in input order within one
      // right ascension. It has to be stable: the first index of each group is then the star read
      // first, which is the one reported and kept.
      std::stable_sort(order.begin(), order.end(), [&stars](std::size_t a, std::size_t b) {
        return stars[a].spd < stars[b].spd;
      });
      for (std::size_t k = 0; k < order.size();) {
        std::size_t same = k + 1;
        while (same < order.size() && stars[order[same]].spd == stars[order[k]].spd) ++same;
        if (same - k > 1) {
          duplicates += static_cast<std::int64_t>(same - k - 1);
          // shared is passed on from zone to zone, so the limit holds for the whole run and not
          // for each zone. The count goes on after the limit is reached.
          if (shared.size() < wanted) {
            shared.push_back({stars[order[k]], static_cast<std::int64_t>(same - k)});
          }
          if (drop) {
            // Sized at the first drop; later calls change nothing. An empty vector afterwards
            // means that nothing is to be dropped and the stars need not be moved.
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
      // Closes the gaps in place. kept is never ahead of i, so no star is overwritten before it
      // has been looked at, and the order by right ascension stays.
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
  // A smaller count than asked for means that the write failed. errno is kept across the close,
  // which may change it, for the message of systemFailed.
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
  // Counted before any write, because c_writer changes the records in place and ra could not be
  // read afterwards. Each ra must be less than binCount times binWidth, or the index would leave
  // the array; a right ascension that rounds to 360 degrees has become 0 by then.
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
    // Comes after the write on purpose: the records are in disk order now, so the digest is that
    // of the file's bytes.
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
  // lstat does not follow links, so a link counts as taken even when it points nowhere. An error
  // other than ENOENT, such as a directory that may not be searched, also counts as taken.
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  std::error_code error;
  return S_ISDIR(status.st_mode) && fs::is_empty(path, error) && !error;
}

// A directory as a path from here, without a final '/': outputDir, or the
// catalogue directory prefix of its vesk.cfg.
std::string plainPath(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // "cat/zones/" has an empty last part, so its parent "cat/zones" is taken. Without this the
  // caller that splits the path into parent and name would get an empty name. The root directory
  // stays as it is.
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
  // Sees through links and mounts, which a comparison of the texts cannot. An error, as when a
  // path cannot be looked up, counts as two different directories.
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
    // The stream has a scope of its own so that it is gone before its descriptor is closed.
    InStream config(fd, configurationUnit, path);
    found = readCatalogueDirectory(config);
    readError = config.readErrorMet();
  }
  ::close(fd);
  if (readError) failed("cannot read " + path);
  // A directory that was read but is unended or too long is still given. For other states the
  // empty text tells mkcat that no old zone directory is known, so none is named as replaced and
  // none is removed.
  const DirectoryStatus status = found.status;
  return status == DirectoryStatus::ok || status == DirectoryStatus::unended ||
                 status == DirectoryStatus::tooLong
             ? found.prefix
             : std::string();
}

// The prefix of the new catalogue's zone directory with replace: the first
// free generation after the replaced catalogue's.
std::string newZonePrefix(const MkcatOptions& options, const std::string& oldPrefix) {
  // With "zones/" as the prefix, an old catalogue in zones/ is generation 1 and the search begins
  // at zones.2/; after zones.2/ it begins at zones.3/. With no known catalogue, or one under an
  // unrelated name, old is 0 and zones/ itself is tried first. Names already taken are passed
  // over, up to 1000 tries.
  const std::int64_t old = generationOf(options.prefix, oldPrefix);
  constexpr std::int64_t tries = 1000;
  for (std::int64_t generation = old + 1; generation <= old + tries; ++generation) {
    const std::string prefix = generationPrefix(options.prefix, generation);
    // Checked again for each name, since the number makes the prefix longer than the one
    // parseMkcatArguments accepted: a prefix of 68 characters passes there, but its second
    // generation has 70.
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
  // EINVAL says that the file system does not know RENAME_NOREPLACE. Any other error, EEXIST among
  // them, goes to the caller as it is.
  if (result == 0 || errno != EINVAL) return result;
  // A file system that cannot refuse in the rename itself.
  struct stat status {};
  if (::lstat(final.c_str(), &status) == 0) {
    // Set to what renameat2 would have given, so that mkcat needs one test for a vesk.cfg that is
    // in the way.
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
  // A directory whose name does not follow from the prefix may serve something else as well, so it
  // is left alone and the user is told.
  if (generationOf(options.prefix, oldPrefix) == 0) {
    kept("its name is not one of " + options.prefix + "; remove it once nothing uses it");
    return;
  }
  if (!S_ISDIR(status.st_mode)) {
    kept("it is not a directory of its own");
    return;
  }
  // Removes only the file names that a catalogue's zone directory holds. A name that is not there
  // is no failure, so a directory already partly emptied can still be cleared. Anything else in it
  // stays and makes the rmdir below fail, which becomes a warning.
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
  // Help and version end the run before the other options are looked at, so they work without -o
  // or a table.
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
    options.delimiter = delimiterOf(*delimiter);
  }
  options.nullTexts = parsed.values("--null");
  if (const auto unit = parsed.value("--ra-unit")) {
    options.raUnit = choiceOf<RaUnit>(raUnitWords, "--ra-unit", *unit, "a unit of right ascension");
  }
  if (const auto header = parsed.value("--header")) {
    options.header = choiceOf<HeaderLine>(headerWords, "--header", *header, "a header setting");
  }
  options.allowEmpty = parsed.given("--allow-empty");
  options.rejectDuplicates = parsed.given("--reject-duplicates");
  options.replace = parsed.given("--replace");
  options.verbose = parsed.given("--verbose");
  // Whether --output was given is kept apart from its value, so a default in MkcatOptions does not
  // pass for the user's choice, and an empty DIR is refused as well.
  if (!outputGiven || options.outputDir.empty()) usageError("no output directory (-o DIR)");
  if (options.inputs.empty()) usageError("no table to read");
  // The two settings contradict each other: a name needs a header line. Refusing it here also
  // means that headerRuleOf cannot answer absent while a column is known only by name.
  if (options.header == HeaderLine::no && options.columns) {
    for (const CsvColumn& column : *options.columns) {
      if (column.number == 0) {
        usageError("--columns names the column " + columnText(column) +
                   ", which takes a header line; --header no says there is none");
      }
    }
  }
  // Must come before the --replace check below, which cuts off the last character and relies on
  // the prefix being there and ending in '/'.
  const std::string problem = prefixProblem(options.prefix);
  if (!problem.empty()) usageError("prefix '" + options.prefix + "' " + problem);
  if (options.replace) {
    // The new zone directory is named after the last part of the prefix.
    const std::string_view name =
        std::string_view(options.prefix).substr(0, options.prefix.size() - 1);
    // The part after the last slash; without one, rfind gives npos, and npos + 1 is 0, so the
    // whole name is taken. "zones/" gives "zones", while "./" gives "." and "/" gives nothing, and
    // to those no generation number can be added.
    const std::string_view last = name.substr(name.rfind('/') + 1);
    if (last.empty() || last == ".") {
      usageError(
          "--replace needs a prefix that names a zone directory of its own, such as zones/ or "
          "/media/disk/zones/");
    }
  }
  return options;
}

// Gives the rest of a sentence that begins with the prefix, or nothing when the prefix will do.
// The test for an empty prefix comes first, since back() and front() need a character.
std::string prefixProblem(std::string_view prefix) {
  if (prefix.empty() || prefix.back() != '/') return "must end with '/'";
  if (prefix.size() > longestPrefix) {
    return "has " + std::to_string(prefix.size()) + " characters; vesk takes at most " +
           std::to_string(longestPrefix);
  }
  for (const char c : prefix) {
    // The cast keeps bytes above 127, as in UTF-8 names, from being negative and so taken for
    // control characters.
    if (static_cast<unsigned char>(c) < ' ' || c == 127) return "holds a control character";
  }
  if (prefix.front() != '/') {
    // Looks at whole parts of the path, so "a..b/" passes and "a/../" does not. An absolute prefix
    // is not tied to the output directory and is not checked for this.
    for (const fs::path& part : fs::path(std::string(prefix))) {
      if (part == "..") return "leaves the output directory ('..')";
    }
  }
  return {};
}

// The zone directory for messages and for checking file names. It keeps a final '/', unlike
// directoryOf, whose result can be split into parent and name. The prefix must not be empty.
std::string zoneDirectory(const std::string& outputDir, const std::string& prefix) {
  if (prefix.front() == '/') return fs::path(prefix).lexically_normal().string();
  return (fs::path(outputDir) / prefix).lexically_normal().string();
}

std::string zoneDirectory(const MkcatOptions& options) {
  return zoneDirectory(options.outputDir, options.prefix);
}

// For "zones/", generation 1 gives "zones/" and generation 3 gives "zones.3/". The prefix must end
// in '/', since its last character is taken off unseen and put back after the number.
std::string generationPrefix(std::string_view prefix, std::int64_t generation) {
  std::string name(prefix.substr(0, prefix.size() - 1));
  if (generation > 1) {
    name += '.';
    name += std::to_string(generation);
  }
  name += '/';
  return name;
}

// The inverse of generationPrefix, with 0 for a name that it would not make. With prefix "zones/"
// the stem is "zones.", so "zones.3/" leaves "3" and gives 3. "zones.1/" and "zones.03/" give 0,
// because generation 1 has no number and numbers have no leading zero. removeReplaced deletes on
// the strength of this answer, so it has to stay strict.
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

// Runs in a fixed order: lock, check what exists, spill the rows by zone, write the zones, rename
// the zone files into place, rename vesk.cfg, and then clean up. An empty note function is allowed
// and means that no notes are written.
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
    // lstat finds a vesk.cfg that is a link to nothing too, so such a link is not replaced either.
    if (configurationExists) exists(configurationFinal);
    const std::string zoneDir = zoneDirectory(options);
    std::error_code ignored;
    // The names of both files of each zone are tried, 48 for 24 zones. This matters most when they
    // go beside vesk.cfg, where the directory itself may hold other things and the later renames
    // would replace files of the same name.
    for (int k = 0; k < zoneCount; ++k) {
      for (const std::string& name :
           {acceleratorFileName(zoneNumberOf(k)), starFileName(zoneNumberOf(k))}) {
        const std::string path = (fs::path(zoneDir) / name).string();
        if (fs::exists(path, ignored)) exists(path);
      }
    }
    // A directory that holds only zone files goes into place by one rename, which can replace an
    // empty directory but no other. Beside vesk.cfg the files are moved one by one, so the
    // directory need not be empty.
    if (!besideConfiguration && !isFree(directoryOf(options.outputDir, options.prefix))) {
      failed(zoneDir + " already exists and is not empty; give another prefix, or --replace to " +
             "build the catalogue beside it");
    }
    report.prefix = options.prefix;
  } else {
    // --replace also works when there is no vesk.cfg yet: oldPrefix stays empty, and the first
    // free name from the plain prefix on is used.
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
    // For -o cat and zones/ the path is cat/zones, which gives the parent cat and the name zones.
    // For -o . it is just zones, without a parent, so "." stands for it.
    zoneParent = zonePath.has_parent_path() ? zonePath.parent_path().string() : ".";
    zoneName = zonePath.filename().string();
    made.make(zoneParent);
  }
  // Both come after the lock is held and before this run makes its own work directories.
  // zoneParent is often outputDir itself, and the second call then looks there again.
  removeLeftoverWork(options.outputDir);
  removeLeftoverWork(zoneParent);
  WorkDirectory work(options.outputDir);
  std::optional<WorkDirectory> zoneWork;
  // A rename keeps a directory's permissions, so the access chosen here is what the finished zone
  // directory has.
  if (!besideConfiguration) zoneWork.emplace(zoneParent, WorkDirectory::Access::shared);
  // From here on the zone files go to zones, whichever directory that is, while the spills and
  // vesk.cfg go to work.
  WorkDirectory& zones = besideConfiguration ? work : *zoneWork;

  // Declared after the work directories and so destroyed before them, which closes any spill still
  // open before the directory that holds it goes.
  std::array<ZoneSpill, zoneCount> spills;
  for (int k = 0; k < zoneCount; ++k) {
    spills[static_cast<std::size_t>(k)].open(work.file("spill" + std::to_string(k)));
  }

  std::int64_t badRows = 0;
  std::string badRowText;
  for (const std::string& input : options.inputs) {
    TableSource source;
    source.path = input;
    source.delimiter = options.delimiter;
    source.header = headerRuleOf(options);
    // The fields of the star's values tell whether the first line is a
    // header: a name in a later field does not.
    source.headerEvidenceFields = {0, 1, 2, 3};
    if (options.columns) {
      for (std::size_t role = 0; role < 4; ++role) {
        // Numbers count from 1 and fields from 0, so --columns ra=3,dec=4,blue=7,red=8 gives
        // fields 2, 3, 6 and 7. A column given by name has number 0 and yields no usable field,
        // but headerRuleOf does not answer detect in that case.
        source.headerEvidenceFields[role] = (*options.columns)[role].number - 1;
      }
    }
    source.nullTexts = options.nullTexts;
    OpenedTable opened = openTable(source);
    if (opened.failure) tableFailed(input, *opened.failure);
    TableReader& reader = *opened.reader;
    for (const std::string& passed : reader.notes()) tell(displayName(input) + ": " + passed);
    // Counts only headers that are a line of the file, since the summary sets them beside the rows
    // read; a table can have column names without such a line.
    if (reader.hasHeader() && reader.headerLine() > 0) ++report.headers;
    // Gets note itself and not tell, because chooseColumns tests whether there is a function to
    // call.
    const StarColumns columns = chooseColumns(options, input, reader, note);
    TableBatch batch;
    for (;;) {
      if (auto failure = reader.next(batch)) tableFailed(input, *failure);
      if (batch.size() == 0) break;
      for (std::size_t r = 0; r < batch.size(); ++r) {
        ++report.rows;
        RowResult row = convertRow(batch, r, columns, report.counts);
        // A function, so that the text of the place is put together only for rows that get a
        // message.
        const auto where = [&] { return whereIn(input, reader.place(), batch.at(r)) + ": "; };
        if (!row.star) {
          // A bad row does not end the reading: the inputs are read to the end, so the user sees
          // up to 20 bad rows and their total in one run.
          if (++badRows <= static_cast<std::int64_t>(shownBadRows)) {
            badRowText += where() + row.error + "\n";
          }
          continue;
        }
        // The increment stands before the comparison, so each clamped row is counted though only
        // the first 10 are told. With 25 such rows the note after the loop speaks of 15 more, 25
        // in all.
        if (!row.clamped.empty() && ++report.clampedRows <= shownRows) tell(where() + row.clamped);
        spills[static_cast<std::size_t>(row.star->zoneIndex)].add(row.star->record);
      }
    }
  }
  if (report.clampedRows > shownRows) {
    tell(std::string(mkcatName) + ": " + std::to_string(report.clampedRows - shownRows) +
         " more rows with a magnitude clamped (" + std::to_string(report.clampedRows) + " in all)");
  }
  if (badRows > 0) {
    // With 23 bad rows, 20 are listed, the next line says that 3 more are not shown, and the last
    // line gives 23.
    if (badRows > static_cast<std::int64_t>(shownBadRows)) {
      const std::int64_t hidden = badRows - static_cast<std::int64_t>(shownBadRows);
      badRowText += std::string(mkcatName) + ": " + std::to_string(hidden) +
                    (hidden == 1 ? " more bad row" : " more bad rows") + " not shown\n";
    }
    endRun(1, EndChannel::errorStream,
           badRowText + std::string(mkcatName) + ": " + std::to_string(badRows) +
               (badRows == 1 ? " bad row" : " bad rows") + "; no catalogue written\n");
  }

  // Bad rows have ended the run by now, so no stars here means that the tables had no rows.
  if (report.counts.stars == 0 && !options.allowEmpty) {
    failed("no star in the input; no catalogue written (--allow-empty writes one without stars)");
  }

  std::vector<ManifestEntry> manifest;
  std::vector<SharedPosition> shared;
  for (int k = 0; k < zoneCount; ++k) {
    ZoneSpill& spill = spills[static_cast<std::size_t>(k)];
    // Checked before the zone is loaded and before duplicates are dropped, so the limit applies to
    // the stars read. Exactly 2147483647 still passes.
    if (spill.count() > INT32_MAX) {
      failed("zone " + std::to_string(zoneNumberOf(k)) +
             " would hold more than 2147483647 stars, more than vesk can count");
    }
    std::vector<StarRecord> stars = spill.takeAll();
    // Stable, so stars of equal right ascension stay in input order; findDuplicates needs that to
    // keep the one read first.
    std::stable_sort(stars.begin(), stars.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.ra < b.ra; });
    report.duplicates += findDuplicates(stars, options.rejectDuplicates, shared,
                                        static_cast<std::size_t>(shownRows));
    // Taken after duplicates were dropped and before writeStarFile, so it is the number of stars
    // in the file.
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
    // convertRow counted every star read. Taking the dropped ones off makes "stars written" agree
    // with the sum of the zones: 1000 stars with 3 duplicates dropped give 997.
    if (options.rejectDuplicates) report.counts.stars -= report.duplicates;
  }
  writeTextFile(zones.file(manifestFileName), manifestText(manifest));
  // The files were synced one by one; this puts their names in the directory on the disk before
  // the directory is renamed.
  if (syncDescriptor(zones.fd()) != 0) systemFailed("cannot sync", zones.path());
  const std::string configurationBuilt = work.file(configurationFileName);
  // Built in the output directory's own work directory, so the last rename stays within one file
  // system. It names report.prefix, which with --replace may differ from the prefix given.
  writeTextFile(configurationBuilt, configurationText(report.prefix, options.diskNumbers));

  if (besideConfiguration) {
    // Added after the manifest's text was written, so the manifest does not list itself but is
    // still moved, as the last of the files.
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
    // The new name of the zone directory has to be on the disk before a vesk.cfg refers to it.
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
  // The old zone directory may go only when the rename of vesk.cfg is known to be on the disk. If
  // the system stopped before that, the old vesk.cfg could come back and name a directory that is
  // gone, so a failed sync returns early and keeps it.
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

// Makes the text only; the caller writes it. The counts are those mkcat left in the report, so the
// stars are those after dropping, and rows include the duplicates dropped.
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
