#include "tableout/list_columns.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "tableout/table_text.h"

namespace vesk {

namespace {

CellKind kindOf(ColumnType type) {
  switch (type) {
    case ColumnType::integer:
      return CellKind::integer;
    case ColumnType::real:
      return CellKind::real;
    case ColumnType::boolean:
      return CellKind::boolean;
    case ColumnType::text:
      break;
  }
  return CellKind::text;
}

// The names of every column vesk-find writes.
std::set<std::string, std::less<>> ourNames() {
  std::set<std::string, std::less<>> names;
  for (const ColumnInfo& info : allColumns()) names.emplace(info.name);
  for (const ColumnInfo& info : targetColumns()) names.emplace(info.name);
  for (const ColumnInfo& info : matchColumns()) names.emplace(info.name);
  return names;
}

// A real as the shortest text that reads back as itself, with a point
// where it would have none ("279.0"), so that a reader of a CSV takes it
// for a real.
std::string realText(double value) {
  char text[64];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  std::string written(text, static_cast<std::size_t>(end.ptr - text));
  if (written.find_first_not_of("-0123456789") == std::string::npos) written += ".0";
  return written;
}

// A text of a column of kind (an ECSV's cells and a CSV's are texts): its
// number, which a cell that is none lacks (it is missing then); a boolean
// True for True, true, T, t or 1, else False.
Cell textCell(std::string_view text, CellKind kind) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  switch (kind) {
    case CellKind::integer: {
      std::int64_t value = 0;
      const std::from_chars_result read = std::from_chars(first, last, value);
      if (read.ec != std::errc() || read.ptr != last) break;
      return Cell{false, std::string(text), static_cast<double>(value)};
    }
    case CellKind::real: {
      double value = 0;
      const std::from_chars_result read = std::from_chars(first, last, value);
      if (read.ec != std::errc() || read.ptr != last) break;
      return Cell{false, std::string(text), value};
    }
    case CellKind::boolean: {
      const bool truth = text == "True" || text == "true" || text == "T" || text == "t" ||
                         text == "1" || text == "TRUE";
      return Cell{false, truth ? "True" : "False", truth ? 1.0 : 0.0};
    }
    case CellKind::text:
      return Cell{false, cleanText(text), 0};
  }
  return Cell{true, {}, 0};
}

}  // namespace

ListColumns::ListColumns(const KeptColumns& kept, const std::vector<std::size_t>& chosen)
    : kept_(&kept) {
  std::set<std::string, std::less<>> taken = ourNames();
  for (const std::size_t c : chosen) {
    const TableColumn& column = kept.columns()[c];
    std::string name = column.name.empty() ? "col" + std::to_string(c + 1) : column.name;
    while (taken.contains(name)) name += listSuffix;
    taken.insert(name);
    names_.push_back(std::move(name));
    chosen_.push_back({c, kindOf(kept.shownType(c))});
  }
  // The names move no more: the infos can point into them.
  for (std::size_t i = 0; i < chosen_.size(); ++i) {
    const TableColumn& column = kept.columns()[chosen_[i].column];
    infos_.push_back(ColumnInfo{Column::listed, names_[i], chosen_[i].kind, -1, 0, column.unit,
                                column.description, column.ucd});
  }
  widest_.resize(infos_.size());
}

std::size_t ListColumns::widest(std::size_t i) const {
  if (!widest_[i]) {
    std::size_t widest = 0;
    for (std::size_t r = 0; r < kept_->rows(); ++r) {
      widest = std::max(widest, characterCount(backslashEscaped(cell(i, r).text)));
    }
    widest_[i] = widest;
  }
  return *widest_[i];
}

Cell ListColumns::cell(std::size_t i, std::size_t index) const {
  const Kept& chosen = chosen_[i];
  const TableCell cell = kept_->cell(chosen.column, index);
  switch (cell.kind) {
    case TableCell::Kind::text:
      return textCell(cell.text, chosen.kind);
    case TableCell::Kind::integer:
      if (chosen.kind == CellKind::boolean) {
        return Cell{false, cell.integer != 0 ? "True" : "False", cell.integer != 0 ? 1.0 : 0.0};
      }
      return Cell{false, std::to_string(cell.integer), static_cast<double>(cell.integer)};
    case TableCell::Kind::real:
      return Cell{false, realText(cell.real), cell.real};
    default:
      break;
  }
  return Cell{true, {}, 0};
}

}  // namespace vesk
