#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/star_batch.h"
#include "table/star_columns.h"
#include "table/table_meta.h"
#include "tablein/target_table.h"
#include "tableout/list_columns.h"
#include "tableout/table_writer.h"

namespace vesk {

// The cell of a target's column (target, target_name, target_ra,
// target_dec) for the target at index of the list: the data row number; the
// name (missing when empty); right ascension and declination in degrees
// with 7 decimals (a right ascension that rounds to 360 is 0.0000000). A
// star's column is missing.
Cell targetCellOf(Column column, const TargetTable& targets, std::size_t index);

// The columns of a cross-match's table: chosen, with listed columns of a
// target list's own (Column::listed) before the first that is not one of
// the target's (target to target_dec), or after the last when there is
// none.
std::vector<Column> withListedColumns(const std::vector<Column>& chosen, std::size_t listed);

// The rows of a cross-match written as a table, as the cross-match hands
// them over (runCrossMatch's batches): each row's target columns and the
// list's own from the list, its star's from the batch (missing for a
// target without a star), n_matches and dist_next from the batch's
// measures (n_matches 0 for a target without a star).
// The header (with meta, for the formats that carry it) is written with
// the first row, or by finish when there is none, so that a cross-match
// that fails before its rows leaves nothing written. The rows of a format
// written as a stream of text are formatted on the cross-match's threads
// (prepare), each batch by a writer of its own, and written in order.
class CrossMatchTable : public StarSink {
 public:
  // writer writes format; the k-th Column::listed of columns is list's
  // column k.
  CrossMatchTable(const TargetTable& targets, const ListColumns& list,
                  const std::vector<Column>& columns, std::vector<MetaEntry> meta,
                  TableFormat format, TableWriter& writer);
  // Without any of the list's own columns.
  CrossMatchTable(const TargetTable& targets, const std::vector<Column>& columns,
                  std::vector<MetaEntry> meta, TableFormat format, TableWriter& writer);

  void prepare(StarBatch& batch) override;
  bool take(StarBatch& batch) override;
  // Ends the table, once, after the last row.
  void finish();

  // The targets whose names hold bytes that are not UTF-8, or NUL bytes:
  // each such byte is written as U+FFFD (cleanText).
  std::int64_t namesCleaned() const { return namesCleaned_; }

 private:
  void begin();
  // Hands the batch's rows, cell by cell, to writer.
  void writeCells(const StarBatch& batch, TableWriter& writer) const;
  // A CSV or TSV table's rows of batch, as its writer writes them, onto out:
  // the cells of each target made once for all of its rows, the star's
  // written in place.
  void writeDelimitedRows(const StarBatch& batch, char delimiter, std::string& out) const;

  const TargetTable& targets_;
  const ListColumns& list_;
  const std::vector<Column>& columns_;
  // For each column: its column of list, when it is one of them.
  std::vector<std::size_t> listed_;
  TableDescription description_;
  TableFormat format_;
  TableWriter& writer_;
  bool begun_ = false;
  std::int64_t namesCleaned_ = 0;
};

}  // namespace vesk
