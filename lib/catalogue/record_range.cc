/*
 * Sums a run of bins into a selection, and holds the open file for reading records in pieces: the
 * constructor moves to the first record once, and each read goes on where the last one ended.
 */
#include "catalogue/record_range.h"

#include "catalogue/cio.h"

namespace vesk {

BinSelection selectBinRange(const AcceleratorTable& table, std::int32_t binFirst,
                            std::int32_t binLast) {
  BinSelection selection{binFirst, binLast, 0, 0};
  selection.recordBase =
      static_cast<std::int64_t>(table.accFirst[static_cast<std::size_t>(binFirst - 1)]) - 1;
  for (std::int32_t k = binFirst; k <= binLast; ++k) {
    selection.totalRecords += table.accCount[static_cast<std::size_t>(k - 1)];
  }
  return selection;
}

namespace scan {

RecordRangeFile::RecordRangeFile(const std::string& starPath, std::int64_t recordBase) {
  fd_ = c_roopen(starPath.c_str());
  // A descriptor of 2 or less took a standard stream's place.
  if (fd_ <= 2) {
    status_ = ScanStatus::cannotOpen;
    return;
  }
  // A base of 0 needs no move, and must not make one: a result of 0 counts as a failure here.
  if (recordBase > 0 && c_position(fd_, static_cast<off_t>(recordBase) *
                                            static_cast<off_t>(sizeof(StarRecord))) <= 0) {
    status_ = ScanStatus::cannotPosition;
  }
}

RecordRangeFile::~RecordRangeFile() {
  if (fd_ >= 0) (void)c_closer(fd_);
}

bool RecordRangeFile::read(StarRecord* stars, std::int64_t n) const {
  // The byte count is passed as an int, so n records of 12 bytes must fit in one.
  return c_rawread(fd_, stars,
                   static_cast<int>(static_cast<std::size_t>(n) * sizeof(StarRecord))) == 0;
}

}  // namespace scan

}  // namespace vesk
