#include "catalogue/star_scan.h"

#include <algorithm>
#include <cmath>

#include "catalogue/cio.h"

namespace vesk {

namespace {

// A box limit in record units: cut toward zero, never rounded. The limits of
// a planned box lie between 0 and 360 degrees of right ascension and within
// the poles, well inside the range of a record's field.
std::int32_t limitOf(double units) {
  return static_cast<std::int32_t>(std::clamp(std::trunc(units), -2147483648.0, 2147483647.0));
}

}  // namespace

BinSelection selectBins(const AcceleratorTable& table, double raStart, double raEnd) {
  BinSelection selection{binOf(raStart), binOf(raEnd), 0, 0};
  selection.recordBase =
      static_cast<std::int64_t>(table.accFirst[static_cast<std::size_t>(selection.binFirst - 1)]) -
      1;
  for (std::int32_t k = selection.binFirst; k <= selection.binLast; ++k) {
    selection.totalRecords += table.accCount[static_cast<std::size_t>(k - 1)];
  }
  return selection;
}

Box boxLimits(double raStart, double raEnd, double decLow, double decHigh) {
  constexpr double unitsPerDeg = unitsPerDegree;
  return {limitOf(raStart * unitsPerDeg), limitOf(raEnd * unitsPerDeg),
          limitOf((decLow + 90) * unitsPerDeg), limitOf((decHigh + 90) * unitsPerDeg)};
}

namespace scan {

SelectedRecords::SelectedRecords(const std::string& starPath, const AcceleratorTable& table,
                                 double raStart, double raEnd) {
  const BinSelection selection = selectBins(table, raStart, raEnd);
  fd_ = c_roopen(starPath.c_str());
  // A descriptor of 2 or less took a standard stream's place.
  if (fd_ <= 2) {
    status_ = ScanStatus::cannotOpen;
    return;
  }
  recordBase_ = selection.recordBase;
  if (recordBase_ > 0 && c_position(fd_, static_cast<off_t>(recordBase_) *
                                             static_cast<off_t>(sizeof(StarRecord))) <= 0) {
    status_ = ScanStatus::cannotPosition;
    return;
  }
  // Counts that add up to less than nothing describe no star file.
  if (selection.totalRecords < 0) {
    status_ = ScanStatus::cannotRead;
    return;
  }
  chunkCount_ = (selection.totalRecords - 1) / chunkRecords + 1;
  lastChunkRecords_ = selection.totalRecords - (chunkCount_ - 1) * chunkRecords;
}

SelectedRecords::~SelectedRecords() {
  if (fd_ >= 0) (void)c_closer(fd_);
}

bool SelectedRecords::read(StarRecord* stars, std::int64_t n) const {
  return c_rawread(fd_, stars,
                   static_cast<int>(static_cast<std::size_t>(n) * sizeof(StarRecord))) == 0;
}

}  // namespace scan

}  // namespace vesk
