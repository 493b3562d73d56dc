#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "tablein/table_reader.h"

// The stars of a table (CSV, TSV, FITS, VOTable, ECSV) as they go into a
// catalogue.

namespace vesk {

// The names of the four fields, for messages.
inline constexpr std::array<std::string_view, 4> csvFieldNames = {"ra_deg", "dec_deg", "blue_mag",
                                                                  "red_mag"};

// What the conversion of rows counted.
struct StarCounts {
  std::int64_t stars = 0;
  std::int64_t raWrapped = 0;  // right ascensions that round to 360 degrees, kept as 0
  std::int64_t blueMissing = 0;
  std::int64_t redMissing = 0;
  std::int64_t blueClamped = 0;  // present magnitudes brought into 0.1 to 98.9
  std::int64_t redClamped = 0;
};

// A star as it goes into the catalogue, and the index (0 to 23) of its zone.
struct PlacedStar {
  StarRecord record;
  int zoneIndex;
};

// Where a star's four values stand in the records of one table, and what
// messages call them.
struct StarColumns {
  std::array<std::size_t, 4> index{0, 1, 2, 3};  // ra, dec, blue, red; from 0
  // "field 3 (blue_mag)": the number from 1 and the header's name, or the
  // name of the value when the table has no header line.
  std::array<std::string, 4> label{"field 1 (ra_deg)", "field 2 (dec_deg)", "field 3 (blue_mag)",
                                   "field 4 (red_mag)"};
  // The first four fields, as they are unless asked otherwise: a short
  // record is told what the four must be.
  bool firstFour = true;
  // A right ascension written as a plain number is in hours (its column's
  // unit, or --ra-unit h), not degrees.
  bool raHours = false;
};

// The columns at the given indices (ra, dec, blue, red; from 0), labelled
// with the header's names (none: the values' names).
StarColumns starColumns(const std::array<std::size_t, 4>& index,
                        const std::vector<std::string>& names);

// Turns row r of batch into a star: ra and spd rounded to the nearest
// 1/360000 degree (a right ascension that rounds to 360 degrees becomes 0),
// the zone from spd with the north pole in the last zone, each magnitude
// rounded to tenths from its text (a missing value: digit group 000;
// present: clamped into 1 to 989), and magWord = blue x 1000 + red, never
// negative. A plain number is read exactly from its digits (degrees, or
// hours for a right ascension with raHours); a sexagesimal position
// ("12:30:00.5", "-05 23 28", hours for a right ascension) or one with its
// unit ("279.2346d", "18h36m56s") as vesk-find reads it, rounded from its
// degrees; a number of a binary table as the shortest text that reads back
// as it. A missing position is a bad row. Counts go into counts. Gives the
// star, or the text of what is wrong, which names the field ("field 2
// (dec_deg): '91' lies outside -90 to 90 degrees"); and, for a star with a
// magnitude clamped, what was clamped ("field 3 (blue_mag): '-1.46' held at
// 0.1").
struct RowResult {
  std::optional<PlacedStar> star;
  std::string error;
  std::string clamped;
};
RowResult convertRow(const TableBatch& batch, std::size_t r, const StarColumns& columns,
                     StarCounts& counts);

}  // namespace vesk
