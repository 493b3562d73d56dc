/*
 * Keeps the names end to end in one string and finds each by its end and the one before: ends 3
 * and 7 make name 1 the characters 3 to 6.
 */
#include "find/crossmatch/target_list.h"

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

}  // namespace vesk
