#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Tables come as CSV text: one record per line, fields separated by a
// delimiter (a comma unless asked otherwise), a field in double quotes may
// hold the delimiter, line ends and doubled quotes. Lines that begin with '#'
// are comments, and a byte-order mark at the start of the text is passed
// over. A scan keeps the first four fields of a record, or all of them; what
// they mean is the caller's to say (vesk-mkcat's stars, vesk-find's target
// lists), with the same comments, header line and column names.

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
  // Comment lines come out as records of their own (CsvRecord::comment),
  // the whole line in fields[0], rather than being passed over.
  bool keepComments = false;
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

// The first four fields of one record, without the blanks and tabs around
// them and without their quotes, and where the record begins.
struct CsvRecord {
  std::array<std::string_view, 4> fields;
  int fieldCount = 0;      // all fields of the record, up to 5 ("more than four");
                           // with CsvDialect::allFields, all of them
  std::int64_t line = 0;   // line on which the record begins, from 1
  bool blank = false;      // an empty line
  std::string_view error;  // set when the record is not well-formed CSV
  // The error is a quoted field that runs to the end of the input.
  bool unclosedQuote = false;
  // With CsvDialect::keepComments: a comment line, the whole of it (without
  // its line end) in fields[0].
  bool comment = false;
  // With CsvDialect::allFields: every field of the record, in order (the
  // vector is reused from record to record).
  std::vector<CsvField> allFields;
};

// The text of the field at index of a record scanned with allFields,
// nothing past the record's end; a quoted field with a doubled quote is
// undoubled into scratch.
std::optional<std::string_view> fieldAt(const CsvRecord& record, std::size_t index,
                                        std::string& scratch);

// A field's text as a message shows it: in apostrophes, a long one shortened
// to its first 40 bytes (never inside a UTF-8 character) and "...", each
// control character shown as an escape (\t, \n, \r, \x1B), so that a
// message stays one line that does nothing to a terminal.
std::string shownText(std::string_view text);

// The same without the apostrophes and without shortening: a text as a
// message may echo it whole.
std::string escapedText(std::string_view text);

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
  // After next() gave false before the end of the input: whether the record
  // that the text does not hold to its end is inside a quoted field.
  bool inQuotedField() const { return inQuote_; }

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
  bool inQuote_ = false;
  CsvDialect dialect_;
};

// A field that holds no value: empty, "nan" in any case, "null", "NULL" or
// "--", as archives and astropy write a missing value.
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

}  // namespace vesk
