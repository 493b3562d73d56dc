#include "table/star_columns.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "catalogue/star_decoding.h"
#include "catalogue/star_values.h"

namespace vesk {

namespace {

constexpr std::int64_t millisecondsPerDay = 24LL * 3600 * 1000;

const std::array<ColumnInfo, columnCount> columns{{
    {Column::id, "id", CellKind::integer, 0, 11, "",
     "zone index x 1000000000 + record number in the zone's star file", "meta.id;meta.main"},
    {Column::ra, "ra", CellKind::real, 7, 11, "deg", "right ascension", "pos.eq.ra;meta.main",
     ColumnFrame::icrs},
    {Column::dec, "dec", CellKind::real, 7, 11, "deg", "declination", "pos.eq.dec;meta.main",
     ColumnFrame::icrs},
    {Column::raHms, "ra_hms", CellKind::text, 0, 12, "", "right ascension, hours:minutes:seconds",
     "pos.eq.ra", ColumnFrame::icrs},
    {Column::decDms, "dec_dms", CellKind::text, 0, 12, "",
     "declination, degrees:arcminutes:arcseconds", "pos.eq.dec", ColumnFrame::icrs},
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
    {Column::dra, "dra", CellKind::real, 3, 11, "arcsec",
     "right ascension minus the search centre's (in a cross-match, the target's), times the "
     "cosine of the declination: east positive",
     "pos.eq.ra;arith.diff"},
    {Column::ddec, "ddec", CellKind::real, 3, 11, "arcsec",
     "declination minus the search centre's (in a cross-match, the target's): north positive",
     "pos.eq.dec;arith.diff"},
    {Column::glon, "glon", CellKind::real, 7, 11, "deg", "galactic longitude", "pos.galactic.lon",
     ColumnFrame::galactic},
    {Column::glat, "glat", CellKind::real, 7, 11, "deg", "galactic latitude", "pos.galactic.lat",
     ColumnFrame::galactic},
}};

// A target's name can be of any length: its width is the widest of the
// list's names, which the table is told.
const std::array<ColumnInfo, targetColumnCount> targetInfos{{
    {Column::target, "target", CellKind::integer, 0, 10, "",
     "the target's data row number in the target list, from 1", "meta.id"},
    {Column::targetName, "target_name", CellKind::text, 0, 0, "", "the target's name", "meta.id"},
    {Column::targetRa, "target_ra", CellKind::real, 7, 11, "deg", "the target's right ascension",
     "pos.eq.ra", ColumnFrame::icrs},
    {Column::targetDec, "target_dec", CellKind::real, 7, 11, "deg", "the target's declination",
     "pos.eq.dec", ColumnFrame::icrs},
}};

const std::array<ColumnInfo, matchColumnCount> matchInfos{{
    {Column::nMatches, "n_matches", CellKind::integer, 0, 9, "",
     "the stars within the radius of the target", "meta.number"},
    {Column::distNext, "dist_next", CellKind::real, 3, 10, "arcsec",
     "distance from the target to the second nearest star within its radius (missing when there "
     "is none)",
     "pos.angDistance"},
}};

const ColumnInfo listedInfo{Column::listed, "", CellKind::text, 0, 0, "", ""};

// num / den rounded to the nearest integer, halves away from zero (den > 0).
std::int64_t roundedQuotient(std::int64_t num, std::int64_t den) {
  if (num < 0) return -roundedQuotient(-num, den);
  return (2 * num + den) / (2 * den);
}

// Writes value with at least width digits, zeros in front (value >= 0).
[[gnu::always_inline]] inline char* writeDigits(char* out, std::int64_t value, int width) {
  // Its digits counted first, then written in place from the right, two at
  // a time, and zeros in front.
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto left = static_cast<std::uint64_t>(value);
  int count = 1;
  for (std::uint64_t power = 10; count < 19 && left >= power; power *= 10) ++count;
  if (count < width) count = width;
  char* const end = out + count;
  char* at = end;
  while (left >= 100) {
    at -= 2;
    std::memcpy(at, pairs + 2 * (left % 100), 2);
    left /= 100;
  }
  if (left >= 10) {
    at -= 2;
    std::memcpy(at, pairs + 2 * left, 2);
  } else {
    *--at = static_cast<char>('0' + left);
  }
  while (at > out) *--at = '0';
  return end;
}

constexpr std::int64_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Writes value (0 <= value < 10^digits) as exactly digits digits, zeros in
// front: the count known, each pair of digits from a table.
template <int digits>
[[gnu::always_inline]] inline char* writeDigitsOf(char* out, std::uint32_t value) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* at = out + digits;
  for (int left = digits; left >= 2; left -= 2) {
    at -= 2;
    std::memcpy(at, pairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if constexpr (digits % 2 == 1) *--at = static_cast<char>('0' + value);
  return out + digits;
}

// Writes value (below 10^8) with as many digits as it needs.
[[gnu::always_inline]] inline char* writeWhole(char* out, std::uint32_t value) {
  if (value < 100) {
    return value < 10 ? writeDigitsOf<1>(out, value) : writeDigitsOf<2>(out, value);
  }
  if (value < 10000) {
    return value < 1000 ? writeDigitsOf<3>(out, value) : writeDigitsOf<4>(out, value);
  }
  if (value < 1000000) {
    return value < 100000 ? writeDigitsOf<5>(out, value) : writeDigitsOf<6>(out, value);
  }
  return value < 10000000 ? writeDigitsOf<7>(out, value) : writeDigitsOf<8>(out, value);
}

// A value given in units of 10^-decimals as text: 12345, 3 gives "12.345",
// -5, 1 gives "-0.5".
template <int decimals>
[[gnu::always_inline]] inline char* writeFixedOf(char* out, std::int64_t scaled) {
  constexpr std::int64_t scale = powersOfTen[decimals];
  const std::int64_t magnitude = std::llabs(scaled);
  if (scaled < 0) *out++ = '-';
  const std::int64_t whole = magnitude / scale;
  out = whole < 100000000 ? writeWhole(out, static_cast<std::uint32_t>(whole))
                          : writeDigits(out, whole, 1);
  *out++ = '.';
  return writeDigitsOf<decimals>(out, static_cast<std::uint32_t>(magnitude % scale));
}

// value with decimals (2 or 3) digits after the point, as std::to_chars
// writes it: the exact binary value rounded, a tie to even. Where value x
// 10^decimals lies below 2^30, the product p is within 2^-24 of the exact
// one, so unless p lies within 2^-20 of half way the nearest integer to p is
// the rounding of the exact product; near half way, and elsewhere,
// to_chars itself.
template <int decimals>
[[gnu::always_inline]] inline char* writeRealOf(char* out, double value) {
  const double p = value * static_cast<double>(powersOfTen[decimals]);
  if (!std::signbit(value) && p < 1073741824.0) {
    // p is not negative: its truncation is its floor.
    const auto whole = static_cast<std::uint32_t>(p);
    const double fraction = p - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) > 1.0 / 1048576) {
      return writeFixedOf<decimals>(out, std::int64_t{whole} + (fraction > 0.5 ? 1 : 0));
    }
  }
  return std::to_chars(out, out + longestStarCell, value, std::chars_format::fixed, decimals).ptr;
}

// value with decimals digits after the point, rounded as std::to_chars
// rounds (the exact binary value, a tie to even); a value that rounds to
// zero has no sign.
char* writeSigned(char* out, double value, int decimals) {
  char* const end =
      std::to_chars(out, out + longestStarCell, value, std::chars_format::fixed, decimals).ptr;
  if (*out != '-') return end;
  for (const char* at = out + 1; at < end; ++at) {
    if (*at != '0' && *at != '.') return end;
  }
  std::memmove(out, out + 1, static_cast<std::size_t>(end - out - 1));
  return end - 1;
}

// A position in units as the steps of degreesText: units x 250 / 9 rounded
// (never half way), in 10^-7 degrees.
std::int64_t degreeSteps(std::int64_t units) {
  const std::int64_t magnitude = units < 0 ? -units : units;
  const std::int64_t steps = (magnitude * 250 + 4) / 9;
  return units < 0 ? -steps : steps;
}

char* writeRaHms(char* out, std::int32_t ra) {
  // A second of time is 15 arcseconds, 1500 units: a millisecond is 1.5
  // units, so 2 ra / 3 is the time in milliseconds (never half way).
  std::int64_t ms = roundedQuotient(2 * static_cast<std::int64_t>(ra), 3) % millisecondsPerDay;
  if (ms < 0) ms += millisecondsPerDay;
  out = writeDigits(out, ms / 3600000, 2);
  *out++ = ':';
  out = writeDigits(out, ms / 60000 % 60, 2);
  *out++ = ':';
  out = writeDigits(out, ms / 1000 % 60, 2);
  *out++ = '.';
  return writeDigits(out, ms % 1000, 3);
}

char* writeDecDms(char* out, std::int32_t spd) {
  // A unit is a hundredth of an arcsecond: the fields come out exact.
  const std::int64_t units = std::int64_t{spd} - equatorSpd;
  const std::int64_t a = std::llabs(units);
  *out++ = units < 0 ? '-' : '+';
  out = writeDigits(out, a / unitsPerDegree, 2);
  *out++ = ':';
  out = writeDigits(out, a % unitsPerDegree / 6000, 2);
  *out++ = ':';
  out = writeDigits(out, a % 6000 / 100, 2);
  *out++ = '.';
  return writeDigits(out, a % 100, 2);
}

// A star's magnitude groups, taken apart once for all of its cells.
struct Groups {
  std::int32_t red;
  std::int32_t blue;
  bool redPresent;
  bool bluePresent;
};

Groups groupsOf(std::int32_t magWord) {
  const std::int32_t red = redGroupOf(magWord);
  const std::int32_t blue = blueGroupOf(magWord);
  return {red, blue, groupPresent(red), groupPresent(blue)};
}

// A magnitude column as a number of 10^-decimals: nothing when missing;
// the magnitudes as redTenths, blueTenths and combinedEightieths give them.
// The combined magnitude is n / 80, that is 5 n / 4 hundredths: a value can
// lie half way, and goes up then.
struct Scaled {
  bool present;
  std::int64_t value;
  int decimals;
};

[[gnu::always_inline]] inline Scaled scaledOf(Column column, const Groups& groups) {
  switch (column) {
    case Column::magRed:
      return {groups.redPresent, groups.red, 1};
    case Column::magBlue:
      return {groups.bluePresent, groups.blue, 1};
    case Column::magCombined: {
      const bool both = groups.redPresent && groups.bluePresent;
      const std::int64_t eightieths = both                ? 5 * groups.red + 3 * groups.blue
                                      : groups.redPresent ? 8 * groups.red
                                                          : 8 * groups.blue;
      return {groups.redPresent || groups.bluePresent, roundedQuotient(5 * eightieths, 4), 2};
    }
    case Column::colour:
      return {groups.redPresent && groups.bluePresent, groups.blue - groups.red, 1};
    default:
      break;
  }
  return {false, 0, 0};
}

}  // namespace

