#include "tableout/target_list.h"

#include <algorithm>

namespace vesk {

void TargetList::add(const Target& target, std::string_view name) {
  targets_.push_back(target);
  addName(name);
}

Target* TargetList::addRows(std::size_t count) {
  const std::size_t before = targets_.size();
  targets_.resize(before + count);
  return targets_.data() + before;
}

void TargetList::addName(std::string_view name) {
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

TargetList targetListOf(TargetTable table, const ParallelRun& run) {
  TargetList list(table.named());
  Target* const targets = list.addRows(table.size());
  const auto copy = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const TargetRow& row = table[i];
      targets[i] = Target{row.raDeg, row.decDeg, row.radiusDeg, row.row};
    }
  };
  if (run) {
    run(table.size(), copy);
  } else {
    copy(0, table.size());
  }
  for (std::size_t i = 0; i < table.size() && table.named(); ++i) list.addName(table.name(i));
  list.skippedRows = table.skippedRows;
  list.firstSkipped = std::move(table.firstSkipped);
  list.columns = std::move(table.columns);
  list.raColumn = std::move(table.raColumn);
  list.decColumn = std::move(table.decColumn);
  return list;
}

}  // namespace vesk
