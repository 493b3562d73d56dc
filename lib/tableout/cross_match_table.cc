/*
 * Turns the batches of a cross-match into table rows that join the target's cells, the target
 * list's own columns and the star's. A batch goes through prepare and then take. For a format
 * whose rows stand alone, prepare leaves finished text in batch.prepared and take only passes it
 * on; for the others prepare does nothing and take sends cells to the shared writer. The header
 * goes out once, with the first take or with finish. Those two write through the shared writer, so
 * they must be called in table order.
 */
#include "tableout/cross_match_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "tableout/table_text.h"
#include "tableout/table_writers.h"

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

// At namespace scope because the table keeps a reference to its list, and the shorter constructor
// passes this one.
const ListColumns noListColumns;

// A distance in arcseconds as dist's cell is written; NaN is missing.
Cell distanceCell(double distArcsec) {
  if (std::isnan(distArcsec)) return Cell{true, {}, 0};
  // Only the distance matters here; going through cellOf gives dist_next the same form as dist.
  const FoundStar at{{}, 0, 0, distArcsec, 0};
  return cellOf(Column::dist, at);
}

}  // namespace

// With target, targetRa, dist chosen and listed 2, the result is target, targetRa, listed, listed,
// dist. The block goes in once, so a target column that follows a star's column stays behind it.
std::vector<Column> withListedColumns(const std::vector<Column>& chosen, std::size_t listed) {
  std::vector<Column> columns;
  bool placed = false;
  for (const Column column : chosen) {
    if (!placed && !isTargetColumn(column)) {
      columns.insert(columns.end(), listed, Column::listed);
      placed = true;
    }
    columns.push_back(column);
  }
  if (!placed) columns.insert(columns.end(), listed, Column::listed);
  return columns;
}

Cell targetCellOf(Column column, const TargetTable& targets, std::size_t index) {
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

// targets, list, columns and writer are kept by reference and must outlive the table. The loop
// over columns fills listed_, infos and widths together, one entry per column, so that one index
// serves all three.
CrossMatchTable::CrossMatchTable(const TargetTable& targets, const ListColumns& list,
                                 const std::vector<Column>& columns, std::vector<MetaEntry> meta,
                                 TableFormat format, TableWriter& writer)
    : targets_(targets),
      list_(list),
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
    // Measured after cleaning and escaping, since either can change a name's length.
    widestName = std::max(widestName, characterCount(backslashEscaped(cleanText(name))));
  }
  std::size_t listed = 0;
  for (const Column column : columns) {
    // Pushed for the other columns too, where it is not used, to keep the index in step: target,
    // listed, listed, dist gives 0, 0, 1, 2.
    listed_.push_back(listed);
    if (column == Column::listed) {
      description_.infos.push_back(list.info(listed));
      // Only the text table needs it, and it takes a look at every cell.
      description_.widths.push_back(format == TableFormat::text ? list.widest(listed) : 0);
      ++listed;
      continue;
    }
    description_.infos.push_back(columnInfo(column));
    description_.widths.push_back(column == Column::targetName ? widestName : 0);
  }
}

CrossMatchTable::CrossMatchTable(const TargetTable& targets, const std::vector<Column>& columns,
                                 std::vector<MetaEntry> meta, TableFormat format,
                                 TableWriter& writer)
    : CrossMatchTable(targets, noListColumns, columns, std::move(meta), format, writer) {}

// take and finish both call this; whichever comes first writes the header, and later calls return
// at once.
void CrossMatchTable::begin() {
  if (begun_) return;
  begun_ = true;
  writer_.begin(description_);
}

void CrossMatchTable::writeCells(const StarBatch& batch, TableWriter& writer) const {
  std::vector<Cell> cells(columns_.size());
  // The cells of the target in hand, worked out once for all of its rows.
  std::vector<Cell> targetCells(columns_.size());
  // Meant as no target's index, so that the first row fills targetCells. After that they are made
  // again only when the target changes: rows of targets 4, 4, 4, 7 need it twice.
  std::uint64_t cellsOf = ~std::uint64_t{0};
  for (std::size_t row = 0; row < batch.size(); ++row) {
    const std::uint64_t target = batch.targets[row];
    if (target != cellsOf) {
      cellsOf = target;
      const auto index = static_cast<std::size_t>(target);
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (isTargetColumn(columns_[i])) {
          targetCells[i] = targetCellOf(columns_[i], targets_, index);
        } else if (columns_[i] == Column::listed) {
          targetCells[i] = list_.cell(listed_[i], index);
        }
      }
    }
    const std::int64_t id = batch.ids[row];
    const StarCellSource star = cellSourceOf(batch, row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column column = columns_[i];
      if (isTargetColumn(column) || column == Column::listed) {
        cells[i] = targetCells[i];
      } else if (column == Column::nMatches) {
        const std::int64_t count = batch.nMatches[row];
        cells[i] = Cell{false, std::to_string(count), static_cast<double>(count)};
      } else if (column == Column::distNext) {
        cells[i] = distanceCell(batch.distNextArcsec[row]);
      } else {
        // An id of 0 marks a row without a star: its star columns are missing, while n_matches and
        // dist_next above still come from the batch.
        cells[i] = id != 0 ? cellOf(column, star) : Cell{true, {}, 0};
      }
    }
    writer.row(cells);
  }
}

