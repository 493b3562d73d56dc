#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/catalogue_format.h"

namespace vesk {

// Stars come from CSV text: one record per line, fields separated by a
// delimiter (a comma unless asked otherwise), a field in double quotes may
// hold the delimiter, line ends and doubled quotes. Lines that begin with '#'
// are comments, and a byte-order mark at the start of the text is passed
// over. Which fields a star's four values come from is the reader's to say
// (StarColumns): the first four by default. Other tables (vesk-find's target
// lists) are read with the same scanner, the same comments, header line and
// column names.

// How a text is written, and what a scan keeps of each record.
struct CsvDialect {
  // The character between fields: ',', ';' or '\t', or ' ' for a run of
  // blanks and tabs (then a line's leading and trailing blanks separate
  // nothing, and a field is empty only when quoted: ""). The blanks and tabs
  // around a field are dropped, but never the delimiter itself.
  char delimiter = ',';
  // Every field of a record is kept in CsvRecord::allFields, not only the
  // first four.
  bool allFields = false;
  // A line whose first character other than a blank or tab is this one is a
  // comment: the scan passes over it, and counts it as a line. '\0': none.
  char comment = '#';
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

// A field's text as a message shows it: in apostrophes, a long one shortened
// to its first 40 characters and "...".
std::string shownText(std::string_view text);

// Walks the records of a CSV text, passing over comment lines. The text must
// outlive the scanner. A text that begins on line 1 begins the input: a UTF-8
// byte-order mark there is passed over.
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
  // Passes over a byte-order mark at the start of the input and the comment
  // lines from here; false when the text stops inside one and the input
  // goes on.
  bool skipNonRecords();
  // Whether c ends an unquoted field.
  bool endsField(char c) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
  bool textEnds_ = true;
  CsvDialect dialect_;
};

// A field that holds no value: empty, or "nan" in any case.
bool isMissingValue(std::string_view text);

// The names of a header line, from a record scanned with allFields.
std::vector<std::string> headerNames(const CsvRecord& record);

// Whether the first record of a table (scanned with allFields) is its
// header line: one of the fields at columns (indices from 0) is neither a
// number (parseDecimal) nor a missing value. Gives the index of the first
// such field, nothing when there is none (a field past the record's end
// counts as missing).
std::optional<std::size_t> headerEvidence(const CsvRecord& record,
                                          const std::vector<std::size_t>& columns);

// A column of a table as someone names it: by its number from 1, or by the
// name that the header line gives it.
struct CsvColumn {
  std::size_t number = 0;  // from 1; 0 when named
  std::string name;
  bool operator==(const CsvColumn&) const = default;
};

// Digits alone ("3") are a number, anything else a name; nothing for an
// empty text or the number 0.
std::optional<CsvColumn> columnOf(std::string_view text);

// The index (from 0) of column in a table whose header line has names
// (none when it has no header line): its number less one, or the index that
// headerColumn gives; nothing for a name that it does not find.
std::optional<std::size_t> columnIndex(const CsvColumn& column,
                                       const std::vector<std::string>& names);

// How column is shown in messages: "3", or its name in apostrophes.
std::string columnText(const CsvColumn& column);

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
};

// The columns at the given indices (ra, dec, blue, red; from 0), labelled
// with the header's names (none: the values' names).
StarColumns starColumns(const std::array<std::size_t, 4>& index,
                        const std::vector<std::string>& names);

// Turns one record, scanned with allFields, into a star: ra and spd rounded
// to the nearest 1/360000 degree (a right ascension that rounds to 360
// degrees becomes 0), the zone from spd with the north pole in the last
// zone, each magnitude rounded to tenths from its text (a missing value:
// digit group 000; present: clamped into 1 to 989), and magWord = blue x 1000
// + red, never negative. A missing position is a bad row. Counts go into
// counts. Gives the star, or the text of what is wrong, which names the field
// ("field 2 (dec_deg): '91' lies outside -90 to 90 degrees"); and, for a star
// with a magnitude clamped, what was clamped ("field 3 (blue_mag): '-1.46'
// held at 0.1").
struct RowResult {
  std::optional<PlacedStar> star;
  std::string error;
  std::string clamped;
};
RowResult convertRow(const CsvRecord& record, const StarColumns& columns, StarCounts& counts);

}  // namespace vesk
