/*
 * Turns vesk-find's command line into one FindOptions, or ends the run with a usage error at the
 * first problem it meets. parseFindArguments joins split angle units, has the arguments parsed
 * against the option table, then takes one of two ways: a target list for a cross-match, or a
 * position with a cone or a box. Small readers convert and check single values; their errors do
 * not return, so later code can use the results directly. Format, columns and chart options come
 * last because they depend on what was read before. The help text is also put together here.
 */
#include "find/find_options.h"

#include <charconv>
#include <cmath>
#include <set>

#include "chart/chart_drawing.h"
#include "chart/chart_files.h"
#include "cli/options.h"
#include "cli/program_frame.h"
#include "cli/version.h"
#include "sky/position_text.h"
#include "sky/position_words.h"
#include "table/query_words.h"
#include "text/run_end.h"

namespace vesk {

// The second field marks an option that takes a value; the others are flags. parseFindArguments
// asks for the former with value and for the latter with given, so an entry and the code that
// reads it have to change together. A bar separates two spellings of one option. An option for
// cross-matches also belongs in crossMatchOnly, and one for charts in chartOnly, or it would be
// ignored silently in the wrong mode.
const OptionSpec findOptions[] = {
    {"--help|-h"},
    {"--version"},
    {"--degrees"},
    {"--hours"},
    {"--radius", true},
    {"--box", true},
    {"--mag-limit", true},
    {"--band", true},
    {"--sort", true},
    {"--max", true},
    {"--targets", true},
    {"--targets-format", true},
    {"--targets-delimiter", true},
    {"--ra-unit", true},
    {"--radius-unit", true},
    {"--ra-column", true},
    {"--dec-column", true},
    {"--name-column", true},
    {"--radius-column", true},
    {"--match", true},
    {"--nearest"},
    {"--unmatched"},
    {"--unmatched-only"},
    {"--target-columns", true},
    {"--skip-bad-rows"},
    {"--threads", true},
    {"--columns", true},
    {"--format", true},
    {"--votable-encoding", true},
    {"--output", true},
    {"--catalogue", true},
    {"--chart", true},
    {"--chart-labels", true},
    {"--chart-label-by", true},
    {"--chart-limit", true},
    {"--chart-size", true},
    {"--chart-dpi", true},
    {"--chart-flip"},
    {"--chart-rotate", true},
    {"--chart-fov", true},
    {"--chart-theme", true},
    {"--chart-max-pages", true},
};

namespace {

// The help text, its lists of choices from the choices' tables.
std::string helpText() {
  // Raw string pieces alternate with choiceWords calls, so a choice added to one of those tables
  // shows up here by itself. Raw pieces keep line breaks and blanks as typed, and a closing
  // parenthesis followed directly by a double quote would end a piece early.
  std::string text = R"(Usage: vesk-find [OPTIONS] RA DEC (--radius ANGLE | --box HALF)
       vesk-find [OPTIONS] --targets FILE (--radius ANGLE | --radius-column NAME)

Finds the stars of a cone or a box in a vesk catalogue, or those around each
target of a list, and writes them as a table with a header line.

Position:
  RA               right ascension: sexagesimal is hours (18:36:56.3,
                   "18 36 56.3", 18h36m56.3s); a number says its unit
                   (18.6156h, 279.2346d, 279.2346 deg, 279.2346°). A plain
                   number (279.2346) could be either, and is refused unless
                   --degrees or --hours says which. 0h <= RA < 24h.
  DEC              declination in degrees: +38:47:01, -0:30, "-00 17 56.70",
                   38d47m01s, 38°47′01″, 38.7836, 38 47 01 N. -90 to +90, the
                   poles included. A negative declination needs no "--".
                   RA and DEC may be one argument ("05:36:12.8 -01:12:07") or
                   six numbers (5 36 12.8 -1 12 07).
  --degrees        a right ascension written as a plain number is in degrees
  --hours          a right ascension written as a plain number is in hours

Search (one of the two):
  --radius ANGLE   every star within ANGLE of the centre (a cone)
  --box HALF       the box that 'vesk RA DEC HALF' searches: the same stars,
                   in vesk's order unless --sort says otherwise
                   ANGLE, HALF: 0.5d (degrees), 30m or 30' (arcminutes),
                   45s or 45" (arcseconds), or a unit word: 30 arcmin, 5 asec,
                   0.5 deg; a plain number has no unit and is refused. At most
                   180 degrees

Selection and order:
  --mag-limit M    only stars strictly brighter than magnitude M in the band
)";
  // The option's line is begun outside the raw piece because the choices follow on the same line.
  // The next raw piece starts right after its opening parenthesis, so its first words continue
  // that line.
  text += "  --band BAND      ";
  text += choiceWords<MagnitudeBand>(bandWords);
  text += R"( (default combined:
                   red + 0.375 (blue - red), or the one magnitude present;
                   listing is vesk's own test: red, or blue when red is
                   missing). A star without the band's magnitude is not listed.
)";
  text += "  --sort KEY       ";
  text += choiceWords<SortKey>(sortWords);
  text += R"(; a cone's default is
                   distance; ties by id, missing magnitudes last; none is
                   the catalogue's order (a box's default; a cone zone by
                   zone, then as stored, which is by id), the cheapest for a
                   large query
  --max N          at most N rows, after sorting

