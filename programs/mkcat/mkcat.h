#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "csv/csv_scan.h"
#include "mkcat/csv_star.h"
#include "tablein/target_values.h"

namespace vesk {

// The program's name, as every message of its own begins.
inline constexpr std::string_view mkcatName = "vesk-mkcat";

// Whether the first line of an input is its header line.
enum class HeaderLine {
  detect,  // when a column is named, or one of the chosen fields is not a number
  yes,
  no,
};

// What vesk-mkcat is asked to do.
struct MkcatOptions {
  // Tables (CSV, TSV, FITS, VOTable, ECSV, gzip-compressed or not), read in
  // this order; "-" is standard input.
  std::vector<std::string> inputs;
  std::string outputDir;          // receives vesk.cfg; created when missing
  std::string prefix = "zones/";  // the catalogue directory as vesk.cfg names it
  std::array<std::int32_t, zoneCount> diskNumbers{};  // by zone index; 0: no disk request
  bool replace = false;  // replace an existing catalogue, in a new zone directory
  bool verbose = false;  // also report the stars of each zone
  // Where ra, dec, blue and red magnitude stand: numbers from 1 or names of
  // the header line. Nothing: by UCD or usual name in a table with names,
  // the first four fields in one without.
  std::optional<std::array<CsvColumn, 4>> columns;
  std::optional<char> delimiter;  // as CsvDialect takes it; nothing: found
  HeaderLine header = HeaderLine::detect;
  std::vector<std::string> nullTexts;  // --null: missing values besides the usual ones
  std::optional<RaUnit> raUnit;        // of a plain right ascension without a unit

