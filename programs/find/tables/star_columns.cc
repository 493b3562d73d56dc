/*
 * Describes the columns of a table and turns one found star into the cell of a column. Two
 * constant tables, one for the star's columns and one for a target's, are looked up by enumerator
 * or by name. cellOf decodes the star's record into a Cell, which holds a number and its text or
 * is marked missing. Positions and magnitudes get their text from the catalogue's whole units,
 * while distance and position angle are formatted from a double.
 */
#include "find/tables/star_columns.h"

#include <charconv>
#include <cstdlib>

#include "catalogue/star_decoding.h"
#include "catalogue/star_values.h"

namespace vesk {

namespace {

constexpr std::int64_t millisecondsPerDay = 24LL * 3600 * 1000;

// The rows stand in the order of the enumerators, because columnInfo uses a Column's value as the
// index. The decimals given here have to agree with those that cellOf writes, such as 2 for
// mag_combined.
const std::array<ColumnInfo, columnCount> columns{{
    {Column::id, "id", CellKind::integer, 0, 11, "",
     "zone index x 1000000000 + record number in the zone's star file", "meta.id;meta.main"},
    {Column::ra, "ra", CellKind::real, 7, 11, "deg", "right ascension", "pos.eq.ra;meta.main"},
    {Column::dec, "dec", CellKind::real, 7, 11, "deg", "declination", "pos.eq.dec;meta.main"},
    {Column::raHms, "ra_hms", CellKind::text, 0, 12, "", "right ascension, hours:minutes:seconds",
     "pos.eq.ra"},
    {Column::decDms, "dec_dms", CellKind::text, 0, 12, "",
     "declination, degrees:arcminutes:arcseconds", "pos.eq.dec"},
    {Column::magRed, "mag_red", CellKind::real, 1, 4, "mag", "red magnitude", "phot.mag;em.opt.R"},
    {Column::magBlue, "mag_blue", CellKind::real, 1, 4, "mag", "blue magnitude",
     "phot.mag;em.opt.B"},
    {Column::magCombined, "mag_combined", CellKind::real, 2, 5, "mag",
     "red + 0.375 (blue - red), or the one magnitude present", "phot.mag;em.opt"},
    {Column::colour, "colour", CellKind::real, 1, 5, "mag", "blue - red", "phot.color"},
    {Column::spectralClass, "class", CellKind::text, 0, 2, "",
     "rough spectral class from the colour", "src.spType"},
    {Column::dist, "dist", CellKind::real, 3, 10, "arcsec",
     "distance from the search centre (in a cross-match, from the target)", "pos.angDistance"},
    {Column::pa, "pa", CellKind::real, 2, 6, "deg",
     "position angle from the search centre (in a cross-match, from the target), east of north",
     "pos.posAng"},
}};

// A target's name can be of any length: its width is the widest of the
// list's names, which the table is told.
const std::array<ColumnInfo, targetColumnCount> targetInfos{{
    {Column::target, "target", CellKind::integer, 0, 10, "",
     "the target's data row number in the target list, from 1", "meta.id"},
    {Column::targetName, "target_name", CellKind::text, 0, 0, "", "the target's name", "meta.id"},
    {Column::targetRa, "target_ra", CellKind::real, 7, 11, "deg", "the target's right ascension",
     "pos.eq.ra"},
    {Column::targetDec, "target_dec", CellKind::real, 7, 11, "deg", "the target's declination",
     "pos.eq.dec"},
}};

// num / den rounded to the nearest integer, halves away from zero (den > 0).
std::int64_t roundedQuotient(std::int64_t num, std::int64_t den) {
  // Integer division cuts toward zero, so a negative value is rounded by its size and negated: -2
  // / 4 gives -((4 + 4) / 8) = -1.
  if (num < 0) return -roundedQuotient(-num, den);
  return (2 * num + den) / (2 * den);
}

// Appends value with at least width digits, zeros in front (value >= 0).
void appendDigits(std::string& text, std::int64_t value, int width) {
  // The digits are collected last first and copied out backwards. 24 places hold any 64-bit value
  // (19 digits); width must not exceed them.
  char digits[24];
  int count = 0;
  // The loop runs at least once, so that 0 still gives a digit.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (; count < width; ++count) digits[count] = '0';
  while (count > 0) text += digits[--count];
}

// A value given in units of 10^-decimals as text: 12345, 3 gives "12.345",
// -5, 1 gives "-0.5".
std::string fixedText(std::int64_t scaled, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // The sign is written apart from the digits, because the whole part alone can lose it: -5 with 1
  // decimal has the whole part 0.
  const std::int64_t magnitude = std::llabs(scaled);
  std::string text;
  if (scaled < 0) text += '-';
  appendDigits(text, magnitude / scale, 1);
  if (decimals > 0) {
    text += '.';
    appendDigits(text, magnitude % scale, decimals);
  }
  return text;
}

std::string realText(double value, int decimals) {
  char buffer[64];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, end.ptr);
}

// The remainder brings a full turn back to 0 hours. For example, ra = 1500 gives 3000 / 3 = 1000
// ms, "00:00:01.000".
std::string raHmsText(std::int32_t ra) {
  // A second of time is 15 arcseconds, 1500 units: a millisecond is 1.5
  // units, so 2 ra / 3 is the time in milliseconds (never half way).
  std::int64_t ms = roundedQuotient(2 * static_cast<std::int64_t>(ra), 3) % millisecondsPerDay;
  // A remainder keeps the sign of its dividend: ra = -3 gives -2 ms, which becomes 23:59:59.998.
  if (ms < 0) ms += millisecondsPerDay;
  std::string text;
  appendDigits(text, ms / 3600000, 2);
  text += ':';
  appendDigits(text, ms / 60000 % 60, 2);
  text += ':';
  appendDigits(text, ms / 1000 % 60, 2);
  text += '.';
  appendDigits(text, ms % 1000, 3);
  return text;
}

// Declination is counted from the equator, which gets a plus sign. An arcminute is 6000 units and
// an arcsecond 100: -372345 units are 1 degree, then 12345 / 6000 = 2 minutes and 345 units,
// "-01:02:03.45".
std::string decDmsText(std::int32_t spd) {
  // A unit is a hundredth of an arcsecond: the fields come out exact.
  const std::int64_t units = spd - equatorSpd;
  const std::int64_t a = std::llabs(units);
  std::string text(1, units < 0 ? '-' : '+');
  appendDigits(text, a / unitsPerDegree, 2);
  text += ':';
  appendDigits(text, a % unitsPerDegree / 6000, 2);
  text += ':';
  appendDigits(text, a % 6000 / 100, 2);
  text += '.';
  appendDigits(text, a % 100, 2);
  return text;
}

Cell missingCell() {
  return Cell{true, {}, 0};
}

// The number stays unrounded; only the text is cut to the column's decimals.
Cell realCell(double value, std::string text) {
  return Cell{false, std::move(text), value};
}

}  // namespace