const std::array<ColumnInfo, columnCount>& allColumns() {
  return columns;
}

std::vector<Column> defaultStarColumns() {
  std::vector<Column> chosen;
  for (std::size_t i = 0; i < defaultColumnCount; ++i) chosen.push_back(columns[i].column);
  return chosen;
}

const std::array<ColumnInfo, targetColumnCount>& targetColumns() {
  return targetInfos;
}

const std::array<ColumnInfo, matchColumnCount>& matchColumns() {
  return matchInfos;
}

const ColumnInfo& columnInfo(Column column) {
  const auto index = static_cast<std::size_t>(column);
  if (index < columnCount) return columns[index];
  if (index < columnCount + targetColumnCount) return targetInfos[index - columnCount];
  if (column == Column::listed) return listedInfo;
  return matchInfos[index - columnCount - targetColumnCount];
}

bool isTargetColumn(Column column) {
  const auto index = static_cast<std::size_t>(column);
  return index >= columnCount && index < columnCount + targetColumnCount;
}

bool isCrossMatchColumn(Column column) {
  return static_cast<std::size_t>(column) >= columnCount;
}

std::optional<Column> columnNamed(std::string_view name) {
  for (const ColumnInfo& info : columns) {
    if (info.name == name) return info.column;
  }
  for (const ColumnInfo& info : targetInfos) {
    if (info.name == name) return info.column;
  }
  for (const ColumnInfo& info : matchInfos) {
    if (info.name == name) return info.column;
  }
  return std::nullopt;
}

