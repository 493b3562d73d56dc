#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/cross_match_request.h"
#include "search/search_query.h"
#include "search/star_order.h"
#include "table/table_meta.h"

namespace vesk {

// What a table's meta says of the query that made it.
struct QueryFacts {
  std::string program;  // the front end that wrote the table: "vesk-find"
  SearchShape shape = SearchShape::cone;
  double raDeg = 0;  // a cone's or a box's centre, degrees
  double decDeg = 0;
  double sizeDeg = 0;  // the cone's radius or the box's half-size, degrees
  std::optional<double> magLimit;
  MagnitudeBand band = MagnitudeBand::combined;
  SortKey sort = SortKey::distance;  // not said of a cross-match
  std::optional<std::int64_t> maxRows;
  // With maxRows: the rows found before maxRows cut them, when known.
  std::optional<std::int64_t> rowsFound;
  std::string catalogueDir;  // the directory of vesk.cfg; empty: the working directory
  // The catalogue named by its content (catalogueDigest): the SHA-256
  // digest and the name of the file digested ("SHA256SUMS", or "vesk.cfg"
  // for a catalogue without one); empty: not said.
  std::string catalogueSha256;
  std::string catalogueSha256Of;
  // A cross-match: where its targets come from as the table says it (a
  // path is resolved as the catalogue's), the names of the columns read,
  // the radius given for every target (or an empty radius cell), and which
  // rows are written.
  std::string targets;
  bool targetsArePath = true;
  std::string raColumn;
  std::string decColumn;
  std::string nameColumn;    // empty: none
  std::string radiusColumn;  // empty: none
  std::optional<double> radiusDeg;
  MatchMode match = MatchMode::all;
  bool unmatched = false;
  bool unmatchedOnly = false;
};

// The entries that describe a search, in this order (name, FITS keyword):
// program (PROGRAM), version (VERSION) "1.3"; shape (SHAPE) "cone" or
// "box"; frame (RADESYS) "ICRS" and equinox (EQUINOX) 2000.0, of every
// position of the table; centre_ra (RA_CENT) and centre_dec (DEC_CENT) in
// degrees; radius (RADIUS) of a cone or half_size (HALFSIZE) of a box,
// degrees; mag_limit (MAGLIMIT), only when there is one; band (BAND); sort
// (SORT): the key, or "catalogue" for the order found; max_rows (MAXROWS),
// only when given, and with it, when rowsFound is known, rows_found
// (NFOUND) and max_cut (MAXCUT), "yes" when rowsFound is above maxRows,
// else "no"; catalogue (CATALOG): the catalogue directory as an absolute
// path with every link resolved (as given when that cannot be done); when
// the digest is known, catalogue_sha256 (CATSHA) and catalogue_sha256_of
// (CATSHAOF), the file digested.
// A cross-match has in place of the centre and size: shape "crossmatch";
// targets (TARGETS), the target list's path resolved as the catalogue's
// ("standard input" for "-"), or the text given when it is not a path;
// ra_column (RA_COL) and dec_column (DEC_COL); name_column (NAME_COL) and
// radius_column (RAD_COL) when given; radius (RADIUS) when one is given;
// match (MATCH), the mode's word (all, nearest or symmetric); nearest
// (NEAREST), "yes" for MatchMode::nearest, else "no"; unmatched (UNMATCH),
// "yes", "no", or "only" with unmatchedOnly; its sort is "target". The frame and equinox follow its
// shape too.
std::vector<MetaEntry> queryMeta(const QueryFacts& facts);

}  // namespace vesk
