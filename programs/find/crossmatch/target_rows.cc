/*
 * Resolves the columns of a target list once, then turns its rows one at a time into targets or
 * bad rows. The constructor stores the column indices, and add() uses them to name the column when
 * a value has a problem. Good and bad rows advance the same counter, so a target's number is its
 * place among all data rows.
 */
#include "find/crossmatch/target_rows.h"

#include "csv/csv_scan.h"
#include "text/run_end.h"

namespace vesk {

namespace {

std::string columnList(const std::vector<std::string>& header) {
  std::string names;
  for (const std::string& name : header) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

}  // namespace

void targetFileFailed(const TargetSource& source, std::string_view what) {
  endRun(1, EndChannel::errorStream, "vesk-find: " + source.path + ": " + std::string(what) + "\n");
}

TargetCollector::TargetCollector(const TargetSource& source, const std::vector<std::string>& header,
                                 std::string_view where, std::string_view place)
    : source_(source), header_(header), place_(place), list_(!source.nameColumn.empty()) {
  ra_ = find(source.raColumn, "--ra-column", where);
  dec_ = find(source.decColumn, "--dec-column", where);
  if (!source.nameColumn.empty()) name_ = find(source.nameColumn, "--name-column", where);
  if (!source.radiusColumn.empty()) {
    radius_ = find(source.radiusColumn, "--radius-column", where);
  }
}

// Needs no return after the last line, because targetFileFailed() never comes back.
std::size_t TargetCollector::find(std::string_view name, std::string_view option,
                                  std::string_view where) const {
  if (const std::optional<std::size_t> index = headerColumn(header_, name)) return *index;
  std::string what(where);
  if (!what.empty()) what += ": ";
  what += "no column '" + std::string(name) + "' (";
  what += header_.empty() ? "there are none" : "the columns: " + columnList(header_);
  what += "; name another with " + std::string(option) + ")";
  targetFileFailed(source_, what);
}

void TargetCollector::bad(std::int64_t at, std::string_view column, std::string_view problem) {
  ++dataRows_;
  std::string what = place_ + " " + std::to_string(at);
  if (!column.empty()) what += ", column " + std::string(column);
  what += ": " + std::string(problem);
  if (!source_.skipBadRows) targetFileFailed(source_, what);
  // Only the first message is kept: the old count is 0 just once, and later bad rows merely raise
  // it.
  if (list_.skippedRows++ == 0) list_.firstSkipped = what;
}

void TargetCollector::add(std::int64_t at, const TargetValue& ra, const TargetValue& dec,
                          const TargetValue& radius, std::string_view name) {
  // Each failure returns at once, so a row with several problems is counted once and reported for
  // the first.
  if (!ra.problem.empty()) return bad(at, header_[ra_], ra.problem);
  if (!dec.problem.empty()) return bad(at, header_[dec_], dec.problem);
  double radiusDeg = 0;
  // Tested before radius.problem, because an empty cell also carries the problem "is empty" and
  // would otherwise be a bad row despite the default.
  if (radius_ == noColumn || (radius.empty && source_.radiusDeg)) {
    radiusDeg = source_.radiusDeg.value_or(0);
  } else if (!radius.problem.empty()) {
    return bad(at, header_[radius_], radius.problem);
  } else {
    radiusDeg = radius.degrees;
  }
  // Raised before the target is built, so numbers start at 1: good, bad, good gives targets 1 and
  // 3.
  ++dataRows_;
  list_.add(Target{ra.degrees, dec.degrees, radiusDeg, dataRows_}, name);
}

}  // namespace vesk
