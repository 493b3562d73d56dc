/*
 * Turns one row of a table into a catalogue star or into a message saying what is wrong with it.
 * starColumns is called once for a table to fix which fields hold the four values and what
 * messages call them; convertRow then takes each row through the position and magnitude readers.
 * Values are rounded to whole units first and checked against their ranges afterwards, so an input
 * a hair outside a limit can still be accepted. The caller's counts change only when a star
 * results.
 */
#include "mkcat/csv_star.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "csv/csv_scan.h"
#include "sky/position_text.h"
#include "text/decimal_text.h"

namespace vesk {

namespace {

// Larger than any scaled value of interest, small enough for roundScaled.
constexpr std::int64_t farAway = 100000000000000000;
// In tenths, so 98.9 and 0.1. Three digits at most also keep the red magnitude from spilling into
// the blue one in blue x 1000 + red.
constexpr std::int64_t faintestTenths = 989;
constexpr std::int64_t brightestTenths = 1;
// Added to the message for a missing position, with its own leading space. A malformed text such
// as '1.2.3' goes without it.
constexpr std::string_view onlyMagnitudes = " (only a magnitude may be missing)";

// A cell's value as a text: a binary table's number as the shortest text
// that reads back as it (a float's as a float's).
std::string_view textOf(const TableCell& cell, std::string& scratch) {
  // The view returned may point into scratch, so it holds only until scratch is used again.
  switch (cell.kind) {
    case TableCell::Kind::integer:
      scratch = std::to_string(cell.integer);
      return scratch;
    case TableCell::Kind::real: {
      char text[32];
      // The shortest form of a double takes at most 24 characters, so 32 cannot run out and the
      // error code needs no check. to_chars writes no terminator; end.ptr gives the length.
      const std::to_chars_result end = std::to_chars(text, text + sizeof text, cell.real);
      scratch.assign(text, end.ptr);
      return scratch;
    }
    default:
      break;
  }
  // Blanks around a value are dropped here, so a field of spaces alone counts as empty and ' 10.5'
  // still parses.
  std::string_view text = cellText(cell, scratch);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A position in units of 1/360000 degree, or what is wrong with it.
struct Position {
  // Set exactly when error is empty. A plain number is not yet checked against its range here;
  // convertRow does that.
  std::optional<std::int64_t> scaled;
  std::string error;
};

// A right ascension (declination: !ra) from its cell.
Position readPosition(const TableCell& cell, const std::string& label, bool ra, bool hours,
                      std::string& scratch) {
  // A null cell may still carry the token it was read from: with 'NaN' the message quotes it,
  // without a text the field is called empty.
  if (cell.kind == TableCell::Kind::null) {
    if (cell.text.empty()) return {std::nullopt, label + " is empty" + std::string(onlyMagnitudes)};
    return {std::nullopt,
            label + ": " + shownText(cell.text) + " is not a number" + std::string(onlyMagnitudes)};
  }
  const std::string_view text = textOf(cell, scratch);
  if (text.empty()) return {std::nullopt, label + " is empty" + std::string(onlyMagnitudes)};
  // Tried first, so a plain number stays exact in its digits and never passes through a double.
  // 10.5 degrees gives 10.5 x 360000 = 3780000, and so does 0.7 hours, 0.7 x 5400000.
  if (const std::optional<DecimalText> number = parseDecimal(text)) {
    // 1/360000 degree: 36 x 10^4 a degree, 54 x 10^5 an hour.
    return {ra && hours ? roundScaled(*number, 54, 5, farAway).value
                        : roundScaled(*number, 36, 4, farAway).value,
            {}};
  }
  // Sexagesimal, or with its unit, as vesk-find reads a position.
  if (ra) {
    const RightAscension value = readRightAscension(text, !hours);
    if (value.problem == TextProblem::none) {
      return {std::llround(value.degrees * 360000.0), {}};
    }
    if (value.problem == TextProblem::outOfRange) {
      return {std::nullopt, label + ": " + shownText(text) + " lies outside 0 to 360 degrees"};
    }
  } else {
    const Declination value = readDeclination(text);
    if (value.problem == TextProblem::none) {
      return {std::llround(value.degrees * 360000.0), {}};
    }
    // Told apart from unreadable text, which falls through to the last return.
    if (value.problem == TextProblem::outOfRange) {
      return {std::nullopt, label + ": " + shownText(text) + " lies outside -90 to 90 degrees"};
    }
  }
  return {std::nullopt, label + ": " + shownText(text) + " is not a number"};
}

// A magnitude in tenths: 0 when the field holds no value (missing), else
// rounded from the text and held in 1 to 989, since 0 marks a missing
// magnitude and 990 and above mean something else to the listing.
std::optional<std::int32_t> magnitudeTenths(const TableCell& cell, const std::string& label,
                                            RowResult& result, std::int64_t& missing,
                                            std::int64_t& clamped, std::string& scratch) {
  if (cell.kind == TableCell::Kind::null) {
    ++missing;
    return 0;
  }
  const std::string_view text = textOf(cell, scratch);
  // A cell not marked null can still hold a text that means missing. This must come before
  // parseDecimal, or the row would be refused as not a number.
  if (isMissingValue(text)) {
    ++missing;
    return 0;
  }
  const std::optional<DecimalText> number = parseDecimal(text);
  if (!number) {
    result.error = label + ": " + shownText(text) + " is not a number";
    return std::nullopt;
  }
  const std::int64_t tenths = roundScaled(*number, 1, 1, farAway).value;
  // Clamping follows rounding, so only a rounded value out of range is reported: 0.05 rounds to 1
  // and passes, 0.04 rounds to 0 and is held at 1.
  const std::int64_t held = std::clamp(tenths, brightestTenths, faintestTenths);
  if (held != tenths) {
    ++clamped;
    if (!result.clamped.empty()) result.clamped += "; ";
    result.clamped +=
        label + ": " + shownText(text) + " held at " + (held == brightestTenths ? "0.1" : "98.9");
  }
  return static_cast<std::int32_t>(held);
}

}  // namespace

StarColumns starColumns(const std::array<std::size_t, 4>& index,
                        const std::vector<std::string>& names) {
  StarColumns columns;
  columns.index = index;
  // Only chooses the wording for a short record. raHours is left at false; a caller with hours
  // sets it on the result.
  columns.firstFour = index == std::array<std::size_t, 4>{0, 1, 2, 3};
  for (std::size_t role = 0; role < index.size(); ++role) {
    const std::size_t at = index[role];
    std::string name =
        at < names.size() && !names[at].empty() ? names[at] : std::string(csvFieldNames[role]);
    constexpr std::size_t longest = 40;
    // Cut before escaping, so that no escape sequence is split; the label itself may therefore
    // come out longer than 40.
    if (name.size() > longest) name = name.substr(0, longest) + "...";
    columns.label[role] = "field " + std::to_string(at + 1) + " (" + escapedText(name) + ")";
  }
  return columns;
}

RowResult convertRow(const TableBatch& batch, std::size_t r, const StarColumns& columns,
                     StarCounts& counts) {
  RowResult result;
  // A fault the reader found, such as text after a closing quote, comes first and is passed on
  // unchanged, as the cells of such a row mean nothing.
  if (!batch.problem(r).empty()) {
    result.error = std::string(batch.problem(r));
    return result;
  }
  std::array<const TableCell*, 4> cells{};
  for (std::size_t role = 0; role < cells.size(); ++role) {
    const TableCell& cell = batch.cell(r, columns.index[role]);
    if (cell.kind == TableCell::Kind::absent) {
      const std::size_t fields = batch.cellCount(r);
      const std::string count = std::to_string(fields) + (fields == 1 ? " field" : " fields");
      result.error =
          columns.firstFour
              ? "has " + count + "; the first four must be ra_deg, dec_deg, blue_mag and red_mag"
              : "has " + count + "; " + columns.label[role] + " is not there";
      return result;
    }
    // Points into batch, which must stay unchanged until the row is done.
    cells[role] = &cell;
  }

  std::string scratch;
  const Position raField =
      readPosition(*cells[0], columns.label[0], true, columns.raHours, scratch);
  if (!raField.scaled) {
    result.error = raField.error;
    return result;
  }
  std::int64_t ra = *raField.scaled;
  // fullCircle itself is let through and becomes 0 below. Since ra is already rounded, -0.000001
  // degrees is 0 and passes, while 360.0000014 is one unit too many.
  if (ra < 0 || ra > fullCircle) {
    result.error = columns.label[0] + ": " + shownText(textOf(*cells[0], scratch)) +
                   " lies outside 0 to 360 degrees";
    return result;
  }

  const Position decField = readPosition(*cells[1], columns.label[1], false, false, scratch);
  if (!decField.scaled) {
    result.error = decField.error;
    return result;
  }
  // Counts from the south pole instead of the equator, which makes valid values run from 0 to
  // northPole: -82.5 degrees is -29700000 + 32400000 = 2700000.
  const std::int64_t spd = *decField.scaled + equatorSpd;
  if (spd < 0 || spd > northPole) {
    result.error = columns.label[1] + ": " + shownText(textOf(*cells[1], scratch)) +
                   " lies outside -90 to 90 degrees";
    return result;
  }

  // A copy, so that a bad red magnitude does not leave a missing or clamped blue one counted.
  StarCounts local = counts;
  const std::optional<std::int32_t> blue = magnitudeTenths(
      *cells[2], columns.label[2], result, local.blueMissing, local.blueClamped, scratch);
  // Asks whether there is a value at all; a missing magnitude is a 0 and goes on.
  if (!blue) return result;
  const std::optional<std::int32_t> red = magnitudeTenths(
      *cells[3], columns.label[3], result, local.redMissing, local.redClamped, scratch);
  if (!red) {
    // Blue may already have noted a clamp, but a refused row reports only its error.
    result.clamped.clear();
    return result;
  }

  if (ra == fullCircle) {
    ra = 0;
    ++local.raWrapped;
  }
  ++local.stars;
  counts = local;
  // Fits, as spd was held to 0 to northPole and ra to less than a full circle above.
  const auto spd32 = static_cast<std::int32_t>(spd);
  result.star = PlacedStar{{static_cast<std::int32_t>(ra), spd32, magWordOf(*blue, *red)},
                           zoneIndexOfSpd(spd32)};
  return result;
}

}  // namespace vesk
