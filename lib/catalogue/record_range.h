#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue_format.h"
#include "catalogue/star_scan.h"

// Reading whole bins of a star file, every record of them, into a buffer of
// the caller's size: for a caller that tests the records against boxes of
// its own (many at once), not against one box.

namespace vesk {

// The bins binFirst to binLast (1 to 96, binFirst <= binLast) of a zone's
// table and the records they hold, as selectBins gives them for a segment
// from the first bin to the last.
BinSelection selectBinRange(const AcceleratorTable& table, std::int32_t binFirst,
                            std::int32_t binLast);

// Reads records recordBase + 1 to recordBase + recordCount (numbers from 1)
// of the star file at starPath in file order, at most capacity records at a
// time into buffer, and hands each piece to visit(records, count,
// firstNumber): the records as they came, every word still in disk order
// (fromDiskOrder turns one), how many there are, and the number in the star
// file of the first. There is no box: every record is handed over. A piece
// is read whole before it is handed over, so a file that ends early gives
// nothing of the piece it cuts. Gives ok; cannotOpen for a file that does
// not open (or takes a standard stream's place); cannotPosition when the
// move to the first record fails; cannotRead for a piece that comes short or
// a negative recordCount. Prints nothing and never ends the run itself.
// Needs recordBase >= 0 and capacity >= 1.
template <typename Visit>
ScanStatus readRecordRange(const std::string& starPath, std::int64_t recordBase,
                           std::int64_t recordCount, StarRecord* buffer, std::int64_t capacity,
                           Visit&& visit);

namespace scan {

// A star file open at a record, closed however the reading ends.
class RecordRangeFile {
 public:
  RecordRangeFile(const std::string& starPath, std::int64_t recordBase);
  ~RecordRangeFile();
  RecordRangeFile(const RecordRangeFile&) = delete;
  RecordRangeFile& operator=(const RecordRangeFile&) = delete;

  // ok once the file is open and at the record.
  ScanStatus status() const { return status_; }
  // Reads the next n records into stars, words in disk order.
  bool read(StarRecord* stars, std::int64_t n) const;

 private:
  int fd_ = -1;
  ScanStatus status_ = ScanStatus::ok;
};

}  // namespace scan

template <typename Visit>
ScanStatus readRecordRange(const std::string& starPath, std::int64_t recordBase,
                           std::int64_t recordCount, StarRecord* buffer, std::int64_t capacity,
                           Visit&& visit) {
  const scan::RecordRangeFile file(starPath, recordBase);
  if (file.status() != ScanStatus::ok) return file.status();
  if (recordCount < 0) return ScanStatus::cannotRead;
  std::int64_t done = 0;
  while (done < recordCount) {
    const std::int64_t n = recordCount - done < capacity ? recordCount - done : capacity;
    if (!file.read(buffer, n)) return ScanStatus::cannotRead;
    visit(static_cast<const StarRecord*>(buffer), n, recordBase + done + 1);
    done += n;
  }
  return ScanStatus::ok;
}

}  // namespace vesk