namespace {

// writeStarCell's text, from the star's groups: the magnitudes as
// redTenths, blueTenths and combinedEightieths give them.
[[gnu::always_inline]] inline char* writeCell(Column column, const StarCellSource& star,
                                              const Groups& groups, char* out) {
  const StarRecord& record = star.record;
  switch (column) {
    case Column::id:
      return std::to_chars(out, out + longestStarCell, star.id).ptr;
    case Column::ra:
      // Seven decimals of a degree are 0.036 units: the exact value, units x
      // 10^7 / 360000 = units x 250 / 9, is never half way.
      return writeFixedOf<7>(out, degreeSteps(record.ra));
    case Column::dec:
      return writeFixedOf<7>(out, degreeSteps(std::int64_t{record.spd} - equatorSpd));
    case Column::raHms:
      return writeRaHms(out, record.ra);
    case Column::decDms:
      return writeDecDms(out, record.spd);
    case Column::magRed:
      return groups.redPresent ? writeFixedOf<1>(out, groups.red) : nullptr;
    case Column::magBlue:
      return groups.bluePresent ? writeFixedOf<1>(out, groups.blue) : nullptr;
    case Column::magCombined: {
      const Scaled scaled = scaledOf(column, groups);
      return scaled.present ? writeFixedOf<2>(out, scaled.value) : nullptr;
    }
    case Column::colour:
      return groups.redPresent && groups.bluePresent
                 ? writeFixedOf<1>(out, groups.blue - groups.red)
                 : nullptr;
    case Column::spectralClass: {
      if (!groups.redPresent || !groups.bluePresent) return nullptr;
      // The listing's class comes from its own single-precision magnitudes.
      const Magnitudes magnitudes = unpackMagnitudes(record.magWord);
      const std::string_view code =
          colourAndClass(markMissing(magnitudes.magRed), markMissing(magnitudes.magBlue))
              .spectralCode;
      std::memcpy(out, code.data(), 2);
      return out + code.size();
    }
    case Column::dist:
      return writeRealOf<3>(out, star.distArcsec);
    case Column::pa: {
      char* const end = writeRealOf<2>(out, star.paDeg);
      if (end - out != 6 || std::memcmp(out, "360.00", 6) != 0) return end;
      constexpr std::string_view zero = "0.00";
      for (const char c : zero) *out++ = c;
      return out;
    }
    case Column::dra:
    case Column::ddec:
      return writeSigned(out, column == Column::dra ? star.draArcsec : star.ddecArcsec, 3);
    case Column::glon: {
      char* const end = writeSigned(out, star.glonDeg, 7);
      if (end - out != 11 || std::memcmp(out, "360.0000000", 11) != 0) return end;
      constexpr std::string_view zero = "0.0000000";
      for (const char c : zero) *out++ = c;
      return out;
    }
    case Column::glat:
      return writeSigned(out, star.glatDeg, 7);
    case Column::target:
    case Column::targetName:
    case Column::targetRa:
    case Column::targetDec:
    case Column::nMatches:
    case Column::distNext:
    case Column::listed:
      break;  // a cross-match's, not a star's
  }
  return nullptr;
}

}  // namespace