const std::array<ColumnInfo, columnCount>& allColumns() {
  return columns;
}

const std::array<ColumnInfo, targetColumnCount>& targetColumns() {
  return targetInfos;
}

// Target columns follow the star columns in the enumeration, so their index continues from
// columnCount. The column must be in one of the two tables.
const ColumnInfo& columnInfo(Column column) {
  const auto index = static_cast<std::size_t>(column);
  return index < columnCount ? columns[index] : targetInfos[index - columnCount];
}

bool isTargetColumn(Column column) {
  return static_cast<std::size_t>(column) >= columnCount;
}

// The name has to match exactly, case included.
std::optional<Column> columnNamed(std::string_view name) {
  for (const ColumnInfo& info : columns) {
    if (info.name == name) return info.column;
  }
  for (const ColumnInfo& info : targetInfos) {
    if (info.name == name) return info.column;
  }
  return std::nullopt;
}

Cell cellOf(Column column, const FoundStar& star) {
  const StarRecord& record = star.record;
  switch (column) {
    case Column::id: {
      // The text comes from the integer. The double is exact too, since an id of 11 digits is far
      // below 2^53.
      const std::int64_t id = starId(star);
      return Cell{false, std::to_string(id), static_cast<double>(id)};
    }
    case Column::ra:
      // Seven decimals of a degree are 0.036 units: the exact value, units x
      // 10^7 / 360000 = units x 250 / 9, is never half way.
      return realCell(raDegreesOf(record), degreesText(record.ra));
    case Column::dec:
      return realCell(decDegreesOf(record), degreesText(std::int64_t{record.spd} - equatorSpd));
    case Column::raHms:
      return Cell{false, raHmsText(record.ra), 0};
    case Column::decDms:
      return Cell{false, decDmsText(record.spd), 0};
    case Column::magRed:
    case Column::magBlue: {
      const std::optional<int> tenths =
          column == Column::magRed ? redTenths(record.magWord) : blueTenths(record.magWord);
      if (!tenths) return missingCell();
      return realCell(*tenths / 10.0, fixedText(*tenths, 1));
    }
    case Column::magCombined: {
      // Red + 3/8 (blue - red), taken in tenths, is a whole number of eightieths: 120 and 136 give
      // 960 + 48 = 1008, or 12.60. For a half, 998 is 12.475 and gives "12.48".
      const std::optional<int> eightieths = combinedEightieths(record.magWord);
      if (!eightieths) return missingCell();
      // n / 80 magnitudes are 5 n / 4 hundredths: a value can lie half way,
      // and goes up then.
      return realCell(*eightieths / 80.0, fixedText(roundedQuotient(5 * *eightieths, 4), 2));
    }
    case Column::colour: {
      const std::optional<int> red = redTenths(record.magWord);
      const std::optional<int> blue = blueTenths(record.magWord);
      if (!red || !blue) return missingCell();
      // The difference is taken in whole tenths, so its text is exact: blue 131 and red 140 give
      // "-0.9".
      return realCell((*blue - *red) / 10.0, fixedText(*blue - *red, 1));
    }
    case Column::spectralClass: {
      // A class needs a colour, hence both magnitudes.
      if (!redTenths(record.magWord) || !blueTenths(record.magWord)) return missingCell();
      // The listing's class comes from its own single-precision magnitudes.
      const Magnitudes magnitudes = unpackMagnitudes(record.magWord);
      return Cell{false,
                  std::string(colourAndClass(markMissing(magnitudes.magRed),
                                             markMissing(magnitudes.magBlue))
                                  .spectralCode),
                  0};
    }
    case Column::dist:
      return realCell(star.distArcsec, realText(star.distArcsec, 3));
    case Column::pa: {
      std::string text = realText(star.paDeg, 2);
      // An angle such as 359.996 rounds up to a full turn, which is written as 0. The number
      // beside it keeps its value.
      if (text == "360.00") text = "0.00";
      return realCell(star.paDeg, std::move(text));
    }
    case Column::target:
    case Column::targetName:
    case Column::targetRa:
    case Column::targetDec:
      break;  // a target's, not a star's
  }
  return missingCell();
}

}  // namespace vesk
