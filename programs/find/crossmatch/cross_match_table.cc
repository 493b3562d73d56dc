#include "find/crossmatch/cross_match_table.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "find/tables/table_text.h"
#include "find/tables/table_writers.h"

namespace vesk {

namespace {

Cell degreesCell(double degrees) {
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 7);
  std::string_view written(text, static_cast<std::size_t>(end.ptr - text));
  // A declination just below 0 rounds to zero, which has no sign; a right
  // ascension just below 360 is 0, as vesk-find reads it back.
  if (written == "-0.0000000") written.remove_prefix(1);
  if (written == "360.0000000") return Cell{false, "0.0000000", 0};
  return Cell{false, std::string(written), degrees};
}

}  // namespace

Cell targetCellOf(Column column, const TargetList& targets, std::size_t index) {
  const Target& target = targets[index];
  switch (column) {
    case Column::target:
      return Cell{false, std::to_string(target.row), static_cast<double>(target.row)};
    case Column::targetName: {
      const std::string_view name = targets.name(index);
      if (name.empty()) return Cell{true, {}, 0};
      return Cell{false, cleanText(name), 0};
    }
    case Column::targetRa:
      return degreesCell(target.raDeg);
    case Column::targetDec:
      return degreesCell(target.decDeg);
    default:
      return Cell{true, {}, 0};
  }
}

namespace {

// A batch's rows as a writer writes them, kept.
class TextOf : public TextSink {
 public:
  explicit TextOf(std::string& text) : text_(text) {}
  void write(std::string_view text) override { text_ += text; }

 private:
  std::string& text_;
};

}  // namespace

CrossMatchTable::CrossMatchTable(const TargetList& targets, const std::vector<Column>& columns,
                                 std::vector<MetaEntry> meta, TableFormat format,
                                 TableWriter& writer)
    : targets_(targets),
      columns_(columns),
      description_{columns, std::move(meta)},
      format_(format),
      writer_(writer) {
  // The names as every format takes them, counted where that changed them,
  // and the widest as the text table shows it.
  std::size_t widestName = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string_view name = targets.name(i);
    if (name.empty()) continue;
    if (!isCleanText(name)) ++namesCleaned_;
    widestName = std::max(widestName, characterCount(backslashEscaped(cleanText(name))));
  }
  for (const Column column : columns) {
    description_.widths.push_back(column == Column::targetName ? widestName : 0);
  }
}

void CrossMatchTable::begin() {
  if (begun_) return;
  begun_ = true;
  writer_.begin(description_);
}

void CrossMatchTable::writeCells(const StarBatch& batch, TableWriter& writer) const {
  std::vector<Cell> cells(columns_.size());
  // The cells of the target in hand, worked out once for all of its rows.
  std::vector<Cell> targetCells(columns_.size());
  std::uint64_t cellsOf = ~std::uint64_t{0};
  for (std::size_t row = 0; row < batch.size(); ++row) {
    const std::uint64_t target = batch.targets[row];
    if (target != cellsOf) {
      cellsOf = target;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (isTargetColumn(columns_[i])) {
          targetCells[i] = targetCellOf(columns_[i], targets_, static_cast<std::size_t>(target));
        }
      }
    }
    const std::int64_t id = batch.ids[row];
    const StarCellSource star = cellSourceOf(batch, row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (isTargetColumn(columns_[i])) {
        cells[i] = targetCells[i];
      } else {
        cells[i] = id != 0 ? cellOf(columns_[i], star) : Cell{true, {}, 0};
      }
    }
    writer.row(cells);
  }
}

void CrossMatchTable::prepare(StarBatch& batch) {
  // A format whose rows follow from those before them (a FITS file, a
  // BINARY2 stream) writes them itself, in take.
  if (!writer_.rowsStandAlone()) return;
  // A row of a text format is written alike whatever came before it: a
  // writer of this batch's own, begun as the table is (its header dropped),
  // writes its rows.
  TextOf rows(batch.prepared);
  const std::unique_ptr<TableWriter> own = makeTableWriter(format_, rows);
  own->begin(description_);
  batch.prepared.clear();
  writeCells(batch, *own);
}

bool CrossMatchTable::take(StarBatch& batch) {
  begin();
  if (!writer_.rowsStandAlone()) {
    writeCells(batch, writer_);
  } else {
    writer_.writeRows(batch.prepared, batch.size());
  }
  return true;
}

void CrossMatchTable::finish() {
  begin();
  writer_.end();
}

}  // namespace vesk