char* writeStarCell(Column column, const StarCellSource& star, char* out) {
  return writeCell(column, star, groupsOf(star.record.magWord), out);
}

char* writeStarRow(const std::vector<Column>& rowColumns, char delimiter,
                   const StarCellSource& star, char* out) {
  const Groups groups = groupsOf(star.record.magWord);
  for (std::size_t i = 0; i < rowColumns.size(); ++i) {
    if (i > 0) *out++ = delimiter;
    char* const end = writeCell(rowColumns[i], star, groups, out);
    if (end != nullptr) out = end;
  }
  *out++ = '\n';
  return out;
}

double starCellNumber(Column column, const StarCellSource& star) {
  constexpr double missing = std::numeric_limits<double>::quiet_NaN();
  const StarRecord& record = star.record;
  // A text of n decimals reads as the double nearest to scaled / 10^n, which
  // is what the division gives: both numbers are exact doubles.
  switch (column) {
    case Column::id:
      return static_cast<double>(star.id);
    case Column::ra:
      return static_cast<double>(degreeSteps(record.ra)) / 1e7;
    case Column::dec:
      return static_cast<double>(degreeSteps(std::int64_t{record.spd} - equatorSpd)) / 1e7;
    case Column::magRed:
    case Column::magBlue:
    case Column::magCombined:
    case Column::colour: {
      const Scaled scaled = scaledOf(column, groupsOf(record.magWord));
      return scaled.present ? static_cast<double>(scaled.value) /
                                  static_cast<double>(powersOfTen[scaled.decimals])
                            : missing;
    }
    case Column::dist:
    case Column::pa: {
      const bool dist = column == Column::dist;
      const double value = dist ? star.distArcsec : star.paDeg;
      const int decimals = dist ? 3 : 2;
      // The text is the exact value rounded to its decimals: value x 10^n
      // rounded to a whole number, which the product in double precision
      // gives too unless it lies within a hair of a half (its error is far
      // below 10^-6 for any distance or angle on the sphere); there the
      // text itself decides.
      const double scale = static_cast<double>(powersOfTen[decimals]);
      const double scaled = value * scale;
      const double floor = std::floor(scaled);
      if (std::isfinite(scaled) && std::fabs(scaled) < 1e12 &&
          std::fabs(scaled - floor - 0.5) > 1e-6) {
        double whole = scaled - floor < 0.5 ? floor : floor + 1;
        if (!dist && whole == 360.0 * scale) whole = 0;  // 360.00 is written 0.00
        return whole / scale;
      }
      char text[longestStarCell];
      const char* end = writeStarCell(column, star, text);
      double number = missing;
      std::from_chars(text, end, number);
      return number;
    }
    case Column::dra:
    case Column::ddec:
    case Column::glon:
    case Column::glat: {
      char text[longestStarCell];
      const char* end = writeStarCell(column, star, text);
      double number = missing;
      std::from_chars(text, end, number);
      return number;
    }
    default:
      break;
  }
  return missing;
}

