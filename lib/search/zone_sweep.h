#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "catalogue/record_buffer.h"
#include "catalogue/star_file.h"
#include "catalogue/star_scan.h"
#include "search/match_plan.h"

// One thread's matching of the records of a piece against the boxes of
// the targets' cones: a sweep in right ascension through each stripe of
// south polar distance at once.

namespace vesk {

// A record inside the box of an interval, read from the bins the interval
// reads: a pair for the cone's own test (distance, magnitude).
struct Candidate {
  const Interval* interval;
  StarRecord record;  // host order
  std::int64_t recordNumber;
};

// How records are looked at: the best way the processor allows, or one at
// a time (for tests).
enum class SweepMethod { best, single };

class ZoneSweep {
 public:
  // bufferRecords: records read at once (at least 1).
  explicit ZoneSweep(std::int64_t bufferRecords, SweepMethod method = SweepMethod::best);
  ZoneSweep(const ZoneSweep&) = delete;
  ZoneSweep& operator=(const ZoneSweep&) = delete;

  // Reads the records of piece from file and gives every record inside the
  // box of one of the piece's intervals or of the zone's full intervals,
  // from a bin of the interval (those of the records come from table), to
  // found(candidates, count), some at a time, in no particular order. The
  // records are the candidates' own only during the call. stop() is asked
  // before every read: true ends the piece there. Gives ok (also when
  // stopped), or cannotRead when a read fails (some candidates may have
  // been given).
  template <typename Found, typename Stop>
  ScanStatus run(const ZonePlan& plan, const MatchPiece& piece, const AcceleratorTable& table,
                 const StarFile& file, Found&& found, Stop&& stop);

 private:
  // One interval in one stripe, as the sweep tries it.
  struct Entry {
    std::int32_t raLow;
    std::int32_t raHigh;
    std::int32_t spdLow;
    std::int32_t spdHigh;
    const Interval* interval;
  };
  // A stripe's entries, by raLow: those before next have begun; of those,
  // the ones from window on may not have ended.
  struct Slot {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t next;
    std::uint32_t window;
  };

  // A record in hand: its place among those of the bin, right ascension
  // and south polar distance in host order.
  struct Record {
    std::int64_t index;
    std::int32_t ra;
    std::int32_t spd;
  };

  void enterZone(const ZonePlan& plan);
  void enterPiece(const ZonePlan& plan, const MatchPiece& piece);
  void leavePiece();
  // The records of one bin, words in disk order.
  void sweep(const StarRecord* records, std::int64_t n, std::int32_t bin, std::int64_t firstNumber);
  void sweepPart(std::int64_t first, std::int64_t end);
  void sweepSingly(std::int64_t first, std::int64_t n);
  void sweepEight(std::int64_t first, std::int64_t n);
  void visit(const Record& record, std::int32_t stripe);
  void tryEntries(const Record& record, Entry* entries, Slot& slot);
  void take(const Interval& interval, const Record& record);
  std::int32_t wakeOf(std::int32_t stripe) const;

  RecordBuffer buffer_;
  bool eightAtATime_;
  const ZonePlan* zone_ = nullptr;

  // The records in hand (of one bin), as read.
  const StarRecord* records_ = nullptr;
  std::int32_t bin_ = 0;
  std::int64_t firstNumber_ = 0;

  // By stripe: the right ascension from which a record in it must be
  // tried (the start of its next entry; the lowest value while some entry
  // is open or the zone's full intervals lie in it), and its slot.
  std::vector<std::int32_t> wake_;
  std::vector<std::int32_t> slotOf_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  std::vector<std::int32_t> slotStripes_;
  // The stripes of the piece's intervals, as the entries are made.
  struct Span {
    const Interval* interval;
    std::int32_t first;
    std::int32_t last;
  };
  std::vector<Span> spans_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint64_t> keyed_;  // stripe, then span
  // Intervals tried against every record: the piece's tall ones, by raLow,
  // with a window as a slot has, and the zone's tall full ones.
  std::vector<Entry> tall_;
  Slot tallSlot_{};
  std::vector<Entry> fullTall_;
  std::int32_t tallWake_ = 0;

  // Passing over records that no interval of the piece reaches: the next
  // of the piece's intervals (in pieceIntervals) to begin, the end of
  // them, and how far those begun reach.
  bool skips_ = false;
  std::size_t nextStart_ = 0;
  std::size_t startsEnd_ = 0;
  std::int32_t reach_ = 0;

  std::vector<Candidate> candidates_;
};

template <typename Found, typename Stop>
ScanStatus ZoneSweep::run(const ZonePlan& plan, const MatchPiece& piece,
                          const AcceleratorTable& table, const StarFile& file, Found&& found,
                          Stop&& stop) {
  if (zone_ != &plan) enterZone(plan);
  enterPiece(plan, piece);
  const BinRun& run = plan.runs[piece.run];
  // The bin of the piece's first record: the bins follow one another in
  // the file as the table counts them.
  const auto countOf = [&table](std::int32_t bin) {
    return std::max<std::int64_t>(table.accCount[static_cast<std::size_t>(bin - 1)], 0);
  };
  std::int32_t bin = run.binFirst;
  std::int64_t binEnd = run.records.position + countOf(bin);  // in the file
  ScanStatus status = ScanStatus::ok;
  for (std::int64_t done = 0; done < piece.count && !stop();) {
    const std::int64_t position = piece.position + done;
    const std::int64_t n = std::min(piece.count - done, buffer_.capacity());
    const StarRecord* const records = file.read(position, n, buffer_);
    if (records == nullptr) {
      status = ScanStatus::cannotRead;
      break;
    }
    for (std::int64_t i = 0; i < n;) {
      while (bin < run.binLast && position + i >= binEnd) binEnd += countOf(++bin);
      const std::int64_t end = bin < run.binLast ? std::min(n, binEnd - position) : n;
      sweep(records + i, end - i, bin,
            run.records.firstNumber + (position + i - run.records.position));
      if (!candidates_.empty()) {
        found(static_cast<const Candidate*>(candidates_.data()), candidates_.size());
        candidates_.clear();
      }
      i = end;
    }
    done += n;
  }
  leavePiece();
  return status;
}

}  // namespace vesk
