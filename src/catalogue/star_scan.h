#pragma once

#include <cstdint>
#include <string>

#include "catalogue/cio.h"
#include "catalogue/record_skip.h"
#include "format/catalogue_format.h"
#include "query/query_state.h"

namespace vesk {

// The bins of a segment and the records they hold, from a zone's table.
struct BinSelection {
  std::int32_t binFirst;      // 1 to 96
  std::int32_t binLast;       // 1 to 96
  std::int64_t recordBase;    // records ahead of the first one read
  std::int64_t totalRecords;  // records of bins binFirst to binLast; may be
                              // negative for a damaged table
};

// binFirst and binLast are the bins (binOf) of raStart and raEnd (degrees).
BinSelection selectBins(const AcceleratorTable& table, double raStart, double raEnd);

// The inclusive limits in record units of the box raStart to raEnd, decLow
// to decHigh (degrees): each cut toward zero, never rounded.
Box boxLimits(double raStart, double raEnd, double decLow, double decHigh);

enum class ScanStatus {
  ok,
  cannotOpen,      // the star file does not open (or takes a standard stream's place)
  cannotPosition,  // the move to the first selected record fails
  cannotRead,      // a chunk comes short: a read error, a file shorter than its
                   // table, or a table whose counts add up to less than nothing
};

// Scans the star file at starPath for one segment of one zone band: selects
// the bins of raStart..raEnd from table, moves to the first of their
// records, reads them chunk by chunk (up to 640,000 records) into buffer and
// hands every record inside the box (boxLimits, all limits inclusive) to
// visit(chunk, index, recordNumber), in file order: the chunk in the star
// buffer, the record's index in it (from 1; the record, in host order, is
// chunk[index - 1] and stays valid for the call) and its number in the star
// file (from 1). The star file is sorted by right ascension, so the first
// record past raEnd ends the scan. A chunk is read whole before any record
// of it is handed over, so a short file gives nothing of the chunk it cuts.
// Gives the status; prints nothing and never ends the run itself (visit
// may).
template <typename Visit>
ScanStatus scanStars(const std::string& starPath, const AcceleratorTable& table, double raStart,
                     double raEnd, double decLow, double decHigh, StarBuffer& buffer,
                     Visit&& visit);

// The parts of a scan that do not depend on the visit.
namespace scan {

// Records passed over in a row before they are passed over four at a time.
inline constexpr int skipAfter = 8;

// The star file of a scan, open and at the first selected record, with the
// chunks to read; closes the file however the scan ends.
class SelectedRecords {
 public:
  SelectedRecords(const std::string& starPath, const AcceleratorTable& table, double raStart,
                  double raEnd);
  ~SelectedRecords();
  SelectedRecords(const SelectedRecords&) = delete;
  SelectedRecords& operator=(const SelectedRecords&) = delete;

  // ok once the file is open and at the first selected record.
  ScanStatus status() const { return status_; }
  std::int64_t chunkCount() const { return chunkCount_; }
  std::int64_t chunkSize(std::int64_t chunk) const {
    return chunk == chunkCount_ ? lastChunkRecords_ : chunkRecords;
  }
  // Reads the next chunk of n records into stars, words in disk order.
  bool read(StarRecord* stars, std::int64_t n) const;
  std::int64_t recordBase() const { return recordBase_; }

 private:
  int fd_ = -1;
  ScanStatus status_ = ScanStatus::ok;
  std::int64_t recordBase_ = 0;
  std::int64_t chunkCount_ = 0;
  std::int64_t lastChunkRecords_ = 0;
};

}  // namespace scan

template <typename Visit>
ScanStatus scanStars(const std::string& starPath, const AcceleratorTable& table, double raStart,
                     double raEnd, double decLow, double decHigh, StarBuffer& buffer,
                     Visit&& visit) {
  const scan::SelectedRecords selected(starPath, table, raStart, raEnd);
  if (selected.status() != ScanStatus::ok) return selected.status();
  const Box box = boxLimits(raStart, raEnd, decLow, decHigh);
  const RecordSkipper skipper(box);
  StarRecord* const stars = buffer.get();
  std::int64_t recordBase = selected.recordBase();
  for (std::int64_t chunk = 1; chunk <= selected.chunkCount(); ++chunk) {
    const std::int64_t n = selected.chunkSize(chunk);
    // The whole chunk arrives before any record of it is tested, so a star
    // file shorter than its table lists nothing of the chunk it cuts. Its
    // words stay in disk order: each record is turned as it is tested, and
    // only as far as the tests need it.
    buffer.prepare(static_cast<std::size_t>(n) * sizeof(StarRecord));
    if (!selected.read(stars, n)) return ScanStatus::cannotRead;
    // Records passed over one after the other; from a few on, most of the
    // next ones will be too, and they are passed over four at a time while
    // none of them is in the box or past it.
    int passedInRow = scan::skipAfter;
    for (std::int64_t i = 0; i < n; ++i) {
      if (passedInRow >= scan::skipAfter) {
        i = skipper.firstToLookAt(stars, i, n);
        if (i == n) break;
      }
      StarRecord& star = stars[i];
      const std::int32_t ra = fromDiskOrder(star.ra);
      ++passedInRow;
      if (ra < box.raLow) continue;
      // The star file is sorted by right ascension: the first record past the
      // box ends the scan.
      if (ra > box.raHigh) return ScanStatus::ok;
      const std::int32_t spd = fromDiskOrder(star.spd);
      if (spd < box.spdLow || spd > box.spdHigh) continue;
      // In the box: the caller reads the record in host order.
      passedInRow = 0;
      star = {ra, spd, fromDiskOrder(star.magWord)};
      visit(stars, static_cast<std::int32_t>(i + 1), recordBase + i + 1);
    }
    recordBase += n;
  }
  return ScanStatus::ok;
}

}  // namespace vesk
