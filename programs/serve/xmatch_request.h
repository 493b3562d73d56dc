#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/cross_match_request.h"
#include "serve/cone_request.h"
#include "serve/response_format.h"
#include "table/star_columns.h"
#include "tablein/target_table.h"

// A cross-match as a client asks for it (POST /xmatch): the parameters read
// and checked, or the one thing wrong with them.

namespace vesk {

struct XmatchRequest {
  // How the target list is read: its format, the names of its columns and
  // every target's radius.
  TargetSource source;
  int verb = 2;  // the star's columns, as VERB gives them for a cone
  ResponseFormat format;
  std::optional<double> magLimit;
  MagnitudeBand band = MagnitudeBand::combined;
  MatchMode match = MatchMode::all;
  bool unmatched = false;
};

// Reads a cross-match from parameters (names in any case, unknown ones
// passed over):
// - RADIUS: every target's radius, decimal degrees as SR or an angle with
//   its unit (5s, 30m, 0.5d); above 0, at most the service's largest;
//   needed;
// - RA_COLUMN, DEC_COLUMN, NAME_COLUMN: the target list's header names
//   (the position's found by UCD or usual name by default, no names);
// - TARGETS_FORMAT: csv, tsv, fits, votable or ecsv (default: from
//   contentType, the type of the list's bytes: text/csv,
//   text/tab-separated-values, application/fits, application/x-votable+xml
//   or text/xml, text/x-ecsv; else as the reader finds it from the content,
//   else CSV);
// - MATCH: all, nearest or symmetric, as vesk-find's --match (default all);
//   NEAREST=yes is MATCH=nearest (with another MATCH, a problem);
// - NEAREST, UNMATCHED: yes or no; VERB, RESPONSEFORMAT, MAG_LIMIT and BAND
//   as for a cone.
XmatchRequest readXmatchRequest(const RequestParameters& parameters, const ConeLimits& limits,
                                const std::string& contentType, RequestProblem& problem);

// The table's columns: the target's (its row, its name when the list has
// names, its position), then the star's that VERB gives.
std::vector<Column> xmatchColumns(const XmatchRequest& request);

}  // namespace vesk
