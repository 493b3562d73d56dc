#include "tableout/target_list.h"

#include <algorithm>

namespace vesk {

void TargetList::add(const Target& target, std::string_view name) {
  targets_.push_back(target);
  if (!named_) return;
  names_.append(name);
  nameEnds_.push_back(names_.size());
  widestName_ = std::max(widestName_, name.size());
}

std::string_view TargetList::name(std::size_t i) const {
  if (!named_) return {};
  const std::size_t start = i == 0 ? 0 : nameEnds_[i - 1];
  return std::string_view(names_).substr(start, nameEnds_[i] - start);
}

TargetList targetListOf(TargetTable table) {
  TargetList list(table.named());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TargetRow& row = table[i];
    list.add(Target{row.raDeg, row.decDeg, row.radiusDeg, row.row}, table.name(i));
  }
  list.skippedRows = table.skippedRows;
  list.firstSkipped = std::move(table.firstSkipped);
  list.columns = std::move(table.columns);
  list.raColumn = std::move(table.raColumn);
  list.decColumn = std::move(table.decColumn);
  return list;
}

}  // namespace vesk
