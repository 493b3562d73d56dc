#include "find/crossmatch/cross_match_table.h"

#include <charconv>

namespace vesk {

namespace {

Cell degreesCell(double degrees) {
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 7);
  std::string_view written(text, static_cast<std::size_t>(end.ptr - text));
  // A declination just below 0 rounds to zero, which has no sign.
  if (written == "-0.0000000") written.remove_prefix(1);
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
      return Cell{false, std::string(name), 0};
    }
    case Column::targetRa:
      return degreesCell(target.raDeg);
    case Column::targetDec:
      return degreesCell(target.decDeg);
    default:
      return Cell{true, {}, 0};
  }
}

std::string writeCrossMatch(const TargetList& targets, MatchSpool& spool,
                            const std::vector<Column>& columns, std::vector<MetaEntry> meta,
                            const CrossMatchRows& rows, TableWriter& writer) {
  TableDescription table{columns, std::move(meta)};
  for (const Column column : columns) {
    table.widths.push_back(column == Column::targetName ? targets.widestName() : 0);
  }
  writer.begin(table);

  std::vector<Cell> cells(columns.size());
  // The target's cells, worked out once for all of its rows, and only for a
  // target that has one.
  std::vector<Cell> targetCells(columns.size());
  const auto fillTarget = [&](std::size_t index) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (isTargetColumn(columns[i])) targetCells[i] = targetCellOf(columns[i], targets, index);
    }
  };
  bool filled = false;
  const auto writeRow = [&](std::size_t target, const FoundStar* star) {
    if (!filled) fillTarget(target);
    filled = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (isTargetColumn(columns[i])) {
        cells[i] = targetCells[i];
      } else {
        cells[i] = star != nullptr ? cellOf(columns[i], *star) : Cell{true, {}, 0};
      }
    }
    writer.row(cells);
  };

  Match match{};
  bool pending = spool.next(match);
  for (std::size_t t = 0; t < targets.size(); ++t) {
    filled = false;
    bool any = false;
    while (pending && match.target == t) {
      if (!any || !rows.nearest) writeRow(t, &match.star);
      any = true;
      pending = spool.next(match);
    }
    if (!any && rows.unmatched) writeRow(t, nullptr);
  }
  writer.end();
  return spool.failure();
}

}  // namespace vesk
