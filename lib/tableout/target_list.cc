/*
 * Keeps a cross-match's targets beside their names, which are packed into one string and matched
 * to the targets by position alone.
 */
#include "tableout/target_list.h"

#include <algorithm>

namespace vesk {

void TargetList::add(const Target& target, std::string_view name) {
  targets_.push_back(target);
  addName(name);
}

void TargetList::addAll(std::vector<Target> targets) {
  // An empty list takes over the whole vector instead of copying its elements.
  if (targets_.empty()) {
    targets_ = std::move(targets);
  } else {
    targets_.insert(targets_.end(), targets.begin(), targets.end());
  }
}

void TargetList::addName(std::string_view name) {
  if (!named_) return;
  names_.append(name);
  // After "Vega" and "Deneb", names_ is "VegaDeneb" and the ends are 4 and 9, so name(1) is the 5
  // bytes from 4. An empty name repeats the previous end, which keeps the positions in step.
  nameEnds_.push_back(names_.size());
  widestName_ = std::max(widestName_, name.size());
}

std::string_view TargetList::name(std::size_t i) const {
  if (!named_) return {};
  const std::size_t start = i == 0 ? 0 : nameEnds_[i - 1];
  // The view points into names_, so a later addName may invalidate it.
  return std::string_view(names_).substr(start, nameEnds_[i] - start);
}

TargetList targetListOf(TargetTable table) {
  TargetList list(table.named());
  for (std::size_t i = 0; i < table.size() && table.named(); ++i) list.addName(table.name(i));
  list.addAll(table.takeTargets());
  list.skippedRows = table.skippedRows;
  list.firstSkipped = std::move(table.firstSkipped);
  list.columns = std::move(table.columns);
  list.raColumn = std::move(table.raColumn);
  list.decColumn = std::move(table.decColumn);
  return list;
}

}  // namespace vesk
