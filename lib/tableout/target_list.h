#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/match_target.h"
#include "tablein/kept_columns.h"
#include "tablein/target_table.h"

// A cross-match's list of targets; where it comes from and how it is read
// (TargetSource) is the tables' reader's.

namespace vesk {

// The targets in the order of the list, with their names when the list has
// a name column, and the list's own columns when they were kept.
class TargetList {
 public:
  explicit TargetList(bool named = false) : named_(named) {}

  // A name is kept only when the list is named.
  void add(const Target& target, std::string_view name = {});
  // Targets added all at once: their names, when the list is named, come
  // from addName, one for each in their order.
  void addAll(std::vector<Target> targets);
  void addName(std::string_view name);

  bool named() const { return named_; }
  std::size_t size() const { return targets_.size(); }
  const std::vector<Target>& targets() const { return targets_; }
  const Target& operator[](std::size_t i) const { return targets_[i]; }
  // Empty when the list is not named.
  std::string_view name(std::size_t i) const;
  // The length of the longest name, 0 when there is none.
  std::size_t widestName() const { return widestName_; }

  // Rows that could not be read and were passed over, and what was wrong
  // with the first of them ("line 7, column dec: ...").
  std::int64_t skippedRows = 0;
  std::string firstSkipped;

  // With TargetSource::keepColumns: every column of the list (name, type,
  // unit, UCD, description) with its value for each target, in the order of
  // the targets; empty otherwise.
  KeptColumns columns;
  // The names of the columns the positions were read from.
  std::string raColumn;
  std::string decColumn;

 private:
  bool named_;
  std::vector<Target> targets_;
  std::string names_;                  // every name, one after the other
  std::vector<std::size_t> nameEnds_;  // where each ends in names_
  std::size_t widestName_ = 0;
};

// The targets of a table as the tables' reader gives them, as a list for
// the cross-match: the same targets, names, rows passed over, kept columns
// and position columns.
TargetList targetListOf(TargetTable table);

}  // namespace vesk