void CrossMatchTable::writeDelimitedRows(const StarBatch& batch, char delimiter,
                                         std::string& out) const {
  // A cell's text as the delimited writer writes it.
  const auto delimitedText = [delimiter](const Cell& cell) {
    // This has to give what DelimitedTable::row gives, the empty text of a missing cell included,
    // so a change in one needs the same change in the other.
    if (cell.missing) return std::string();
    const std::string clean = cleanText(cell.text);
    if (delimiter != ',') return backslashEscaped(clean);
    std::string quoted;
    appendCsvField(quoted, clean);
    return quoted;
  };
  std::vector<std::string> targetTexts(columns_.size());
  std::uint64_t textsOf = ~std::uint64_t{0};
  char text[longestStarCell + 1];
  for (std::size_t row = 0; row < batch.size(); ++row) {
    const std::uint64_t target = batch.targets[row];
    if (target != textsOf) {
      textsOf = target;
      const auto index = static_cast<std::size_t>(target);
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (isTargetColumn(columns_[i])) {
          targetTexts[i] = delimitedText(targetCellOf(columns_[i], targets_, index));
        } else if (columns_[i] == Column::listed) {
          targetTexts[i] = delimitedText(list_.cell(listed_[i], index));
        }
      }
    }
    const bool star = batch.ids[row] != 0;
    const StarCellSource source = cellSourceOf(batch, row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) out += delimiter;
      const Column column = columns_[i];
      // Stays null for a missing value and for texts appended from targetTexts. The delimiter is
      // out by then, so a row keeps its number of fields either way.
      const char* end = nullptr;
      if (isTargetColumn(column) || column == Column::listed) {
        out += targetTexts[i];
      } else if (column == Column::nMatches) {
        end = std::to_chars(text, text + sizeof text, batch.nMatches[row]).ptr;
      } else if (column == Column::distNext) {
        if (!std::isnan(batch.distNextArcsec[row])) {
          StarCellSource next{};
          next.distArcsec = batch.distNextArcsec[row];
          end = writeStarCell(Column::dist, next, text);
        }
      } else if (star) {
        end = writeStarCell(column, source, text);
      }
      if (end != nullptr) out.append(text, static_cast<std::size_t>(end - text));
    }
    out += '\n';
  }
}

void CrossMatchTable::prepare(StarBatch& batch) {
  // A format whose rows follow from those before them (a FITS file, a
  // BINARY2 stream) writes them itself, in take.
  if (!writer_.rowsStandAlone()) return;
  if (format_ == TableFormat::csv || format_ == TableFormat::tsv) {
    batch.prepared.clear();
    writeDelimitedRows(batch, format_ == TableFormat::csv ? ',' : '\t', batch.prepared);
    return;
  }
  // A row of a text format is written alike whatever came before it: a
  // writer of this batch's own, begun as the table is (its header dropped),
  // writes its rows.
  TextOf rows(batch.prepared);
  const std::unique_ptr<TableWriter> own = makeTableWriter(format_, rows);
  own->begin(description_);
  // Has to come after begin, which writes the header into this same string, and before the rows.
  // end is not called on this writer, so only rows are left for take.
  batch.prepared.clear();
  writeCells(batch, *own);
}

bool CrossMatchTable::take(StarBatch& batch) {
  begin();
  if (!writer_.rowsStandAlone()) {
    writeCells(batch, writer_);
  } else {
    // Relies on prepare having run on this batch; the text does not tell its row count, so that
    // goes with it.
    writer_.writeRows(batch.prepared, batch.size());
  }
  return true;
}

// For a cross-match without rows, begin writes the header here. Unlike begin, this keeps no flag,
// so it must be called just once.
void CrossMatchTable::finish() {
  begin();
  writer_.end();
}

}  // namespace vesk
