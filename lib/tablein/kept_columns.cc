#include "tablein/kept_columns.h"

#include <bit>
#include <charconv>

namespace vesk {

void KeptColumns::reset(const std::vector<TableColumn>& columns, bool typesDeclared) {
  columns_ = columns;
  typesDeclared_ = typesDeclared;
  values_.assign(columns.size(), Values{});
  rows_ = 0;
}

void KeptColumns::addRow(const TableBatch& batch, std::size_t r) {
  std::string scratch;
  for (std::size_t c = 0; c < values_.size(); ++c) {
    const TableCell& cell = batch.cell(r, c);
    Values& v = values_[c];
    TableCell::Kind kind = cell.kind == TableCell::Kind::absent ? TableCell::Kind::null : cell.kind;
    std::uint64_t value = 0;
    std::uint32_t size = 0;
    switch (kind) {
      case TableCell::Kind::integer:
        value = static_cast<std::uint64_t>(cell.integer);
        break;
      case TableCell::Kind::real:
        value = std::bit_cast<std::uint64_t>(cell.real);
        break;
      case TableCell::Kind::text: {
        const std::string_view text = cellText(cell, scratch);
        value = v.texts.size();
        size = static_cast<std::uint32_t>(text.size());
        v.texts.append(text);
        break;
      }
      default:
        kind = TableCell::Kind::null;
        break;
    }
    v.kinds.push_back(kind);
    v.values.push_back(value);
    v.sizes.push_back(size);
  }
  ++rows_;
}

TableCell KeptColumns::cell(std::size_t c, std::size_t r) const {
  const Values& v = values_[c];
  TableCell cell;
  cell.kind = v.kinds[r];
  switch (cell.kind) {
    case TableCell::Kind::integer:
      cell.integer = static_cast<std::int64_t>(v.values[r]);
      break;
    case TableCell::Kind::real:
      cell.real = std::bit_cast<double>(v.values[r]);
      break;
    case TableCell::Kind::text:
      cell.text = std::string_view(v.texts).substr(v.values[r], v.sizes[r]);
      break;
    default:
      break;
  }
  return cell;
}

ColumnType KeptColumns::shownType(std::size_t c) const {
  const ColumnType declared = columns_[c].type;
  if (typesDeclared_ || declared != ColumnType::text) return declared;
  const Values& v = values_[c];
  bool any = false;
  bool whole = true;
  for (std::size_t r = 0; r < rows_; ++r) {
    if (v.kinds[r] == TableCell::Kind::null) continue;
    if (v.kinds[r] != TableCell::Kind::text) return declared;
    const char* const first = v.texts.data() + v.values[r];
    const char* const last = first + v.sizes[r];
    any = true;
    std::int64_t integer = 0;
    const std::from_chars_result asInteger = std::from_chars(first, last, integer);
    if (first == last || asInteger.ec != std::errc() || asInteger.ptr != last) whole = false;
    if (whole) continue;
    double real = 0;
    const std::from_chars_result asReal = std::from_chars(first, last, real);
    if (first == last || asReal.ec != std::errc() || asReal.ptr != last) return declared;
  }
  if (!any) return declared;
  return whole ? ColumnType::integer : ColumnType::real;
}

}  // namespace vesk
