#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "catalogue/catalogue_format.h"
#include "catalogue/cio.h"
#include "catalogue/magnitude_filter.h"
#include "catalogue/record_select.h"
#include "catalogue/star_buffer.h"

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
// records, reads them chunk by chunk (up to 640,000 records) through buffer
// and hands every record inside the box (boxLimits, all limits inclusive) to
// visit(record, index, recordNumber), in file order: the record in host order
// (valid for the call), its index in its chunk (from 1) and its number in
// the star file (from 1). The star file is sorted by right ascension, so the
// first record past raEnd ends the scan. A chunk is read whole before any
// record of it is handed over, so a file that is short, or cannot be read,
// anywhere in a chunk gives nothing of that chunk; the rest of the chunk
// that holds the first record past the box is read too. With a magnitude
// filter, a record inside the box is handed over only when the filter lists
// its magnitude word. Gives the status; prints nothing and never ends the run
// itself (visit may).
template <typename Visit>
ScanStatus scanStars(const std::string& starPath, const AcceleratorTable& table, double raStart,
                     double raEnd, double decLow, double decHigh, StarBuffer& buffer,
                     const MagnitudeFilter* magnitudes, Visit&& visit);

// The same, handing over the records of a chunk all at once, after the chunk
// has been read whole: visitChunk(held, count, recordBase) with the chunk's
// records for visit, in file order, each in host order with its index in
// the chunk; its number in the star file is recordBase + index. A chunk
// without such records is not handed over.
template <typename VisitChunk>
ScanStatus scanStarChunks(const std::string& starPath, const AcceleratorTable& table,
                          double raStart, double raEnd, double decLow, double decHigh,
                          StarBuffer& buffer, const MagnitudeFilter* magnitudes,
                          VisitChunk&& visitChunk);

// The same without a magnitude filter: every record inside the box.
template <typename Visit>
ScanStatus scanStars(const std::string& starPath, const AcceleratorTable& table, double raStart,
                     double raEnd, double decLow, double decHigh, StarBuffer& buffer,
                     Visit&& visit) {
  return scanStars(starPath, table, raStart, raEnd, decLow, decHigh, buffer, nullptr,
                   std::forward<Visit>(visit));
}

// The parts of a scan that do not depend on the visit.
namespace scan {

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
  // Reads the next n records of a chunk into stars, words in disk order.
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

template <typename VisitChunk>
ScanStatus scanStarChunks(const std::string& starPath, const AcceleratorTable& table,
                          double raStart, double raEnd, double decLow, double decHigh,
                          StarBuffer& buffer, const MagnitudeFilter* magnitudes,
                          VisitChunk&& visitChunk) {
  const scan::SelectedRecords selected(starPath, table, raStart, raEnd);
  if (selected.status() != ScanStatus::ok) return selected.status();
  const RecordSelector selector(boxLimits(raStart, raEnd, decLow, decHigh), magnitudes);
  StarRecord* const piece = buffer.piece();
  HeldRecord* const held = buffer.held();
  std::int64_t recordBase = selected.recordBase();
  for (std::int64_t chunk = 1; chunk <= selected.chunkCount(); ++chunk) {
    const std::int64_t n = selected.chunkSize(chunk);
    // The chunk is read in pieces that stay in the processor's cache while
    // their records are tested; the records inside the box are held back
    // until the whole chunk has arrived. After the first record past the
    // box the rest of the chunk is still read, and only then does the scan
    // end.
    std::int64_t heldCount = 0;
    bool pastTheBox = false;
    for (std::int64_t first = 0; first < n; first += StarBuffer::pieceRecords) {
      const std::int64_t count = std::min(StarBuffer::pieceRecords, n - first);
      if (!selected.read(piece, count)) return ScanStatus::cannotRead;
      if (!pastTheBox) {
        const std::int64_t stop =
            selector.select(piece, count, static_cast<std::int32_t>(first + 1), held, heldCount);
        pastTheBox = stop < count;
      }
    }
    if (heldCount > 0) visitChunk(static_cast<const HeldRecord*>(held), heldCount, recordBase);
    if (pastTheBox) return ScanStatus::ok;
    recordBase += n;
  }
  return ScanStatus::ok;
}

template <typename Visit>
ScanStatus scanStars(const std::string& starPath, const AcceleratorTable& table, double raStart,
                     double raEnd, double decLow, double decHigh, StarBuffer& buffer,
                     const MagnitudeFilter* magnitudes, Visit&& visit) {
  const auto eachRecord = [&visit](const HeldRecord* held, std::int64_t count,
                                   std::int64_t recordBase) {
    for (std::int64_t k = 0; k < count; ++k) {
      visit(held[k].record, held[k].index, recordBase + held[k].index);
    }
  };
  return scanStarChunks(starPath, table, raStart, raEnd, decLow, decHigh, buffer, magnitudes,
                        eachRecord);
}

}  // namespace vesk
