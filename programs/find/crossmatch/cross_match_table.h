#pragma once

#include <string>
#include <vector>

#include "find/crossmatch/match_spool.h"
#include "find/crossmatch/target_list.h"
#include "find/tables/table_writer.h"
#include "table/star_columns.h"
#include "table/table_meta.h"

namespace vesk {

// The cell of a target's column (target, target_name, target_ra,
// target_dec) for the target at index of the list: the data row number; the
// name (missing when empty); right ascension and declination in degrees
// with 7 decimals. A star's column is missing.
Cell targetCellOf(Column column, const TargetList& targets, std::size_t index);

// Which rows of a cross-match are written.
struct CrossMatchRows {
  bool nearest = false;    // only the nearest star of each target
  bool unmatched = false;  // also a row for a target without a star, its star columns missing
};

// Writes the table of a cross-match, header (with meta, for the formats
// that carry it) and all: for each target in the list's order, its matches
// as spool gives them back (by distance, then id). Gives an empty text, or
// what went wrong with the spool's temporary file.
std::string writeCrossMatch(const TargetList& targets, MatchSpool& spool,
                            const std::vector<Column>& columns, std::vector<MetaEntry> meta,
                            const CrossMatchRows& rows, TableWriter& writer);

}  // namespace vesk
