#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/catalogue_format.h"

namespace vesk {

// Stars come from CSV text: one record per line, fields separated by commas,
// a field in double quotes may hold commas, line ends and doubled quotes.
// Only the first four fields are used: right ascension and declination in
// degrees, blue and red magnitude; the rest of a record is passed over.
// Other tables (vesk-find's target lists) are read with the same scanner,
// with every field kept and, for TSV, a tab between fields.

// How a text is written, and what a scan keeps of each record.
struct CsvDialect {
  // The character between fields: ',' or '\t'. The blanks and tabs around a
  // field are dropped, but never the delimiter itself.
  char delimiter = ',';
  // Every field of a record is kept in CsvRecord::allFields, not only the
  // first four.
  bool allFields = false;
};

// One field, as the scan found it.
struct CsvField {
  std::string_view text;  // without the blanks around it and its quotes; a
                          // doubled quote inside is still doubled
  bool quoted = false;
};

// A field's value: a quoted field's text with each doubled quote made one.
std::string fieldText(const CsvField& field);

// The index of the column called name among a header's names: the one of
// exactly that name, else the only one whose name differs from it in case
// alone; nothing when there is neither.
std::optional<std::size_t> headerColumn(const std::vector<std::string>& names,
                                        std::string_view name);

// The names of the four fields, for messages.
inline constexpr std::array<std::string_view, 4> csvFieldNames = {"ra_deg", "dec_deg", "blue_mag",
                                                                  "red_mag"};

// The first four fields of one record, without the blanks and tabs around
// them and without their quotes, and where the record begins.
struct CsvRecord {
  std::array<std::string_view, 4> fields;
  int fieldCount = 0;      // all fields of the record, up to 5 ("more than four");
                           // with CsvDialect::allFields, all of them
  std::int64_t line = 0;   // line on which the record begins, from 1
  bool blank = false;      // an empty line
  std::string_view error;  // set when the record is not well-formed CSV
  // With CsvDialect::allFields: every field of the record, in order (the
  // vector is reused from record to record).
  std::vector<CsvField> allFields;
};

// Walks the records of a CSV text. The text must outlive the scanner.
//
// A long input is scanned a piece at a time: a text that does not end the
// input (textEnds false) gives only the records whose line end it holds, and
// consumed() and line() then say where the rest begins, to be scanned again
// with what follows it.
class CsvScanner {
 public:
  explicit CsvScanner(std::string_view text, std::int64_t firstLine = 1, bool textEnds = true,
                      CsvDialect dialect = {})
      : text_(text), line_(firstLine), textEnds_(textEnds), dialect_(dialect) {}
  // Takes the next record; false at the end of the text, or before a record
  // that the text does not hold to its line end when the input goes on.
  bool next(CsvRecord& record);

  // The bytes of the text taken so far, and the line on which the next
  // record begins.
  std::size_t consumed() const { return pos_; }
  std::int64_t line() const { return line_; }

 private:
  // Takes one record; true when it ended with its line end.
  bool scan(CsvRecord& record);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
  bool textEnds_ = true;
  CsvDialect dialect_;
};

// A first line is a header, and is skipped, when its first field does not
// begin like a number (a digit, a sign or a point).
bool looksLikeHeader(const CsvRecord& record);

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

// Turns one record into a star: ra and spd rounded to the nearest 1/360000
// degree (a right ascension that rounds to 360 degrees becomes 0), the zone
// from spd with the north pole in the last zone, each magnitude rounded to
// tenths from its text (empty: missing, digit group 000; present: clamped
// into 1 to 989), and magWord = blue x 1000 + red, never negative. Counts go
// into counts. Gives the star, or the text of what is wrong, which names the
// field ("field 2 (dec_deg): '91' lies outside -90 to 90 degrees").
struct RowResult {
  std::optional<PlacedStar> star;
  std::string error;
};
RowResult convertRow(const CsvRecord& record, StarCounts& counts);

}  // namespace vesk
