#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sky/target_cone.h"
#include "tablein/kept_columns.h"
#include "tablein/table_source.h"
#include "tablein/target_values.h"

// The rows of a target list as the tables' reader gives them to vesk-find:
// each target's cone, name and row, the list's own columns, and where the
// list comes from and how it is read.

namespace vesk {

// One target: a cone of its own, row its data row in the target list, from 1.
using TargetRow = Target;

// The targets in the order of the list, with their names when the list has
// a name column, and the list's own columns when they were kept.
class TargetTable {
 public:
  explicit TargetTable(bool named = false) : named_(named) {}

  // A name is kept only when the table is named.
  void add(const TargetRow& target, std::string_view name = {});
  // Room for count targets after those added, to be filled in by the
  // caller; a named table then takes their names, in order, from addName.
  TargetRow* addRows(std::size_t count);
  void addName(std::string_view name);
  // Drops the targets from index first on (added by addRows, not yet named).
  void dropRowsFrom(std::size_t first) { targets_.resize(first); }

  bool named() const { return named_; }
  std::size_t size() const { return targets_.size(); }
  const std::vector<TargetRow>& targets() const { return targets_; }
  // The targets moved out: the table has none after.
  std::vector<TargetRow> takeTargets() { return std::move(targets_); }
  const TargetRow& operator[](std::size_t i) const { return targets_[i]; }
  // Empty when the table is not named.
  std::string_view name(std::size_t i) const;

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
  std::vector<TargetRow> targets_;
  std::string names_;                  // every name, one after the other
  std::vector<std::size_t> nameEnds_;  // where each ends in names_
};

// Where the targets come from and how they are read.
struct TargetSource {
  std::string path = {};                 // "-": standard input
  std::optional<TableKind> format = {};  // nothing: as openTable finds it
  std::optional<char> delimiter = {};    // a delimited list's; nothing: as openTable finds it
  // Header names of the columns (a unique match in another case will do);
  // empty for the position: found by UCD or usual name.
  std::string raColumn = {};
  std::string decColumn = {};
  std::string nameColumn = {};    // empty: the targets have no names
  std::string radiusColumn = {};  // empty: radiusDeg for every target
  // --radius: every target's radius without a radius column, and that of a
  // target whose radius cell is empty with one.
  std::optional<double> radiusDeg = {};
  bool skipBadRows = false;
  // The unit of a plain right ascension where the file gives none; nothing:
  // degrees, with a warning when every one is below 24.
  std::optional<RaUnit> raUnit = {};
  // The unit of a radius column's plain numbers where the file gives none;
  // nothing: such a number is refused.
  std::optional<RadiusUnit> radiusUnit = {};
  bool keepColumns = false;
  TableLimits limits = {};
};

}  // namespace vesk
