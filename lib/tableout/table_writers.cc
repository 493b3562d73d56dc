/*
 * Maps a table format to a new writer that the caller owns, bound to the given sink; encoding
 * matters only for a VOTable.
 */
#include "tableout/table_writers.h"

#include "tableout/delimited_table.h"
#include "tableout/ecsv_table.h"
#include "tableout/fits_table.h"
#include "tableout/text_table.h"
#include "tableout/votable_table.h"

namespace vesk {

std::unique_ptr<TableWriter> makeTableWriter(TableFormat format, TextSink& sink,
                                             VotableEncoding encoding) {
  switch (format) {
    case TableFormat::csv:
      return std::make_unique<DelimitedTable>(sink, ',');
    case TableFormat::tsv:
      return std::make_unique<DelimitedTable>(sink, '\t');
    case TableFormat::ecsv:
      return std::make_unique<EcsvTable>(sink);
    case TableFormat::votable:
      return std::make_unique<VotableTable>(sink, encoding);
    case TableFormat::fits:
      return makeFitsTable(sink);
    // Text leaves the switch for the return below it, which also gives the function a result on
    // every path.
    case TableFormat::text:
      break;
  }
  return std::make_unique<TextTable>(sink);
}

}  // namespace vesk