Cross-match (a cone around each target of a list, in one pass; no RA DEC):
  --targets FILE   the targets: CSV or TSV with a header line, a FITS
                   binary table, a VOTable or ECSV, gzip-compressed or not;
                   - is standard input. A plain number is degrees, also for
                   the right ascension, unless the column's unit or --ra-unit
                   says hours; 18:36:56.3 is hours, as on the command line.
                   null, NULL, NaN, nan, -- and empty cells are missing
  --targets-format FORMAT
)";
  text += "                   ";
  text += choiceWords<TableKind>(tableKindWords);
  text += R"(; default: from the name (.tsv or .tab:
                   TSV, .fits, .fit or .fts: FITS, .vot, .votable or .xml:
                   VOTable, .ecsv: ECSV; then .gz or not), else from the
                   first bytes, else CSV
  --targets-delimiter NAME
)";
  text += "                   ";
  text += choiceWords<char>(tableDelimiterWords);
  text += R"( between a CSV list's fields
                   (default: tab for .tsv and .tab, else what the first line
                   holds most of; whitespace: a run of blanks and tabs)
  --ra-column NAME, --dec-column NAME
                   the columns of the position (default: the one whose UCD
                   is pos.eq.ra;meta.main or pos.eq.dec;meta.main, else the
                   one of the usual names: ra, RA, RAJ2000, _RAJ2000,
                   RA_ICRS, ra_deg, RAdeg, alpha; dec, DEC, DEJ2000,
                   _DEJ2000, DE_ICRS, dec_deg, DEdeg, delta); another case
                   will do when only one column matches
)";
  // The bar passed as second argument goes between the choices, so they stand where other options
  // show the name of their value.
  text += "  --ra-unit ";
  text += choiceWords<RaUnit>(raUnitWords, "|");
  text += R"(   the unit of a plain right ascension where the list gives
                   none (default deg)
  --name-column NAME
                   the targets' names, written as target_name
  --radius-column NAME
                   each target's radius: 30m, 0.5d or 45s, or a plain number
                   in the column's unit (arcsec, arcmin or deg) or that of
                   --radius-unit; an empty one is --radius
)";
  text += "  --radius-unit ";
  text += choiceWords<RadiusUnit>(radiusUnitWords, "|");
  text += R"(
                   the unit of a radius column's plain numbers where the
                   list gives none: arcseconds, arcminutes or degrees
  --match MODE     all (every star within the radius, the default), nearest
                   (each target's nearest star) or symmetric (pairs in which
                   each target and each star come once at most: every pair
                   within the radius taken by increasing distance, and kept
                   when neither its target nor its star is in a pair kept
                   already)
  --nearest        the same as --match nearest
  --unmatched      also a row for each target without a star (the star's
                   columns missing)
  --unmatched-only only the targets without a star, with the target's
                   columns and the list's own
  --target-columns LIST
                   the list's own columns written after the target's,
                   comma-separated, by their names in the list (default:
                   every one; none: not one). A name that one of vesk-find's
                   columns has (ra, dec, target, ...) gets _list after it
  --skip-bad-rows  pass over rows that cannot be read, and count them on the
                   error stream, instead of stopping
  --threads N      parts of the catalogue read at once (default: one per
                   processor core); the table does not depend on it
                   Rows come in target order, then by distance, then by id;
                   --sort, --max and --box do not apply.

Output:
  --columns LIST   the columns to write, comma-separated, in that order
                   (default: id, ra, dec, ra_hms, dec_dms, mag_red,
                   mag_blue, mag_combined, colour, class, dist, pa; a
                   cross-match has target, target_name, target_ra and
                   target_dec before them, the list's own columns after
                   those (--target-columns)); also dra, ddec, glon, glat,
                   and in a cross-match n_matches (the stars within the
                   target's radius) and dist_next (arcseconds from the
                   target to the second nearest of them, missing when there
                   is none), each written only when named
)";
  text += "  --format FORMAT  ";
  text += choiceWords<TableFormat>(tableFormatWords);
  text += R"(:
                   text (aligned columns, a missing value as -), csv or tsv
                   (a missing value empty); ecsv, votable or fits (units,
                   descriptions and the query with the table, for astropy
                   and TOPCAT; fits needs --output); default: from an
                   --output name ending in .csv, .tsv, .ecsv, .vot or .xml
                   (votable), .fits, else text
  --votable-encoding ENCODING
                   a VOTable's rows: tabledata (XML elements, the default) or
                   binary2 (base64 of their binary values: smaller and
                   faster to read, for large tables)
  --output FILE    where the table goes (default -: standard output); a file
                   is replaced only once the table is complete; a name
                   ending in .gz (vega.ecsv.gz) is written gzip-compressed
  --catalogue DIR  the directory that holds vesk.cfg (default: the variable
                   VESK_CATALOGUE, else the working directory)

Chart:
  --chart FILE     also draw a finding chart of the stars listed, as SVG, PNG
                   or PDF as the name ends in .svg, .png or .pdf; a file is
                   replaced only once the chart is complete. With --chart and
                   neither --output nor --format, no table is written. With
                   --targets, a page per target: all in one PDF, or a file
                   per target when the name holds %d (the target's row in
                   the list) or %s (its name, made safe for a file name)
  --chart-labels N label the N brightest stars drawn (default 0); a label
                   with no room clear of every dot is left out, and the key
                   counts it
  --chart-label-by WHAT
)";
  text += "                   ";
  text += choiceWords<LabelBy>(labelByWords);
  text += R"(: the magnitude in the band
                   (default), the id, or a cross-match's target name (for
                   its matches)
  --chart-limit M  draw only the stars brighter than M in the band (default:
                   the faintest limit in tenths of a magnitude that leaves
                   at most about 2000); never more than 20000 stars
  --chart-size WxH the page: pixels for SVG and PNG (default 760x840),
                   millimetres for PDF (default 210x297, A4)
  --chart-dpi N    a PNG's pixels per inch (default 96): 192 draws the same
                   page with twice the pixels each way
  --chart-flip     east to the right, as a telescope's diagonal shows the sky
  --chart-rotate DEG
                   turn the chart so that the position angle DEG (degrees
                   east of north) points up
  --chart-fov FOV  outline a field of view around the centre: 12mx8m (across
                   the page by up it, turned with the chart) or 20m (a circle)
  --chart-theme THEME
)";
  text += "                   ";
  text += choiceWords<ChartTheme>(chartThemeWords);
  text += R"( (default light; dark for a screen at
                   night, print in black and greys)
  --chart-max-pages N
                   a cross-match's pages, at most (default 100)
                   The chart is gnomonic (tangent-plane) around the centre up
                   to 30 degrees across and stereographic beyond, north up
                   and east to the left unless turned or flipped, 8% wider
                   than the cone or the box, with a mark at the centre. The
                   brightest star drawn has the largest dot (20 pixels
                   across), the faintest the smallest (2.5); a star without
                   the band's magnitude is a small open circle.
  -h, --help       this text
  --version        the version

Columns: id (zone index x 1000000000 + record number in the zone's star
file), ra and dec (degrees), ra_hms and dec_dms (sexagesimal), mag_red,
mag_blue, mag_combined and colour (magnitudes), class (rough spectral class),
dist (arcseconds from the centre), pa (position angle, degrees east of north).
Only when named: dra and ddec (the star's right ascension minus the centre's
times the cosine of its declination, and its declination minus the centre's:
arcseconds, east and north positive), glon and glat (galactic longitude and
latitude, degrees). A cross-match's target (the target's data row in the
list, from 1), target_name, target_ra and target_dec (degrees); dist, pa, dra
and ddec are measured from the target.

