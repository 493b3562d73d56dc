#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "find/crossmatch/target_list.h"
#include "find/crossmatch/target_values.h"

// What reading a target list does whatever its format: finding the columns
// by their header names, and turning each row's values into a target or a
// bad row.

namespace vesk {

inline constexpr std::size_t noColumn = static_cast<std::size_t>(-1);

class TargetCollector {
 public:
  // Finds the source's columns in header, the column names in the file's
  // order, as the CSV reader finds a column by its name (headerColumn: the
  // exact name, else the only one in another case). where says where the
  // header stands, for a message ("line 1", or empty for a table's column
  // names); place is the word for where a row stands ("line", "row"). A
  // column that is not there ends the run with status 1: "vesk-find: FILE:
  // line 1: no column 'ra' (the columns: name, RAdeg, DEdeg; name another
  // with --ra-column)".
  TargetCollector(const TargetSource& source, const std::vector<std::string>& header,
                  std::string_view where, std::string_view place);

  // The indices of the columns in the header; noColumn for a name or a
  // radius column that is not asked for.
  std::size_t raColumn() const { return ra_; }
  std::size_t decColumn() const { return dec_; }
  std::size_t nameColumn() const { return name_; }
  std::size_t radiusColumn() const { return radius_; }

  // One data row, at line or row number at: its values (the radius's only
  // with a radius column; an empty one is the source's --radius when there
  // is one) and its name. A value with a problem makes the row bad.
  void add(std::int64_t at, const TargetValue& ra, const TargetValue& dec,
           const TargetValue& radius, std::string_view name);

  // A bad row, for a reason of its own ("a quoted field has no closing
  // quote"); column names the column when there is one. Ends the run unless
  // bad rows are passed over: "vesk-find: FILE: line 7, column dec: ...".
  void bad(std::int64_t at, std::string_view column, std::string_view problem);

  // The header name of a column, for messages.
  const std::string& columnName(std::size_t index) const { return header_[index]; }

  // The targets read, and the bad rows passed over.
  TargetList take() { return std::move(list_); }

 private:
  std::size_t find(std::string_view name, std::string_view option, std::string_view where) const;

  const TargetSource& source_;
  std::vector<std::string> header_;
  std::string place_;
  std::size_t ra_ = noColumn;
  std::size_t dec_ = noColumn;
  std::size_t name_ = noColumn;
  std::size_t radius_ = noColumn;
  std::int64_t dataRows_ = 0;
  TargetList list_;
};

// Ends the run with status 1 and "vesk-find: FILE: what" on the error
// stream.
[[noreturn]] void targetFileFailed(const TargetSource& source, std::string_view what);

}  // namespace vesk