Cell cellOf(Column column, const FoundStar& star) {
  if (column == Column::dra || column == Column::ddec || column == Column::glon ||
      column == Column::glat) {
    return Cell{true, {}, 0};
  }
  return cellOf(column, StarCellSource{starId(star), star.record, star.distArcsec, star.paDeg});
}

Cell cellOf(Column column, const StarCellSource& source) {
  if (isCrossMatchColumn(column)) return Cell{true, {}, 0};
  char text[longestStarCell];
  const char* end = writeStarCell(column, source, text);
  if (end == nullptr) return Cell{true, {}, 0};
  Cell cell{false, std::string(text, static_cast<std::size_t>(end - text)), 0};
  const CellKind kind = columnInfo(column).kind;
  if (kind != CellKind::text) cell.number = starCellNumber(column, source);
  return cell;
}

StarCellSource cellSourceOf(const StarBatch& batch, std::size_t i) {
  const auto valueOf = [i](const std::vector<double>& column) {
    return column.empty() ? 0.0 : column[i];
  };
  return StarCellSource{batch.ids[i],
                        {batch.ra[i], batch.spd[i], batch.magWord[i]},
                        valueOf(batch.distArcsec),
                        valueOf(batch.paDeg),
                        valueOf(batch.draArcsec),
                        valueOf(batch.ddecArcsec),
                        valueOf(batch.glonDeg),
                        valueOf(batch.glatDeg)};
}

}  // namespace vesk
