/*
 * Turns batches of stars into the raw bytes of numpy columns. arrayColumns fixes the size of each
 * value, and writeColumns and copyRows both step by those sizes, so they must be given the same
 * column list in the same order. A block holds no header or offsets: a column's place follows from
 * the sizes before it and the block's row count.
 */
#include "python/module/column_buffers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vesk {

std::vector<ArrayColumn> arrayColumns(const std::vector<Column>& columns, bool wideTexts) {
  std::vector<ArrayColumn> arrays;
  for (const Column column : columns) {
    const ColumnInfo& info = columnInfo(column);
    const auto width = static_cast<std::size_t>(info.width);
    // For a text of width 12 this gives 48 bytes when wide and 12 when not; numbers take 8 as
    // int64 or float64.
    const std::size_t bytes = info.kind != CellKind::text ? 8 : wideTexts ? 4 * width : width;
    arrays.push_back({column, bytes, width, wideTexts});
  }
  return arrays;
}

std::size_t rowBytes(const std::vector<ArrayColumn>& columns) {
  std::size_t bytes = 0;
  for (const ArrayColumn& column : columns) bytes += column.itemBytes;
  return bytes;
}

void writeColumns(const std::vector<ArrayColumn>& columns, const StarBatch& batch,
                  std::string& out) {
  const std::size_t rows = batch.size();
  // The zero fill is relied on below: skipped cells stay as id 0 or empty text, and short texts
  // are already padded.
  out.assign(rows * rowBytes(columns), '\0');
  // Runs on through all columns without being reset, so each branch must advance it by itemBytes
  // for every row, skipped cells included.
  char* at = out.data();
  // A cross-match's row of id 0 is a target without a star.
  const bool crossMatch = !batch.targets.empty();
  constexpr double missing = std::numeric_limits<double>::quiet_NaN();
  for (const ArrayColumn& array : columns) {
    const CellKind kind = columnInfo(array.column).kind;
    if (array.column == Column::target) {
      for (std::size_t r = 0; r < rows; ++r, at += array.itemBytes) {
        const auto index = static_cast<std::int64_t>(crossMatch ? batch.targets[r] : 0);
        std::memcpy(at, &index, sizeof index);
      }
      continue;
    }
    // A target's measures, for a target without a star too.
    if (array.column == Column::nMatches) {
      for (std::size_t r = 0; r < rows; ++r, at += array.itemBytes) {
        std::memcpy(at, &batch.nMatches[r], sizeof batch.nMatches[r]);
      }
      continue;
    }
    if (array.column == Column::distNext) {
      for (std::size_t r = 0; r < rows; ++r, at += array.itemBytes) {
        // The double nearest to the text of 3 decimals, as dist's.
        const StarCellSource at3{0, {}, batch.distNextArcsec[r], 0};
        const double value =
            std::isnan(batch.distNextArcsec[r]) ? missing : starCellNumber(Column::dist, at3);
        // Copied bytewise because a text column before this one can leave the position unaligned
        // for a double.
        std::memcpy(at, &value, sizeof value);
      }
      continue;
    }
    for (std::size_t r = 0; r < rows; ++r, at += array.itemBytes) {
      if (crossMatch && batch.ids[r] == 0) {
        // Needs writing out, since the zero fill would read as a real 0.0.
        if (kind == CellKind::real) std::memcpy(at, &missing, sizeof missing);
        continue;  // an id of 0, an empty text
      }
      const StarCellSource star = cellSourceOf(batch, r);
      if (kind == CellKind::integer) {
        std::memcpy(at, &star.id, sizeof star.id);
      } else if (kind == CellKind::real) {
        const double value = starCellNumber(array.column, star);
        std::memcpy(at, &value, sizeof value);
      } else {
        char text[longestStarCell];
        const char* end = writeStarCell(array.column, star, text);
        if (end == nullptr) continue;  // missing: empty
        // Longer texts are cut to the width; one that fills it has no terminating zero.
        const auto length = std::min(static_cast<std::size_t>(end - text), array.width);
        if (!array.wide) {
          std::memcpy(at, text, length);
          continue;
        }
        for (std::size_t i = 0; i < length; ++i) {
          const std::uint32_t code = static_cast<unsigned char>(text[i]);
          std::memcpy(at + 4 * i, &code, sizeof code);
        }
      }
    }
  }
}

// With rows 100, first 20, count 30 and at 5, an 8-byte column copies 240 bytes from offset 160 to
// offset 40, then the source moves on 800 bytes to the next column.
void copyRows(const std::vector<ArrayColumn>& columns, const std::string& block, std::size_t rows,
              std::size_t first, std::size_t count, const std::vector<char*>& arrays,
              std::size_t at) {
  const char* from = block.data();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::size_t bytes = columns[c].itemBytes;
    std::memcpy(arrays[c] + at * bytes, from + first * bytes, count * bytes);
    from += rows * bytes;
  }
}

}  // namespace vesk
