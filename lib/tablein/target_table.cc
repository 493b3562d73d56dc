/*
 * Keeps the targets in one vector and their names end to end in one string, so names must be added
 * in the order of the targets.
 */
#include "tablein/target_table.h"

namespace vesk {

void TargetTable::add(const TargetRow& target, std::string_view name) {
  targets_.push_back(target);
  if (!named_) return;
  names_.append(name);
  nameEnds_.push_back(names_.size());
}

TargetRow* TargetTable::addRows(std::size_t count) {
  const std::size_t before = targets_.size();
  // Growing may move the rows, so an earlier pointer from addRows no longer holds.
  targets_.resize(before + count);
  return targets_.data() + before;
}

void TargetTable::addName(std::string_view name) {
  if (!named_) return;
  names_.append(name);
  nameEnds_.push_back(names_.size());
}

std::string_view TargetTable::name(std::size_t i) const {
  if (!named_) return {};
  // After "Vega" and "Deneb" nameEnds_ is 4, 9: name 1 is the 5 bytes from 4.
  const std::size_t start = i == 0 ? 0 : nameEnds_[i - 1];
  return std::string_view(names_).substr(start, nameEnds_[i] - start);
}

}  // namespace vesk