Examples:
  A cone of 30 arcminutes around Vega, as CSV:
    vesk-find --radius 30m --output vega.csv 18:36:56.3 +38:47:01
  The box that 'vesk 5:36 -1:12 1.5' searches, brightest first:
    vesk-find --box 1.5d --sort combined 5:36 -1:12
  The ten brightest stars within 2 degrees of a position in degrees, from
  another directory:
    vesk-find --catalogue ~/sample --radius 2d --sort combined --max 10 83.82d -5.39
  The box around Orion's belt as a VOTable for TOPCAT, a cone as FITS:
    vesk-find --box 1.5d --output belt.vot 5:36 -1:12
    vesk-find --radius 1d --output vega.fits 18:36:56.3 +38:47:01
  A finding chart of Orion's belt, its five brightest stars labelled:
    vesk-find --radius 1.5d --chart belt.png --chart-labels 5 5:36 -1:12
  Every star within 5 arcseconds of each target of a list, as CSV:
    vesk-find --targets targets.csv --radius 5s --output matches.csv

Exit status: 0 when the table and the chart are written (also when no star is
found), 1 when the catalogue or the target list cannot be read or the table or
the chart cannot be written, 2 for a bad option or value.
)";
  return text;
}

}  // namespace

// Built once, during static initialisation, so the choice tables that helpText reads must be
// usable before main starts.
const std::string findHelp = helpText();

// Has no line feed at its end: --version adds one, while chartQueryOf takes the bare text as the
// chart's creator.
std::string findVersion() {
  return std::string(findName) + " " + std::string(versionNumber);
}

