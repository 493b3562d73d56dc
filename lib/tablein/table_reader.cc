/*
 * Stores the rows that readers fill in and callers walk. A batch keeps its cells in one flat
 * array, which starts_ cuts into rows; a reader clears it, then calls beginRow and addCell for
 * each row in turn, and append joins whole batches by shifting their starts. Cells and problems
 * are views, so the bytes behind them must outlast the rows; keep provides such bytes until clear.
 */
#include "tablein/table_reader.h"

#include <algorithm>
#include <cstring>

#include "csv/csv_scan.h"

namespace vesk {

std::string_view cellText(const TableCell& cell, std::string& scratch) {
  // The result points either at the cell's own bytes or into scratch, so scratch must stay
  // unchanged while it is in use.
  if (!cell.quoted || cell.text.find('"') == std::string_view::npos) return cell.text;
  scratch = fieldText(CsvField{cell.text, true});
  return scratch;
}

void TableBatch::clear() {
  at_.clear();
  problems_.clear();
  // The leading 0 gives starts_ one entry more than there are rows, so row r always ends at
  // starts_[r + 1].
  starts_.assign(1, 0);
  cellsUsed_ = 0;
  chunks_.clear();
  chunkUsed_ = 0;
  chunkSize_ = 0;
}

void TableBatch::beginRow(std::int64_t at, std::string_view problem) {
  at_.push_back(at);
  problems_.push_back(problem);
  starts_.push_back(cellsUsed_);
}

void TableBatch::append(const TableBatch& other) {
  // Row by row as beginRow and addCell would make them, all at once.
  const std::size_t base = cellsUsed_;
  at_.insert(at_.end(), other.at_.begin(), other.at_.end());
  problems_.insert(problems_.end(), other.problems_.begin(), other.problems_.end());
  cellsUsed_ += other.cellsUsed_;
  if (cells_.size() < cellsUsed_) cells_.resize(cellsUsed_);
  std::copy(other.cells_.begin(),
            other.cells_.begin() + static_cast<std::ptrdiff_t>(other.cellsUsed_),
            cells_.begin() + static_cast<std::ptrdiff_t>(base));
  starts_.reserve(starts_.size() + other.size());
  // Entry 0 is skipped, as the last entry here already marks that place: {0, 3} and {0, 2, 4} give
  // {0, 3, 5, 7}.
  for (std::size_t r = 1; r < other.starts_.size(); ++r) starts_.push_back(base + other.starts_[r]);
}

void TableBatch::append(const std::vector<TableBatch>& parts, std::size_t count,
                        const ParallelRun& run) {
  // Where each part's rows and cells go.
  std::vector<std::size_t> rowsBefore(count + 1, size());
  std::vector<std::size_t> cellsBefore(count + 1, cellsUsed_);
  for (std::size_t p = 0; p < count; ++p) {
    rowsBefore[p + 1] = rowsBefore[p] + parts[p].size();
    cellsBefore[p + 1] = cellsBefore[p] + parts[p].cellsUsed_;
  }
  at_.resize(rowsBefore[count]);
  problems_.resize(rowsBefore[count]);
  starts_.resize(rowsBefore[count] + 1);
  // Cells left from rows cleared are overwritten, not made anew.
  if (cells_.size() < cellsBefore[count]) cells_.resize(cellsBefore[count]);
  cellsUsed_ = cellsBefore[count];
  // The vectors have their final sizes by now, so nothing moves while threads write, and each part
  // fills ranges of its own.
  run(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const TableBatch& part = parts[p];
      std::copy(part.at_.begin(), part.at_.end(),
                at_.begin() + static_cast<std::ptrdiff_t>(rowsBefore[p]));
      std::copy(part.problems_.begin(), part.problems_.end(),
                problems_.begin() + static_cast<std::ptrdiff_t>(rowsBefore[p]));
      std::copy(part.cells_.begin(),
                part.cells_.begin() + static_cast<std::ptrdiff_t>(part.cellsUsed_),
                cells_.begin() + static_cast<std::ptrdiff_t>(cellsBefore[p]));
      const std::size_t base = cellsBefore[p];
      for (std::size_t r = 1; r < part.starts_.size(); ++r) {
        starts_[rowsBefore[p] + r] = base + part.starts_[r];
      }
    }
  });
}

std::string_view TableBatch::keep(std::string_view text) {
  constexpr std::size_t chunkBytes = std::size_t{1} << 16;
  if (text.empty()) return {};
  // A text that does not fit starts a new chunk and leaves the old one's rest unused, so views
  // given out earlier stay valid. One above 65536 bytes gets a chunk of its exact size.
  if (chunks_.empty() || chunkUsed_ + text.size() > chunkSize_) {
    chunkSize_ = std::max(chunkBytes, text.size());
    chunks_.push_back(std::make_unique<char[]>(chunkSize_));
    chunkUsed_ = 0;
  }
  char* place = chunks_.back().get() + chunkUsed_;
  std::memcpy(place, text.data(), text.size());
  chunkUsed_ += text.size();
  return std::string_view(place, text.size());
}

std::vector<std::string> TableReader::columnNames() const {
  std::vector<std::string> names;
  names.reserve(columns_.size());
  for (const TableColumn& column : columns_) names.push_back(column.name);
  return names;
}

}  // namespace vesk