  bool allowEmpty = false;        // a catalogue without stars is no failure
  bool rejectDuplicates = false;  // of stars at one position, only the first is kept
};

// The texts of --help and --version.
extern const std::string mkcatHelp;
std::string mkcatVersion();

// Reads the command line (without the program name). Ends the run with
// status 0 and the help or version text on standard output for --help or
// --version, and with status 2 and a usage message on the error stream for
// anything it cannot take: an unknown option, a missing value, no input, no
// output directory, a prefix vesk could not use (see prefixProblem), a disk
// setting that is not N, ZONE=N or FIRST-LAST=N with zone numbers 0, 75,
// ..., 1725 and N from 0 to 99, --replace with a prefix whose zone files
// would not have a directory of their own (one such as "./"), a column
// setting that is not ra=COLUMN,dec=COLUMN,blue=COLUMN,red=COLUMN (each
// once, each COLUMN a number from 1 or a name, no two the same), a
// delimiter other than comma, semicolon, tab or whitespace, a header
// setting other than yes or no, and columns named with --header no.
MkcatOptions parseMkcatArguments(const std::vector<std::string>& arguments);

// Empty when vesk can use prefix as its catalogue directory, else why not:
// it must end with '/', hold at most 68 characters (so that a path stays
// within 80), hold no control character, and, when relative, stay inside
// the output directory (no ".." part).
std::string prefixProblem(std::string_view prefix);

// The directory into which the zone files go, where vesk run from outputDir
// finds them: outputDir followed by the prefix when the prefix is relative,
// the prefix itself when it is absolute.
std::string zoneDirectory(const std::string& outputDir, const std::string& prefix);
std::string zoneDirectory(const MkcatOptions& options);

// A replaced catalogue gets a zone directory of a new name, so that the old
// one stays whole, and usable, until the new vesk.cfg makes the new one
// current in one rename; and so that the new vesk.cfg differs from the old
// one, which tells a vesk query still at work that the catalogue changed
// under it. The names are generations of the prefix asked for: "zones/"
// (the first), "zones.2/", "zones.3/", ...

// The prefix of the given generation (from 1) of prefix, which ends with a
// name and '/': the prefix itself for 1, else ".N" put before its final '/'.
std::string generationPrefix(std::string_view prefix, std::int64_t generation);

// Which generation of prefix other is: 1 for prefix itself, N for
// generationPrefix(prefix, N) with N from 2 (written without leading zeros),
// 0 for anything else.
std::int64_t generationOf(std::string_view prefix, std::string_view other);

struct MkcatReport {
  StarCounts counts;             // stars: those written
  std::int64_t rows = 0;         // records read, headers and blank lines not counted
  std::int64_t headers = 0;      // header lines skipped
  std::int64_t clampedRows = 0;  // rows with a magnitude clamped
  std::int64_t duplicates = 0;   // stars at the position of a star read before them
  std::array<std::int64_t, zoneCount> zoneStars{};
  std::string prefix;    // the catalogue directory that vesk.cfg names
  std::string replaced;  // the zone directory of the catalogue replaced, if any
  std::string warnings;  // lines for the error stream: what was left behind
};

// Builds the catalogue: every star of the inputs, sorted by right ascension
// within its zone (equal values keep their input order; of stars at one
// position, only the first with rejectDuplicates), into 24 star files
// of big-endian records and 24 accelerator files, empty zones included, a
// SHA256SUMS manifest of those 48 files, and a vesk.cfg naming them all.
//
// The inputs are read a block at a time, standard input as a file, so that
// memory holds one block and, later, one zone; an input file whose size or
// times change while it is read ends the run. The zone directory is built
// whole under a work directory's name beside where it goes, every file and
// the directory synced, then renamed to its name; the new vesk.cfg, written
// and synced in a work directory of outputDir, is then renamed into place,
// which makes the catalogue current in one step. With replace, the zone
// directory is the next free generation after the replaced catalogue's (see
// generationPrefix): the first when vesk.cfg names none of them; once the
// new vesk.cfg is in place and synced, the old zone directory, when it is a
// generation of the prefix, loses its catalogue files (the zone files,
// lookup files and manifest) and then goes, when nothing else is left in
// it. A failure there leaves it, with a warning in the report.
//
// Each input is read with the tables' reader (lib/tablein), in the format
// its name or its first bytes show, a delimited one with options' delimiter
// or the one its first line shows; its first record, after comments and
// blank lines, is its header line as options.header says (when detected,
// note says so, naming the line). With a header line (and in every table of
// another format), the columns are found by its names: those --columns
// names (headerColumn), else ra and dec by UCD or usual name and the
// magnitudes by the usual names of blue and red (note names the columns
// found); messages name the fields by them. Positional columns only without
// a header line or with --columns in numbers. A right ascension's plain
// numbers are in its column's unit, else options.raUnit, else degrees. note
// also gets what the reader passed over (a units line), the first 10 rows
// with a magnitude clamped (file, line, fields) and how many more there
// were, and the positions that several stars share (the first 10, and the
// number of stars after the first at each), kept or dropped. Lines come
// without their line end.
//
// The whole run holds a lock on outputDir (made first when it is missing;
// see OutputLock), and a work directory that cannot be removed at the end
// is named in the report's warnings.
//
// Ends the run with status 1 and a message on the error stream when another
// run holds outputDir's lock, the catalogue exists already (without
// replace), the zone directory's name would be longer than 68 characters,
// an input cannot be read or changed while it was read, a header line does
// not name a column asked for, has no column (or two) of a value's UCD or
// usual names, or gives two of them one field, a position's unit is none
// its values can be in, a row is bad (file, line and field of each of the
// first 20, and the number of bad rows), a table cannot be read past a
// record (one longer than 1 MB, a quote that runs to the end), there is no
// star at all (unless allowEmpty), a zone would hold more than
// 2,147,483,647 stars, or a write, sync or rename fails before the new
// vesk.cfg is in place. Then the work directories, the new zone
// directory and the directories this run made are removed, and a replaced
// catalogue stays as it was.
MkcatReport mkcat(const MkcatOptions& options,
                  const std::function<void(const std::string&)>& note = {});

// The lines reported after a successful build: where it went and what was
// counted.
std::string mkcatSummary(const MkcatOptions& options, const MkcatReport& report);

}  // namespace vesk
