#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/response_format.h"
#include "table/query_words.h"
#include "table/star_columns.h"

// A cone search as a client asks for it: the parameters of the request read
// and checked, or the one thing wrong with them.

namespace vesk {

// A request's parameters as they came, names and values decoded, in order.
using RequestParameters = std::vector<std::pair<std::string, std::string>>;

// What the service takes.
struct ConeLimits {
  std::int64_t maxRows = 100000;  // MAXREC's most, and its default
  double maxRadiusDeg = 10;
};

struct ConeRequest {
  double raDeg = 0;  // 0 <= ra < 360
  double decDeg = 0;
  double srDeg = 0;  // 0 <= sr <= the service's largest
  int verb = 2;
  std::int64_t maxRec = 0;  // the most rows to give, at most ConeLimits::maxRows
  ResponseFormat format;
  std::optional<double> magLimit;
  MagnitudeBand band = MagnitudeBand::combined;
  SortKey sort = SortKey::catalogue;  // catalogue: as found, streamed
  // The parameters the service read, as given (names in capitals), for the
  // answer to echo.
  RequestParameters echoed;

  // SR=0 or MAXREC=0: the table's columns without a search.
  bool metadataOnly() const { return srDeg == 0 || maxRec == 0; }
};

// What is wrong with a request: "RA is missing", "DEC: '91' is out of range
// (-90 to 90 degrees)"; empty when nothing is.
struct RequestProblem {
  std::string words;
  bool none() const { return words.empty(); }
};

// Reads a cone search from parameters, whose names are taken in any case
// and of which the unknown ones are passed over:
// - RA, DEC, SR: decimal degrees (a leading '+' and an exponent taken),
//   0 <= RA <= 360 (360 is 0), -90 <= DEC <= 90, 0 <= SR <= the largest
//   radius; all three needed;
// - VERB 1 (id and position), 2 (default: and the magnitudes and the
//   distance), 3 (every column);
// - MAXREC: a whole number from 0, at most the service's most rows (a larger
//   one is that most);
// - RESPONSEFORMAT: a word or a media type of responseFormats;
// - MAG_LIMIT (a magnitude), BAND and SORT (vesk-find's words; SORT=none is
//   the catalogue's order).
// A parameter given twice is a problem.
ConeRequest readConeRequest(const RequestParameters& parameters, const ConeLimits& limits,
                            RequestProblem& problem);

// The columns that VERB gives, in order: 1: id, ra, dec; 2: id, ra, dec,
// mag_red, mag_blue, mag_combined, dist; 3: every column.
std::vector<Column> verbColumns(int verb);

// A decimal number as the service reads its parameters: all of text, an
// optional sign, digits with at most one point, an optional exponent;
// finite. False for anything else.
bool readDecimal(std::string_view text, double& value);

// Whether two parameter names are the same in any case (ASCII).
bool sameName(std::string_view a, std::string_view b);

}  // namespace vesk