namespace {

// Being noreturn is what lets callers go on without an else, for instance to dereference an
// optional they have just checked. The qualified name is needed: an unqualified call would find
// this one-argument function first and not the two-argument one.
[[noreturn]] void usageError(const std::string& what) {
  vesk::usageError(findName, what);
}

// Puts the user's text into a message exactly as it was typed; a quote inside it is not escaped.
std::string inQuotes(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

// angleWords describes what is wrong with the angle and gives an empty text when nothing is. The
// option's name is a parameter because --radius, --box and --chart-fov share this reader.
double angleOf(const char* option, const std::string& text) {
  const Angle angle = readAngle(text);
  if (const std::string words = angleWords(text, angle); !words.empty()) {
    usageError(std::string(option) + ": " + words);
  }
  return angle.degrees;
}

// Whether a word is an angle's unit by itself ("arcmin", "s"), as in
// "--radius 5 arcmin".
bool isUnitWord(std::string_view word) {
  // A word that starts like a number has to be turned away before the test below, which puts a 1
  // in front: "5s" would become "15s" and pass for a unit, though it is a value of its own.
  if (word.empty() || (word.front() >= '0' && word.front() <= '9') || word.front() == '.' ||
      word.front() == '-' || word.front() == '+') {
    return false;
  }
  // The word is tried as the unit of the number 1: "arcmin" becomes "1arcmin", which reads as an
  // angle with a unit. This way readAngle alone decides which units exist.
  std::string one(1, '1');
  one.append(word);
  const Angle angle = readAngle(one);
  return angle.problem == TextProblem::none && angle.unitGiven;
}

// The command line with the unit that follows an angle's number joined to it:
// "--radius 5 arcmin" is "--radius 5arcmin".
std::vector<std::string> withAngleUnits(const std::vector<std::string>& arguments) {
  // Works before the options are parsed, since a unit standing alone would otherwise be taken for
  // an operand. For "--radius 5 arcmin 5:36 -1:12" the result is "--radius", "5arcmin", "5:36",
  // "-1:12".
  std::vector<std::string> joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    joined.push_back(arguments[i]);
    // Refers to the input and not to the copy in joined, which may move its strings when it grows.
    const std::string& argument = arguments[i];
    const bool angleOption = argument == "--radius" || argument == "--box";
    const bool attached = argument.starts_with("--radius=") || argument.starts_with("--box=");
    std::size_t value = i + 1;
    // The argument after --radius or --box is its value whatever it looks like. It is copied here
    // and the index is moved onto it, so the loop does not examine it as an option.
    if (angleOption && value < arguments.size()) {
      joined.push_back(arguments[value]);
      i = value;
    } else if (!attached) {
      // Other arguments pass through as they are, and a word such as "s" after them is left alone.
      continue;
    }
    // A unit is joined only to a number that has none: after "--radius 5m" a following "s" stays a
    // separate argument, to be reported as one too many and not lost in the angle.
    if (i + 1 < arguments.size() && isUnitWord(arguments[i + 1]) &&
        !readAngle(joined.back()).unitGiven) {
      joined.back() += arguments[i + 1];
      // The unit is now part of the value, so it is passed over; otherwise it would also be copied
      // as an argument of its own.
      ++i;
    }
  }
  return joined;
}

// Shared by --mag-limit and --chart-limit. The fixed format knows no exponent, so in "1e1" reading
// stops at the e and the text is refused; a negative magnitude such as -1.5 is accepted, but a
// leading plus is not.
double magnitudeOf(const std::string& text, const char* option = "--mag-limit") {
  double value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read =
      std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // Reading must reach the end of the text, or "12mag" would count as 12. The isfinite test is
  // needed because from_chars also accepts "inf" and "nan".
  if (text.empty() || read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) {
    usageError(std::string(option) + ": " + inQuotes(text) +
               " is not a magnitude (write 12 or 12.5)");
  }
  return value;
}

// Reads a whole number from 0 up and leaves a higher minimum to the caller, as --chart-max-pages
// and --chart-dpi show. The last parameter only completes the message, as in "is not a number of
// rows".
std::int64_t countOf(const std::string& text, const char* option = "--max",
                     const char* things = "rows") {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  // The sign is tested by itself because "-0" would otherwise be read as 0. A number too large for
  // 64 bits sets read.ec and is refused like any other unreadable text.
  if (text.empty() || text.front() == '-' || read.ec != std::errc() || read.ptr != end) {
    usageError(std::string(option) + ": " + inQuotes(text) + " is not a number of " + things +
               " (write 0, 1, 2, ...)");
  }
  return value;
}

// Accepts 1 to 1024. 2000 is told that it is more than 1024, while a number that does not fit an
// int already fails in from_chars and gets the first message.
int threadsOf(const std::string& text) {
  constexpr int mostThreads = 1024;
  int value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  if (text.empty() || text.front() == '-' || read.ec != std::errc() || read.ptr != end ||
      value < 1) {
    usageError("--threads: " + inQuotes(text) + " is not a number of threads (write 1, 2, ...)");
  }
  if (value > mostThreads) {
    usageError("--threads: " + inQuotes(text) + " is more than " + std::to_string(mostThreads));
  }
  return value;
}

// The value of a choice, or a usage error naming the option, the text, what
// it should be and the choices.
template <typename T>
T choiceOf(std::span<const Choice<T>> choices, const char* option, const std::string& text,
           const char* what) {
  // Callers write the type out, as in choiceOf<SortKey>, because T cannot be deduced when a table
  // still has to be converted to a span. After the check the value is known to be there, since
  // usageError does not return.
  const std::optional<T> value = chosen(choices, text);
  if (!value) {
    usageError(std::string(option) + ": " + inQuotes(text) + " is not " + what + " (choose " +
               choiceWords(choices) + ")");
  }
  return *value;
}

// What a table's columns can be.
struct ColumnsAllowed {
  // Set when --targets is given. Together the three flags decide which columns a table gets by
  // default, which ones --columns accepts and which ones its error message offers.
  bool crossMatch = false;
  bool named = false;       // target_name: the targets have names
  bool starColumns = true;  // not for --unmatched-only
};

// The columns of a table: a cross-match's target's, when the table is one
// (target_name when the targets have names), then the star's.
std::vector<Column> defaultColumns(const ColumnsAllowed& allowed) {
  // The order here is the order of the table: the target's columns come before the star's. With
  // --unmatched-only the result ends after the target's, as there is no star to describe.
  std::vector<Column> columns;
  if (allowed.crossMatch) {
    for (const ColumnInfo& info : targetColumns()) {
      // Without --name-column there is nothing to fill target_name with, so it is left out of the
      // default table; columnsOf refuses it by name for the same reason.
      if (info.column != Column::targetName || allowed.named) columns.push_back(info.column);
    }
  }
  if (!allowed.starColumns) return columns;
  for (const Column column : defaultStarColumns()) columns.push_back(column);
  return columns;
}

// Every column that --columns may name: the default ones, then those
// written only when named.
std::string columnChoices(const ColumnsAllowed& allowed) {
  // Makes the list for an error message, so it should offer just what columnsOf would accept under
  // the same flags. A new condition in one of the two needs its counterpart in the other.
  std::vector<Column> columns = defaultColumns(allowed);
  if (allowed.starColumns) {
    // Relies on the order of allColumns: the default star columns fill the places before
    // defaultColumnCount, and those from there to columnCount are written only when named.
    for (std::size_t i = defaultColumnCount; i < columnCount; ++i) {
      columns.push_back(allColumns()[i].column);
    }
  }
  // Depends on the cross-match alone, so these names are offered with --unmatched-only too.
  if (allowed.crossMatch) {
    for (const ColumnInfo& info : matchColumns()) columns.push_back(info.column);
  }
  std::string names;
  for (const Column column : columns) {
    if (!names.empty()) names += ", ";
    names += columnInfo(column).name;
  }
  return names;
}

// Splits the list at its commas and keeps the order given, which becomes the order of the table.
// Blanks around a name are dropped, so "id, ra" and "id,ra" are the same.
std::vector<Column> columnsOf(const std::string& text, const ColumnsAllowed& allowed) {
  std::vector<Column> columns;
  std::set<Column> seen;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // For the last name comma is npos, and the huge length that results is cut by substr to what
    // is left of the text. After a trailing comma start equals the text's length, which substr
    // still allows and answers with an empty name.
    std::string_view name = std::string_view(text).substr(start, comma - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Empty when the name is unknown. The three tests that follow concern known columns that this
    // run cannot have, so that the user reads the reason and not just that the name is no column.
    const std::optional<Column> column = columnNamed(name);
    if (column && isCrossMatchColumn(*column) && !allowed.crossMatch) {
      usageError("--columns: " + inQuotes(name) +
                 " is a column of a cross-match (give --targets FILE)");
    }
    // Comparing an empty optional with a column gives false, so an unknown name passes by here and
    // is reported further down.
    if (column == Column::targetName && !allowed.named) {
      usageError("--columns: " + inQuotes(name) + " needs --name-column NAME");
    }
    if (column && !isCrossMatchColumn(*column) && !allowed.starColumns) {
      usageError("--columns: " + inQuotes(name) +
                 " is a star's column (--unmatched-only writes the targets' columns alone)");
    }
    // Has to come before the insertion below, which dereferences column.
    if (!column) {
      usageError("--columns: " + inQuotes(name) + " is not a column (choose from " +
                 columnChoices(allowed) + ")");
    }
    // The set serves only to find repeats, as insert reports false for a column already there; the
    // order is kept by the vector.
    if (!seen.insert(*column).second) {
      usageError("--columns: " + inQuotes(name) + " is named more than once");
    }
    columns.push_back(*column);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return columns;
}

// --target-columns: names of the list's columns, or none.
std::vector<std::string> targetColumnsOf(const std::string& text) {
  // An empty list is a result of its own: it means that no column of the list is wanted, while the
  // option's absence leaves options.targetColumns unset and means all of them. The word has this
  // sense only when it is the whole text; in "a,none" it is a column's name.
  if (text == "none") return {};
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string_view name = std::string_view(text).substr(start, comma - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Catches "a,,b", a trailing comma and an empty text alike. Whether the list really has a
    // column of that name cannot be told here, since the list has not been opened.
    if (name.empty()) {
      usageError("--target-columns: " + inQuotes(text) +
                 " has an empty name (write the list's column names, comma-separated, or none)");
    }
    // Names are compared letter for letter, so "Mag" and "mag" count as two different columns
    // here.
    if (!seen.emplace(name).second) {
      usageError("--target-columns: " + inQuotes(name) + " is named more than once");
    }
    names.emplace_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// The two texts of the position: two arguments as they are, one that holds
// both, or six numbers that are three fields each.
std::vector<std::string> positionTexts(const std::vector<std::string>& positions) {
  // One argument may hold both coordinates. If it cannot be split but contains blanks, it was
  // probably meant as a pair, and the message says how to write it; without blanks it falls
  // through, and readPosition asks for the missing declination.
  if (positions.size() == 1) {
    if (const auto split = splitCoordinates(positions[0])) return {split->first, split->second};
    if (positions[0].find_first_of(" \t") != std::string::npos) {
      usageError(inQuotes(positions[0]) +
                 " cannot be told apart into a right ascension and a declination (give them as "
                 "two arguments)");
    }
  }
  // Three fields belong to each coordinate: 5 36 12.8 -1 12 07 becomes "5 36 12.8" and "-1 12 07".
  // With exactly six there is one way to divide them; three, four or five are left as they are and
  // refused by readPosition.
  if (positions.size() == 6) {
    return {positions[0] + " " + positions[1] + " " + positions[2],
            positions[3] + " " + positions[4] + " " + positions[5]};
  }
  // Any other number of texts goes back unchanged, none included, so a caller must check the count
  // before using the first two.
  return positions;
}

// How a plain number of a right ascension is taken.
enum class PlainRa { refused, hours, degrees };

// Fills the position's texts and its numbers in options. The texts are kept as positionTexts
// returns them, so six separate numbers are stored as two joined texts.
void readPosition(FindOptions& options, const std::vector<std::string>& given, PlainRa plain) {
  const std::vector<std::string> positions = positionTexts(given);
  if (positions.size() < 2) {
    usageError(positions.empty() ? "a right ascension and a declination are needed (RA DEC)"
                                 : "a declination is needed after the right ascension");
  }
  // Names the third argument, the first that has no place. A stray word after an option's value
  // typically ends up here.
  if (positions.size() > 2) {
    usageError(inQuotes(positions[2]) +
               " is one argument too many (only RA and DEC are given without an option)");
  }
  options.raText = positions[0];
  options.decText = positions[1];
  // The flag is true for --degrees alone. With PlainRa::refused a plain number is therefore read
  // as hours for the moment, but that value is never used, because the next test ends the run.
  const RightAscension ra = readRightAscension(options.raText, plain == PlainRa::degrees);
  // A plain number is refused before its range is looked at: 84.05 is no
  // more degrees than hours until it says so.
  if (ra.plainNumber && plain == PlainRa::refused) {
    usageError("RA: " + inQuotes(options.raText) + " could be hours or degrees (write " +
               options.raText + "h or " + options.raText + "d, or give --hours or --degrees)");
  }
  if (const std::string words = rightAscensionWords(options.raText, ra); !words.empty()) {
    usageError("RA: " + words);
  }
  const Declination dec = readDeclination(options.decText);
  if (const std::string words = declinationWords(options.decText, dec); !words.empty()) {
    usageError("DEC: " + words);
  }
  // Both coordinates have passed their checks by now. The right ascension is kept in hours as well
  // as in degrees.
  options.raHours = ra.hours;
  options.raDeg = ra.degrees;
  options.decDeg = dec.degrees;
}

// std::to_string of a double would write six decimals, "210.000000"; the cast drops them. Callers
// pass values already rounded with ceil or floor, or whole limits.
std::string wholeText(double value) {
  return std::to_string(static_cast<std::int64_t>(value));
}

// A chart's page size: "WIDTHxHEIGHT", two whole numbers of pixels (of
// millimetres for a PDF) within the sizes a chart takes.
ChartSize chartSizeOf(const std::string& text, ChartFormat format, double dpi) {
  // Both sides are read first and then measured against limits that depend on the format and, for
  // pixels, on dpi. readChartOptions therefore has to read --chart-dpi before it calls this.
  const bool pdf = format == ChartFormat::pdf;
  const std::string unit = pdf ? "millimetres" : "pixels";
  const std::size_t cross = text.find_first_of("xX");
  std::int64_t sides[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    // Without an x the second part is empty and is refused below. With two, as in "760x840x2", the
    // second part is "840x2", where reading stops at the x before the end and is refused too.
    const std::string part = i == 0                       ? text.substr(0, cross)
                             : cross == std::string::npos ? std::string()
                                                          : text.substr(cross + 1);
    const char* end = part.data() + part.size();
    const std::from_chars_result read = std::from_chars(part.data(), end, sides[i]);
    if (part.empty() || part.front() == '-' || part.front() == '+' || read.ec != std::errc() ||
        read.ptr != end) {
      usageError("--chart-size: " + inQuotes(text) + " is not a size (write 760x840, in " + unit +
                 ")");
    }
  }
  // A PDF page is measured in points, 72 to an inch of 25.4 millimetres, so one millimetre is
  // about 2.835 units. For SVG and PNG one pixel of the given size is one unit.
  const double units = pdf ? 72 / 25.4 : 1.0;  // the page's units of one
  // Rounded up because sides are whole numbers: the value shown in the message is then itself
  // large enough to be accepted.
  const double smallest = std::ceil(chartSmallestUnits / units);
  // A higher resolution draws more pixels for the same page, so the largest size shrinks in
  // proportion: at twice baseDpi it is half of chartLargestPixels. A PDF has a fixed limit in
  // millimetres.
  const double largest = pdf ? chartLargestMillimetres : chartLargestPixels * baseDpi / dpi;
  for (const std::int64_t side : sides) {
    if (static_cast<double>(side) < smallest) {
      usageError("--chart-size: " + inQuotes(text) + " is below " + wholeText(smallest) + " " +
                 unit + " a side");
    }
    // Rounded down so that the number in the message is a size that would be accepted. The words
    // about --chart-dpi are added only where the resolution has moved the limit.
    if (static_cast<double>(side) > std::floor(largest)) {
      usageError("--chart-size: " + inQuotes(text) + " is above " + wholeText(std::floor(largest)) +
                 " " + unit + " a side" + (pdf || dpi == baseDpi ? "" : " at that --chart-dpi"));
    }
  }
  return {static_cast<double>(sides[0]), static_cast<double>(sides[1])};
}

// A number of degrees, any sign.
double rotationOf(const std::string& text) {
  double value = 0;
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over here. A lone "+"
  // then leaves nothing to read, which the start == end test catches, as it does an empty text.
  const char* start = text.data() + (text.starts_with('+') ? 1 : 0);
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(start, end, value, std::chars_format::fixed);
  if (start == end || read.ec != std::errc() || read.ptr != end || !std::isfinite(value) ||
      std::fabs(value) > 360) {
    usageError("--chart-rotate: " + inQuotes(text) +
               " is not a turn in degrees (write 30, -45.5; at most 360 either way)");
  }
  return value;
}

// A field of view: "WIDTHxHEIGHT" (a rectangle) or one angle (a circle's
// width), each an angle as --radius takes one.
FieldOfView fieldOfViewOf(const std::string& text) {
  // "12mx8m" gives 12m across and 8m up, and each part needs its own unit. "20m" has no x: the
  // same width is stored for both sides and the last member marks it as a circle.
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string::npos) {
    const double width = angleOf("--chart-fov", text);
    return {width, width, true};
  }
  return {angleOf("--chart-fov", text.substr(0, cross)),
          angleOf("--chart-fov", text.substr(cross + 1)), false};
}

// The chart's options, once the rest are read.
void readChartOptions(const ParsedArguments& parsed, FindOptions& options) {
  // Called at the end of parseFindArguments, because the checks here look at options.targets and
  // its name column. Without --chart it returns early and leaves the chart fields and writeTable
  // at their defaults.
  const auto valueOf = [&parsed](const char* name) { return parsed.value(name); };
  const char* const chartOnly[] = {
      "--chart-labels", "--chart-label-by", "--chart-limit", "--chart-size",  "--chart-dpi",
      "--chart-flip",   "--chart-rotate",   "--chart-fov",   "--chart-theme", "--chart-max-pages"};
  const std::optional<std::string> chartText = valueOf("--chart");
  if (!chartText) {
    // An option that would have no effect is refused, not ignored. The first one in this array is
    // reported, whatever the order on the command line.
    for (const char* name : chartOnly) {
      if (parsed.given(name)) usageError(std::string(name) + " needs --chart");
    }
    return;
  }
  const std::optional<ChartFormat> format = chartFormatOfFileName(*chartText);
  if (!format) {
    usageError("--chart: " + inQuotes(*chartText) +
               " is not a chart file name (end it in .svg, .png or .pdf)");
  }
  // A cross-match draws one page per target, and SVG and PNG files hold a single page. So either
  // the file is a PDF or its name must differ from target to target, through %d or %s.
  if (options.targets && *format != ChartFormat::pdf && !namesEachTarget(*chartText)) {
    usageError("--chart: " + inQuotes(*chartText) +
               " holds one page (a cross-match's chart needs a .pdf, or %d or %s in the name for "
               "a file per target)");
  }
  options.chart = *chartText;
  ChartSettings& settings = options.chartSettings;
  if (const std::optional<std::string> text = valueOf("--chart-labels")) {
    settings.labels = countOf(*text, "--chart-labels", "stars");
  }
  if (const std::optional<std::string> text = valueOf("--chart-label-by")) {
    settings.labelBy = choiceOf<LabelBy>(labelByWords, "--chart-label-by", *text, "a label");
    // Labels by name need both a target list and a column of names in it. The test of
    // options.targets comes first because nameColumn can be reached only when there is a list.
    if (settings.labelBy == LabelBy::name &&
        !(options.targets && !options.targets->nameColumn.empty())) {
      usageError("--chart-label-by: name needs --targets FILE and --name-column NAME");
    }
  }
  if (const std::optional<std::string> text = valueOf("--chart-limit")) {
    settings.limit = magnitudeOf(*text, "--chart-limit");
  }
  if (const std::optional<std::string> text = valueOf("--chart-dpi")) {
    // Resolution has a meaning only for PNG here, so for SVG and PDF settings.dpi stays at its
    // default. The size checks below rely on that.
    if (*format != ChartFormat::png) usageError("--chart-dpi needs a .png chart");
    constexpr std::int64_t lowest = 24;
    constexpr std::int64_t highest = 1200;
    // countOf lets 0 and very large numbers through; the range test after it keeps the resolution
    // from 24 to 1200, both ends included.
    const std::int64_t dpi = countOf(*text, "--chart-dpi", "dots per inch");
    if (dpi < lowest || dpi > highest) {
      usageError("--chart-dpi: " + inQuotes(*text) + " is not from " + std::to_string(lowest) +
                 " to " + std::to_string(highest));
    }
    settings.dpi = static_cast<double>(dpi);
  }
  if (const std::optional<std::string> text = valueOf("--chart-size")) {
    // A size given by the user is checked together with the resolution in chartSizeOf. The other
    // branch does the same for the default page, which a high --chart-dpi alone can make too
    // large: 840 pixels at 1200 instead of 96 dots per inch are 10500.
    settings.size = chartSizeOf(*text, *format, settings.dpi);
  } else if (*format == ChartFormat::png &&
             std::max(defaultChartSize.width, defaultChartSize.height) * settings.dpi / baseDpi >
                 chartLargestPixels) {
    usageError("--chart-dpi: " + std::to_string(static_cast<std::int64_t>(settings.dpi)) +
               " makes the chart more than " + wholeText(chartLargestPixels) +
               " pixels a side (give a smaller --chart-size)");
  }
  settings.flip = parsed.given("--chart-flip");
  if (const std::optional<std::string> text = valueOf("--chart-rotate")) {
    settings.rotateDeg = rotationOf(*text);
  }
  if (const std::optional<std::string> text = valueOf("--chart-fov")) {
    settings.fov = fieldOfViewOf(*text);
  }
  if (const std::optional<std::string> text = valueOf("--chart-theme")) {
    settings.theme = choiceOf<ChartTheme>(chartThemeWords, "--chart-theme", *text, "a theme");
  }
  if (const std::optional<std::string> text = valueOf("--chart-max-pages")) {
    // An ordinary search has a single chart page, so a limit on pages would do nothing there.
    if (!options.targets) usageError("--chart-max-pages needs --targets FILE");
    settings.maxPages = countOf(*text, "--chart-max-pages", "pages");
    // countOf accepts 0, but a chart needs at least one page.
    if (settings.maxPages < 1) {
      usageError("--chart-max-pages: " + inQuotes(*text) +
                 " is not a number of pages (write 1, 2, ...)");
    }
  }
  // Reached only with --chart: the table is then written just when one of these two options asks
  // for it. "--output -" counts as asking, since it is the option's presence that matters, not its
  // value.
  options.writeTable = parsed.value("--output") || parsed.value("--format");
}

}  // namespace

ChartQuery chartQueryOf(const FindOptions& options) {
  ChartQuery query;
  // Copies through the SearchQuery part that both types share, so a field added to SearchQuery
  // reaches the chart without a change here. The members below are ChartQuery's own and have to be
  // set one by one.
  static_cast<SearchQuery&>(query) = options;
  query.settings = options.chartSettings;
  query.catalogueDir = options.catalogueDir;
  query.creator = findVersion();
  return query;
}

// Checks run from the general to the dependent: first the kind of search, then format and output
// name, then the columns, then the chart. Several later steps read fields set earlier, so moving a
// block can change its result without an error. catalogueVariable may be null, which means that no
// catalogue directory comes from there.
FindOptions parseFindArguments(const std::vector<std::string>& arguments,
                               const char* catalogueVariable) {
  const ParsedArguments parsed = parseArguments(findName, findOptions, withAngleUnits(arguments));
  // Help and version are answered before the values are examined, so a bad radius or a missing
  // position does not stand in their way.
  if (parsed.given("--help")) endRun(0, EndChannel::standardOutput, findHelp);
  if (parsed.given("--version")) endRun(0, EndChannel::standardOutput, findVersion() + "\n");
  const std::vector<std::string>& positions = parsed.operands();
  const auto valueOf = [&parsed](const char* name) { return parsed.value(name); };
  const auto flagSet = [&parsed](const char* name) { return parsed.given(name); };

  FindOptions options;
  // An empty optional means that the option was not given, which is different from an empty value;
  // the checks for options that exclude each other depend on that.
  const std::optional<std::string> radiusText = valueOf("--radius");
  const std::optional<std::string> boxText = valueOf("--box");
  const std::optional<std::string> magText = valueOf("--mag-limit");
  const std::optional<std::string> bandText = valueOf("--band");
  const std::optional<std::string> sortText = valueOf("--sort");
  const std::optional<std::string> maxText = valueOf("--max");
  const std::optional<std::string> formatText = valueOf("--format");
  const std::optional<std::string> outputText = valueOf("--output");
  const std::optional<std::string> catalogueText = valueOf("--catalogue");
  const std::optional<std::string> columnsText = valueOf("--columns");
  const std::optional<std::string> targetsText = valueOf("--targets");
  if (flagSet("--degrees") && flagSet("--hours")) {
    usageError("--degrees and --hours cannot be used together");
  }
  // How a plain right ascension is read on the command line. A target list does not use it, and
  // with --targets both flags are refused below.
  const PlainRa plainRa = flagSet("--degrees") ? PlainRa::degrees
                          : flagSet("--hours") ? PlainRa::hours
                                               : PlainRa::refused;

  if (targetsText) {
    // A cross-match has its own shape, order and extent, so these options are refused, not passed
    // over. Because --sort stops here, the distance order set at the end of this branch cannot be
    // replaced later.
    if (boxText) usageError("--targets and --box cannot be used together");
    if (sortText) usageError("--targets and --sort cannot be used together");
    if (maxText) usageError("--targets and --max cannot be used together");
    for (const char* unit : {"--degrees", "--hours"}) {
      if (flagSet(unit)) {
        usageError(std::string("--targets and ") + unit +
                   " cannot be used together (a target list's right ascensions take --ra-unit)");
      }
    }
    // The centres come from the list, so an operand has no meaning here. A forgotten option name
    // also shows up this way, as its value becomes an operand.
    if (!positions.empty()) {
      usageError("--targets and a position (" + inQuotes(positions.front()) +
                 ") cannot be used together");
    }
    TargetSource source;
    source.path = *targetsText;
    if (const std::optional<std::string> text = valueOf("--targets-format")) {
      source.format =
          choiceOf<TableKind>(tableKindWords, "--targets-format", *text, "a target list format");
    }
    if (const std::optional<std::string> text = valueOf("--targets-delimiter")) {
      // delimiterNamed is tried first. What it does not take goes to choiceOf, which finds it
      // among the table's words or ends the run with the list of choices.
      source.delimiter = delimiterNamed(*text);
      if (!source.delimiter) {
        source.delimiter =
            choiceOf<char>(tableDelimiterWords, "--targets-delimiter", *text, "a delimiter");
      }
    }
    if (const std::optional<std::string> text = valueOf("--ra-unit")) {
      source.raUnit =
          choiceOf<RaUnit>(raUnitWords, "--ra-unit", *text, "a unit of right ascension");
    }
    if (const std::optional<std::string> text = valueOf("--radius-unit")) {
      source.radiusUnit =
          choiceOf<RadiusUnit>(radiusUnitWords, "--radius-unit", *text, "a unit of radius");
    }
    if (const std::optional<std::string> name = valueOf("--ra-column")) source.raColumn = *name;
    if (const std::optional<std::string> name = valueOf("--dec-column")) source.decColumn = *name;
    if (const std::optional<std::string> name = valueOf("--name-column")) source.nameColumn = *name;
    if (const std::optional<std::string> name = valueOf("--radius-column")) {
      source.radiusColumn = *name;
    }
    // One of the two is enough. With both, the column gives each target's radius and --radius
    // stands in where a cell is empty, as the help text says.
    if (!radiusText && source.radiusColumn.empty()) {
      usageError("--targets needs --radius ANGLE or --radius-column NAME");
    }
    if (radiusText) {
      // The radius is kept twice: in options with its text, as for a cone, and in source for the
      // targets. With a radius column alone neither is set here.
      options.sizeText = *radiusText;
      options.sizeDeg = angleOf("--radius", options.sizeText);
      source.radiusDeg = options.sizeDeg;
    }
    source.skipBadRows = flagSet("--skip-bad-rows");
    // Two ways to say the same are refused even when they agree, so it never has to be decided
    // which one counts.
    if (flagSet("--nearest") && valueOf("--match")) {
      usageError("--nearest and --match cannot be used together (--nearest is --match nearest)");
    }
    if (flagSet("--nearest")) options.match = MatchMode::nearest;
    if (const std::optional<std::string> text = valueOf("--match")) {
      options.match = choiceOf<MatchMode>(matchWords, "--match", *text, "a match mode");
    }
    options.unmatched = flagSet("--unmatched");
    options.unmatchedOnly = flagSet("--unmatched-only");
    if (options.unmatched && options.unmatchedOnly) {
      usageError("--unmatched and --unmatched-only cannot be used together");
    }
    if (const std::optional<std::string> text = valueOf("--target-columns")) {
      options.targetColumns = targetColumnsOf(*text);
    }
    // False only for "--target-columns none", which is an empty list. Without the option, or with
    // names in it, the list's own columns are kept.
    source.keepColumns = !options.targetColumns || !options.targetColumns->empty();
    // The source is complete at this point and is copied in whole. From here on options.targets is
    // what marks the run as a cross-match, for the columns and for the chart.
    options.targets = source;
    if (const std::optional<std::string> text = valueOf("--threads"))
      options.threads = threadsOf(*text);
    options.shape = SearchShape::crossMatch;
    options.sort = SortKey::distance;
  } else {
    // These options are read only in the branch above, so without a list they would vanish
    // unnoticed. The presence of each is noted beside its name, and the first one given in this
    // order is reported.
    const std::pair<const char*, bool> crossMatchOnly[] = {
        {"--targets-format", valueOf("--targets-format").has_value()},
        {"--targets-delimiter", valueOf("--targets-delimiter").has_value()},
        {"--ra-unit", valueOf("--ra-unit").has_value()},
        {"--radius-unit", valueOf("--radius-unit").has_value()},
        {"--ra-column", valueOf("--ra-column").has_value()},
        {"--dec-column", valueOf("--dec-column").has_value()},
        {"--name-column", valueOf("--name-column").has_value()},
        {"--radius-column", valueOf("--radius-column").has_value()},
        {"--match", valueOf("--match").has_value()},
        {"--nearest", flagSet("--nearest")},
        {"--unmatched", flagSet("--unmatched")},
        {"--unmatched-only", flagSet("--unmatched-only")},
        {"--target-columns", valueOf("--target-columns").has_value()},
        {"--skip-bad-rows", flagSet("--skip-bad-rows")},
        {"--threads", valueOf("--threads").has_value()},
    };
    for (const auto& [name, given] : crossMatchOnly) {
      if (given) usageError(std::string(name) + " needs --targets FILE");
    }
    // Comes before the cone or box is asked for, so a command without arguments first hears about
    // the missing position.
    readPosition(options, positions, plainRa);

    if (radiusText && boxText) usageError("--radius and --box cannot be used together");
    if (!radiusText && !boxText) {
      usageError("a cone (--radius ANGLE) or a box (--box HALF) is needed");
    }
    // Exactly one of the two texts is there after the checks above, so radiusText alone decides
    // the shape, the text and the option named in an error.
    options.shape = radiusText ? SearchShape::cone : SearchShape::box;
    options.sizeText = radiusText ? *radiusText : *boxText;
    options.sizeDeg = angleOf(radiusText ? "--radius" : "--box", options.sizeText);
    // The default order by shape; a --sort given by the user replaces it a few lines further down.
    options.sort = options.shape == SearchShape::cone ? SortKey::distance : SortKey::catalogue;
  }

  if (magText) options.magLimit = magnitudeOf(*magText);
  if (bandText) options.band = choiceOf<MagnitudeBand>(bandWords, "--band", *bandText, "a band");
  if (sortText) options.sort = choiceOf<SortKey>(sortWords, "--sort", *sortText, "a sort key");
  if (maxText) options.maxRows = countOf(*maxText);
  if (outputText) options.output = *outputText;
  // A name ending in .gz is compressed; the extension before it says the
  // format, as for any other name.
  options.gzip = options.output != "-" && extensionOf(options.output) == "gz";
  // Takes the three characters of ".gz" off the end, so "vega.ecsv.gz" is judged as "vega.ecsv".
  // The output itself keeps its full name.
  const std::string formatName =
      options.gzip ? options.output.substr(0, options.output.size() - 3) : options.output;
  // An explicit --format goes before the name, which may then end in anything: "--format csv
  // --output stars.dat" is accepted.
  if (formatText) {
    options.format =
        choiceOf<TableFormat>(tableFormatWords, "--format", *formatText, "a table format");
  } else if (options.output != "-") {
    // A name that asks for a format vesk-find does not write gets no table
    // of another format under it.
    if (!extensionOf(formatName).empty() &&
        !kindOfFileName<TableFormat>(tableFormatExtensions, formatName)) {
      // The message lists the extensions from the same table that the test uses, each with a point
      // before it.
      std::string known;
      for (const Choice<TableFormat>& extension : tableFormatExtensions) {
        known += (known.empty() ? "." : ", .") + std::string(extension.word);
      }
      usageError("--output: " + inQuotes(options.output) +
                 " ends in an extension vesk-find does not write (end it in " + known +
                 ", each with .gz after it or not, or give --format)");
    }
    // A name without an extension gets here too, and formatOfFileName settles its format.
    options.format = formatOfFileName(formatName);
  }
  // Has to follow the choice of the format, because an output name can make the table a VOTable
  // just as --format can.
  if (const std::optional<std::string> text = valueOf("--votable-encoding")) {
    if (options.format != TableFormat::votable) {
      usageError(
          "--votable-encoding needs a VOTable (--format votable, or an --output name "
          "ending in .vot, .votable or .xml)");
    }
    options.votableEncoding = choiceOf<VotableEncoding>(votableEncodingWords, "--votable-encoding",
                                                        *text, "a VOTable encoding");
  }
  // With "-" as output no name has chosen a format, so a format that needs a file can only have
  // come from --format. That is why formatText can be dereferenced in the message.
  if (needsRegularFile(options.format) && options.output == "-") {
    usageError("--format: " + *formatText + " needs a file (give --output NAME." + *formatText +
               ")");
  }
  // The option wins over the variable; with neither, catalogueDir keeps its default.
  if (catalogueText) {
    options.catalogueDir = *catalogueText;
  } else if (catalogueVariable != nullptr) {
    options.catalogueDir = catalogueVariable;
  }
  ColumnsAllowed allowed;
  allowed.crossMatch = options.targets.has_value();
  // The test for a cross-match comes first, so targets is not dereferenced when there is no list.
  allowed.named = allowed.crossMatch && !options.targets->nameColumn.empty();
  allowed.starColumns = !options.unmatchedOnly;
  // Needs the flags above, which in turn need the target source and --unmatched-only. A list given
  // by the user replaces the default columns entirely and is not added to them.
  options.columns = columnsText ? columnsOf(*columnsText, allowed) : defaultColumns(allowed);
  // Last, because it checks the chart's file name and labels against options.targets and decides
  // whether a table is written at all.
  readChartOptions(parsed, options);
  return options;
}

}  // namespace vesk
