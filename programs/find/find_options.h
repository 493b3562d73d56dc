#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_drawing.h"
#include "find/search/star_order.h"
#include "search/cross_match_request.h"
#include "search/search_query.h"
#include "table/star_columns.h"
#include "tablein/target_table.h"
#include "tableout/table_writer.h"

namespace vesk {

// What vesk-find is asked to do: the search (centre, shape, size, limit),
// then the rest.
struct FindOptions : SearchQuery {
  SortKey sort = SortKey::distance;  // a box: catalogue order unless --sort
  std::optional<std::int64_t> maxRows;
  TableFormat format = TableFormat::text;
  std::string output = "-";  // "-": standard output
  bool gzip = false;         // an --output name ending in .gz: the table gzip-compressed
  VotableEncoding votableEncoding = VotableEncoding::tabledata;
  std::string catalogueDir;     // the directory of vesk.cfg; empty: the working directory
  std::vector<Column> columns;  // every column unless --columns
  // The finding chart: its file (empty: none), how it is drawn, and whether
  // the table is written too (not for --chart without --output or
  // --format).
  std::string chart;
  ChartSettings chartSettings;
  bool writeTable = true;
  // The position and size as written, for a description of the query.
  std::string raText;
  std::string decText;
  std::string sizeText;  // empty for a cross-match with a radius column alone
  // A cross-match: the target list (its radiusDeg is --radius, when given),
  // which rows are written, and the threads that read the catalogue (0: one
  // per processor core).
  std::optional<TargetSource> targets;
  MatchMode match = MatchMode::all;
  bool unmatched = false;
  bool unmatchedOnly = false;
  int threads = 0;
  // --target-columns: the list's own columns written, by their names in
  // the list, in that order (empty: none); nothing: every one.
  std::optional<std::vector<std::string>> targetColumns;
};

// The program's name, as every message of its own begins.
inline constexpr std::string_view findName = "vesk-find";

// What the chart of the query shows.
ChartQuery chartQueryOf(const FindOptions& options);

// The text of --help.
extern const std::string findHelp;
// "vesk-find 1.3".
std::string findVersion();

// Reads the command line (without the program name). catalogueVariable is
// the value of VESK_CATALOGUE, nullptr when it is not set; it names the
// catalogue directory when --catalogue does not. Ends the run with status 0
// and the help text or the version on standard output for --help or
// --version. For anything it cannot take it ends the run with status 2 and,
// on the error stream, one line "vesk-find: " and what is wrong, naming the
// option, the value and what was expected, then "Try 'vesk-find --help'.".
// A negative declination is a plain argument ("-5:23"); "--" ends the
// options. A --chart name must end in .svg, .png or .pdf.
FindOptions parseFindArguments(const std::vector<std::string>& arguments,
                               const char* catalogueVariable);

}  // namespace vesk
