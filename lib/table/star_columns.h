#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "search/found_star.h"
#include "search/star_batch.h"

// The columns that vesk-find writes for each star it finds, worked out from
// the star's record alone (and the search centre for dist, pa, dra and
// ddec).

namespace vesk {

enum class Column {
  id,
  ra,
  dec,
  raHms,
  decDms,
  magRed,
  magBlue,
  magCombined,
  colour,
  spectralClass,
  dist,
  pa,
  // Written only when asked for.
  dra,
  ddec,
  glon,
  glat,
  // A cross-match's target, written before the star's columns.
  target,
  targetName,
  targetRa,
  targetDec,
  // A cross-match's measures of a target's matches, written only when
  // named.
  nMatches,
  distNext,
  // A column of a table's own that none of these is (a target list's),
  // which the table's description describes (TableDescription::infos).
  listed,
};
inline constexpr std::size_t columnCount = 16;  // the star's own columns, id to glat
// The columns written when none are named: id to pa.
inline constexpr std::size_t defaultColumnCount = 12;
inline constexpr std::size_t targetColumnCount = 4;
inline constexpr std::size_t matchColumnCount = 2;

// A boolean is written True or False (a target list's own column).
enum class CellKind { integer, real, text, boolean };

// The frame a position column refers to.
enum class ColumnFrame {
  none,
  icrs,      // positionFrame at positionEquinox (table_meta.h)
  galactic,  // the galactic system
};

// What a table format needs to know of a column.
struct ColumnInfo {
  Column column;
  std::string_view name;  // the header: "id", "ra", ..., "pa"
  CellKind kind;
  int decimals;           // real columns: digits after the point; -1: as many as a value needs
  int width;              // the widest value the column can hold, in characters
  std::string_view unit;  // "deg", "mag", "arcsec", or empty
  std::string_view description;
  std::string_view ucd = {};  // its IVOA unified content descriptor: "pos.eq.ra;meta.main"
  ColumnFrame frame = ColumnFrame::none;  // a position's
};

// Every column of a star, the defaultColumnCount written when none are
// named first, in their order.
const std::array<ColumnInfo, columnCount>& allColumns();
// The star's columns written when none are named, in their order: id to pa.
std::vector<Column> defaultStarColumns();
// The columns of a cross-match's target, in the default order: target (its
// data row number in the target list), target_name, target_ra, target_dec.
const std::array<ColumnInfo, targetColumnCount>& targetColumns();
// The measures of a cross-match's target's matches: n_matches (the stars
// within its radius) and dist_next (arcseconds from it to the second
// nearest of them, missing when there are fewer than two).
const std::array<ColumnInfo, matchColumnCount>& matchColumns();
// Column::listed's has no name: the table's description gives its own.
const ColumnInfo& columnInfo(Column column);
// The column of a header name, a star's, a target's or a match measure's,
// if there is one.
std::optional<Column> columnNamed(std::string_view name);
// Whether the column is one of a cross-match's target (target to
// target_dec).
bool isTargetColumn(Column column);
// Whether the column is a cross-match's only: a target's, a match
// measure's, or a target list's own.
bool isCrossMatchColumn(Column column);

// One value of a table.
struct Cell {
  bool missing = false;
  std::string text;   // as the text formats write it; empty when missing
  double number = 0;  // integer and real columns: the value itself
};

// The cell of a column for a star, its text formatted as follows:
// - id: the integer;
// - ra, dec: degrees with 7 decimals, rounded from the exact record value;
// - ra_hms: "HH:MM:SS.sss", rounded to the millisecond and carried, so the
//   seconds never show 60 (the listing's "60.000" comes out as the next
//   minute); dec_dms: "+DD:MM:SS.ss" (the record's own hundredths);
// - mag_red, mag_blue: 1 decimal; missing for the groups 000 and 990-999;
// - mag_combined: 2 decimals, rounded half up from the exact value;
// - colour: blue - red with 1 decimal, not clamped; missing with a magnitude;
// - class: the listing's rough spectral class; missing with a magnitude;
// - dist: arcseconds with 3 decimals; pa: degrees with 2 decimals, 0 to
//   359.99 (a value that rounds to 360 is 0.00);
// - dra, ddec: arcseconds with 3 decimals (a value that rounds to zero has
//   no sign);
// - glon, glat: degrees with 7 decimals, glon 0 to 359.9999999 (a value
//   that rounds to 360 is 0.0000000).
// A cross-match's column is missing, and so are dra, ddec, glon and glat,
// which a FoundStar does not hold.
Cell cellOf(Column column, const FoundStar& star);

// A star as its cells are made from it: the same as a FoundStar, with its
// id and the values of the columns that only some tables have.
struct StarCellSource {
  std::int64_t id;
  StarRecord record;  // host order
  double distArcsec;
  double paDeg;
  double draArcsec = 0;
  double ddecArcsec = 0;
  double glonDeg = 0;
  double glatDeg = 0;
};
// The same for source's columns.
Cell cellOf(Column column, const StarCellSource& source);

// Row i of a search's batch as its cells are made (a derived column not in
// the batch as 0).
StarCellSource cellSourceOf(const StarBatch& batch, std::size_t i);

// The most characters of a star's cell.
inline constexpr std::size_t longestStarCell = 24;

// Writes the text of one of a star's own columns (id to glat), as cellOf gives
// it, at out, which has room for longestStarCell characters; gives the end
// of the text, or nullptr for a missing cell (nothing written). Meant for
// many rows: it allocates nothing.
char* writeStarCell(Column column, const StarCellSource& star, char* out);

// Writes a star's row as a delimited text line: the cells of columns (a
// star's own, id to glat) as writeStarCell writes them, delimiter between
// them, a missing cell empty, and a newline; out has room for
// columns.size() x (longestStarCell + 1) + 1 characters. Gives the end.
// None of these cells holds a delimiter, a quote or a control character.
char* writeStarRow(const std::vector<Column>& columns, char delimiter, const StarCellSource& star,
                   char* out);

// The number of one of a star's own integer or real columns as the cell's
// text reads, the double nearest to it (id exactly); NaN for a missing
// cell. What FITS holds, so that every format holds the same numbers.
double starCellNumber(Column column, const StarCellSource& star);

}  // namespace vesk
