#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/catalogue_format.h"

// The columns that vesk-find writes for each star it finds, worked out from
// the star's record alone (and the search centre for dist and pa).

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
  // A cross-match's target, written before the star's columns.
  target,
  targetName,
  targetRa,
  targetDec,
};
inline constexpr std::size_t columnCount = 12;  // the star's own columns, id to pa
inline constexpr std::size_t targetColumnCount = 4;

enum class CellKind { integer, real, text };

// What a table format needs to know of a column.
struct ColumnInfo {
  Column column;
  std::string_view name;  // the header: "id", "ra", ..., "pa"
  CellKind kind;
  int decimals;           // real columns: digits after the point
  int width;              // the widest value the column can hold, in characters
  std::string_view unit;  // "deg", "mag", "arcsec", or empty
  std::string_view description;
  std::string_view ucd = {};  // its IVOA unified content descriptor: "pos.eq.ra;meta.main"
};

// Every column of a star, in the default order.
const std::array<ColumnInfo, columnCount>& allColumns();
// The columns of a cross-match's target, in the default order: target (its
// data row number in the target list), target_name, target_ra, target_dec.
const std::array<ColumnInfo, targetColumnCount>& targetColumns();
const ColumnInfo& columnInfo(Column column);
// The column of a header name, a star's or a target's, if there is one.
std::optional<Column> columnNamed(std::string_view name);
// Whether the column is one of a cross-match's target.
bool isTargetColumn(Column column);

// A star as a search finds it.
struct FoundStar {
  StarRecord record;          // host order
  std::int32_t zoneIndex;     // 0 to 23
  std::int64_t recordNumber;  // in its zone's star file, from 1
  double distArcsec;          // from the search centre
  double paDeg;               // east of north, 0 <= pa < 360
};

// zone index x 1,000,000,000 + record number.
std::int64_t starId(const FoundStar& star);

// A magnitude's digit group (tenths of a magnitude) from a magnitude word:
// the units, tens and hundreds of |magWord| for red, the thousands to the
// hundred-thousands for blue. Nothing for the groups that mean a missing
// magnitude: 000 and 990 to 999.
std::optional<int> redTenths(std::int32_t magWord);
std::optional<int> blueTenths(std::int32_t magWord);

// The combined magnitude in eightieths of a magnitude: 5 red + 3 blue (each
// in tenths) when both are present, which is 80 x (red + 0.375 (blue -
// red)); 8 x the one present; nothing when neither is. Exact, so sorting
// and limits need no rounding.
std::optional<int> combinedEightieths(std::int32_t magWord);

// The separation of a star from a centre (degrees), worked out by ERFA on
// the sphere: the distance in arcseconds and the position angle of the star
// seen from the centre, degrees east of north, from 0 up to 360 (0 for the
// centre itself).
struct Separation {
  double distArcsec;
  double paDeg;
};
Separation separationFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record);

// The right ascension and declination of a record in degrees.
double raDegreesOf(const StarRecord& record);
double decDegreesOf(const StarRecord& record);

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
//   359.99 (a value that rounds to 360 is 0.00).
// A target's column is missing.
Cell cellOf(Column column, const FoundStar& star);

}  // namespace vesk
