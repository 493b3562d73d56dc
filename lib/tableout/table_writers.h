#pragma once

#include <memory>

#include "tableout/table_writer.h"

namespace vesk {

// - text: a header line of the column names, then one line per row, every
//   column right-aligned to the wider of its name and its widest value, two
//   blanks between columns, a missing value as "-".
// - csv, tsv: a header line of the names, then one line per row, values
//   separated by a comma or a tab, a missing value empty; a CSV value that
//   holds a comma, a quote or a line end is quoted.
// - ecsv, votable, fits: every column with its unit, description and UCD,
//   and the table's meta entries; see EcsvTable, VotableTable and FitsTable.
// Lines end with a line feed.
// A VOTable's rows are in encoding.
std::unique_ptr<TableWriter> makeTableWriter(TableFormat format, TextSink& sink,
                                             VotableEncoding encoding = VotableEncoding::tabledata);

}  // namespace vesk
