#pragma once

#include <memory>

#include "csv/csv_scan.h"
#include "tablein/input_bytes.h"
#include "tablein/table_reader.h"

// CSV and TSV tables, as archives and catalogue services export them: the
// delimiter by the source, the extension (.tsv, .tab) or the first line
// (tabs, else commas, else semicolons, else runs of blanks, whichever it
// holds most of); a header line as the source's rule says; after it, a
// line of dashes (with a units line before it), as catalogue services write
// TSV, passed over and noted, the units taken as the columns'; the UCDs and
// descriptions of "#Column NAME (FORMAT) DESCRIPTION [ucd=UCD]" comments
// before the header line; missing values (empty, nan, null, NULL, --, and
// the source's own) as null cells. One record holds at most the source's
// limit of bytes, and a quoted field that runs to the end of the input is a
// failure of the table, not of one row.

namespace vesk {

// Reads what comes before the rows of a delimited table from input; the
// reader then gives its rows.
OpenedTable openDelimitedTable(const TableSource& source, std::unique_ptr<InputBytes> input,
                               bool tabs);

// Appends a record of the CSV scanner (scanned with allFields) to batch as
// the reader does: a row at its line, each field a cell, a missing value
// (isMissingValue, or one of nullTexts) unquoted a null one.
void appendRecord(TableBatch& batch, const CsvRecord& record,
                  const std::vector<std::string>& nullTexts = {});

// The delimiter a first line shows: tabs, else commas, else semicolons
// (whichever of the three it holds most of, outside quotes), else ' ' when
// blanks separate two fields, else ','.
char delimiterOfLine(std::string_view line);

// Whether a cell's text holds a value a table may hold without a header
// line: a number, a position ("12:30:00", "-05 23 28") or a missing value.
bool looksLikeData(std::string_view text);

}  // namespace vesk
