// Cells kept row by row and many rows at once read back the same, and a
// text column's shown type follows every cell, however they were added.

#include "tablein/kept_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// The cell only views text, so the caller's string has to outlive it.
TableCell textCell(std::string_view text) {
  TableCell cell;
  cell.kind = TableCell::Kind::text;
  cell.text = text;
  return cell;
}

// Leaves each type at its default; the expected types below hold only if that is text, since
// shownType returns any other type unchanged.
std::vector<TableColumn> columnsNamed(std::initializer_list<const char*> names) {
  std::vector<TableColumn> columns;
  for (const char* name : names) {
    TableColumn column;
    column.name = name;
    columns.push_back(column);
  }
  return columns;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Rows begin to end of rows, each of two text cells (the second absent
// where empty), viewing the texts of rows.
TableBatch batchOf(const Rows& rows, std::size_t begin, std::size_t end) {
  TableBatch batch;
  for (std::size_t r = begin; r < end; ++r) {
    batch.beginRow(static_cast<std::int64_t>(r) + 1);
    batch.addCell(textCell(rows[r].first));
    // Leaving the cell out makes a short row, which is how an absent cell reaches KeptColumns.
    if (!rows[r].second.empty()) batch.addCell(textCell(rows[r].second));
  }
  return batch;
}

// Parts taken backwards, as threads could take them.
const ParallelRun backwards = [](std::size_t count,
                                 const std::function<void(std::size_t, std::size_t)>& work) {
  // One part per call, the last first, so a text placed by order of arrival instead of by its
  // part's base would show up.
  for (std::size_t p = count; p > 0; --p) work(p - 1, p);
};

// Three loose rows, then 9995 at once (three parts, the last one not full), then two loose rows
// again. This covers sealing loose rows into a segment, the seams between parts, and the lookup on
// both sides of a segment's edge.
TEST(KeptColumns, RowsAddedOneByOneAndAtOnceReadBackAlike) {
  Rows rows;
  for (int i = 0; i < 10000; ++i) {
    rows.emplace_back(std::to_string(i), i % 7 == 0 ? "" : std::to_string(i) + ".5");
  }
  const std::vector<TableColumn> columns = columnsNamed({"a", "b"});
  const TableBatch first = batchOf(rows, 0, 3);
  const TableBatch middle = batchOf(rows, 3, rows.size() - 2);
  const TableBatch last = batchOf(rows, rows.size() - 2, rows.size());
  KeptColumns kept;
  kept.reset(columns, false);
  for (std::size_t r = 0; r < first.size(); ++r) kept.addRow(first, r);
  kept.addRows(middle, backwards);
  // An empty batch must add no row and no segment.
  kept.addRows(TableBatch{}, backwards);
  for (std::size_t r = 0; r < last.size(); ++r) kept.addRow(last, r);
  ASSERT_EQ(rows.size(), kept.rows());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(TableCell::Kind::text, kept.cell(0, r).kind);
    EXPECT_EQ(rows[r].first, kept.cell(0, r).text);
    if (rows[r].second.empty()) {
      EXPECT_EQ(TableCell::Kind::null, kept.cell(1, r).kind);
    } else {
      EXPECT_EQ(rows[r].second, kept.cell(1, r).text);
    }
  }
  // Each text in the first column is a whole number, while the second holds texts like "1.5" and
  // absent cells, which do not count against real.
  EXPECT_EQ(ColumnType::integer, kept.shownType(0));
  EXPECT_EQ(ColumnType::real, kept.shownType(1));
}

TEST(KeptColumns, ATextColumnIsShownAsTheTypeEveryCellHas) {
  struct TypeCase {
    std::vector<std::string> cells;  // "" is absent
    ColumnType want;
  };
  // The pairs in both orders show that a whole number before or after a real changes nothing.
  // 99999999999999999999 is too big for 64 bits but still a real, "+1" is text because
  // std::from_chars takes no plus sign, and the "2" after "x" cannot make the column a number
  // again.
  const TypeCase cases[] = {
      {{"1", "-2", ""}, ColumnType::integer}, {{"1", "2.5"}, ColumnType::real},
      {{"2.5", "1"}, ColumnType::real},       {{"99999999999999999999"}, ColumnType::real},
      {{"1", "x"}, ColumnType::text},         {{"1e3", "x", "2"}, ColumnType::text},
      {{"", ""}, ColumnType::text},           {{"+1"}, ColumnType::text},
  };
  for (const TypeCase& c : cases) {
    Rows rows;
    // The first column is filler, so that the cell under test comes second and can be absent.
    for (const std::string& cell : c.cells) rows.emplace_back("x", cell);
    const TableBatch batch = batchOf(rows, 0, rows.size());
    for (const bool atOnce : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.cells.front() << (atOnce ? " at once" : " by rows"));
      KeptColumns kept;
      kept.reset(columnsNamed({"name", "value"}), false);
      if (atOnce) {
        // An empty run makes addRows do both passes on this thread.
        kept.addRows(batch, {});
      } else {
        for (std::size_t r = 0; r < batch.size(); ++r) kept.addRow(batch, r);
      }
      EXPECT_EQ(c.want, kept.shownType(1));
    }
  }
}

}  // namespace
}  // namespace vesk
