#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/choices.h"
#include "search/match_target.h"

// A cross-match's list of targets, and where it comes from.

namespace vesk {

// The targets in the order of the list, with their names when the list has
// a name column.
class TargetList {
 public:
  explicit TargetList(bool named = false) : named_(named) {}

  // A name is kept only when the list is named.
  void add(const Target& target, std::string_view name = {});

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

 private:
  bool named_;
  std::vector<Target> targets_;
  std::string names_;                  // every name, one after the other
  std::vector<std::size_t> nameEnds_;  // where each ends in names_
  std::size_t widestName_ = 0;
};

enum class TargetFormat { csv, tsv, fits };

// The formats by their --targets-format words, and by the extensions of a
// target file's name (in any case); any other name is CSV.
inline constexpr Choice<TargetFormat> targetFormatWords[] = {
    {"csv", TargetFormat::csv}, {"tsv", TargetFormat::tsv}, {"fits", TargetFormat::fits}};
inline constexpr Choice<TargetFormat> targetFormatExtensions[] = {{"tsv", TargetFormat::tsv},
                                                                  {"tab", TargetFormat::tsv},
                                                                  {"fits", TargetFormat::fits},
                                                                  {"fit", TargetFormat::fits},
                                                                  {"fts", TargetFormat::fits}};

// The format of a --targets-format word, if it is one.
std::optional<TargetFormat> targetFormatNamed(std::string_view name);
// The format that a target file's name asks for, else CSV.
TargetFormat targetFormatOfFileName(std::string_view fileName);

// Where the targets come from and how they are read.
struct TargetSource {
  std::string path = {};
  TargetFormat format = TargetFormat::csv;
  // Header names of the columns (a unique match in another case will do).
  std::string raColumn = "ra";
  std::string decColumn = "dec";
  std::string nameColumn = {};    // empty: the targets have no names
  std::string radiusColumn = {};  // empty: radiusDeg for every target
  // --radius: every target's radius without a radius column, and that of a
  // target whose radius cell is empty with one.
  std::optional<double> radiusDeg = {};
  bool skipBadRows = false;
};

}  // namespace vesk
