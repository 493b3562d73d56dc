#include "catalogue/ra_search.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "catalogue/cio.h"
#include "catalogue/record_range.h"

namespace vesk {

namespace {

// Records read at once: a few pages, which cost hardly more to read than
// one record.
constexpr std::int64_t windowRecords = 512;

// The records of a span read a window at a time, the last window kept.
class Windows {
 public:
  Windows(const StarFile& file, const RecordSpan& span) : file_(file), span_(span) {}

  // Reads the window of records first to first + count (places in the
  // span); false when the read fails.
  bool read(std::int64_t first, std::int64_t count) {
    if (first == first_ && count == count_) return true;
    first_ = first;
    count_ = 0;
    if (count > 0 && !file_.read(span_.position + first, count, records_.data())) return false;
    count_ = count;
    return true;
  }
  std::int64_t first() const { return first_; }
  std::int64_t end() const { return first_ + count_; }
  std::int32_t raAt(std::int64_t place) const {
    return fromDiskOrder(records_[static_cast<std::size_t>(place - first_)].ra);
  }
  // The place of the window's first record whose ra is at least key (the
  // window's end when there is none).
  std::int64_t lowerBound(std::int64_t key) const {
    const StarRecord* const begin = records_.data();
    const StarRecord* const found = std::lower_bound(
        begin, begin + count_, key,
        [](const StarRecord& r, std::int64_t k) { return fromDiskOrder(r.ra) < k; });
    return first_ + (found - begin);
  }

 private:
  const StarFile& file_;
  const RecordSpan& span_;
  std::array<StarRecord, windowRecords> records_;
  std::int64_t first_ = -1;
  std::int64_t count_ = 0;
};

}  // namespace

RecordSpan binSpan(const AcceleratorTable& table, std::int32_t binFirst, std::int32_t binLast) {
  const BinSelection selection = selectBinRange(table, binFirst, binLast);
  return {std::max<std::int64_t>(selection.recordBase, 0), selection.totalRecords,
          selection.recordBase + 1};
}

ScanStatus checkSpan(const StarFile& file, const RecordSpan& span) {
  if (file.status() != ScanStatus::ok) return file.status();
  if (span.count < 0 || span.position + span.count > file.records()) return ScanStatus::cannotRead;
  return ScanStatus::ok;
}

ScanStatus raLowerBounds(const StarFile& file, const RecordSpan& span, const std::int64_t* keys,
                         std::size_t keyCount, std::int64_t* places) {
  if (const ScanStatus status = checkSpan(file, span); status != ScanStatus::ok) return status;
  if (keyCount == 0) return ScanStatus::ok;
  Windows window(file, span);
  const std::int64_t count = span.count;
  // The right ascensions at the span's ends bound those between.
  if (!window.read(std::max<std::int64_t>(count - windowRecords, 0),
                   std::min(count, windowRecords))) {
    return ScanStatus::cannotRead;
  }
  const std::int64_t lastRa = count > 0 ? window.raAt(count - 1) : 0;
  // Keys go up, and so do their places: each search begins where the one
  // before ended, and its first guess goes from there as far as the records
  // of the last window are apart in right ascension.
  std::int64_t from = 0;
  std::int64_t fromRa =
      count > 0 ? window.raAt(std::max<std::int64_t>(count - windowRecords, 0)) : 0;
  double density = 0;  // records per unit of right ascension, where last read
  bool haveFrom = false;
  for (std::size_t k = 0; k < keyCount; ++k) {
    const std::int64_t key = keys[k];
    // The place lies in lo to hi: the records before lo have ra below the
    // key (from loRa on), those from hi on at least the key (hiRa at most
    // just before hi).
    std::int64_t lo = from;
    std::int64_t hi = count;
    std::int64_t loRa = haveFrom ? fromRa : std::numeric_limits<std::int32_t>::min();
    std::int64_t hiRa = lastRa;
    bool halve = false;
    bool first = true;
    for (;;) {
      if (window.first() <= lo && hi <= window.end() && window.end() > window.first()) {
        lo = std::clamp(window.lowerBound(key), lo, hi);
        break;
      }
      if (hi - lo <= windowRecords) {
        if (!window.read(lo, hi - lo)) return ScanStatus::cannotRead;
        lo = window.lowerBound(key);
        break;
      }
      // The records are nearly even in right ascension over short spans: a
      // window around where the key falls between what is known holds it
      // at once, most of the time. A step that does not halve the span is
      // followed by one that does, so that uneven records cost at most a
      // binary search.
      std::int64_t guess = lo + (hi - lo) / 2;
      if (first && haveFrom && density > 0) {
        guess = lo + static_cast<std::int64_t>(std::min(static_cast<double>(key - loRa) * density,
                                                        static_cast<double>(hi - lo)));
      } else if (!halve && hiRa > loRa && loRa > std::numeric_limits<std::int32_t>::min()) {
        const double share = static_cast<double>(key - loRa) / static_cast<double>(hiRa - loRa);
        guess = lo + static_cast<std::int64_t>(std::clamp(share, 0.0, 1.0) *
                                               static_cast<double>(hi - lo));
      }
      first = false;
      const std::int64_t start = std::clamp(guess - windowRecords / 2, lo, hi - windowRecords);
      if (!window.read(start, windowRecords)) return ScanStatus::cannotRead;
      const std::int64_t before = hi - lo;
      const std::int64_t startRa = window.raAt(start);
      const std::int64_t endRa = window.raAt(start + windowRecords - 1);
      if (endRa > startRa)
        density = static_cast<double>(windowRecords - 1) / static_cast<double>(endRa - startRa);
      if (key <= startRa) {
        hi = start;
        hiRa = startRa;
      } else if (key > endRa) {
        lo = start + windowRecords;
        loRa = endRa;
      } else {
        lo = window.lowerBound(key);
        break;
      }
      halve = 2 * (hi - lo) > before;
    }
    places[k] = lo;
    from = lo;
    fromRa = key;
    haveFrom = true;
  }
  return ScanStatus::ok;
}

ScanStatus raPart(const StarFile& file, const RecordSpan& span, std::int32_t raLow,
                  std::int32_t raHigh, RecordSpan& part) {
  const std::int64_t keys[2] = {raLow, std::max<std::int64_t>(raLow, std::int64_t{raHigh} + 1)};
  std::int64_t places[2] = {0, 0};
  const ScanStatus status = raLowerBounds(file, span, keys, 2, places);
  if (status != ScanStatus::ok) return status;
  part = {span.position + places[0], places[1] - places[0], span.firstNumber + places[0]};
  return ScanStatus::ok;
}

ScanStatus locateSegment(const StarFile& file, const AcceleratorTable& table, double raStart,
                         double raEnd, RecordSpan& part) {
  const BinSelection selection = selectBins(table, raStart, raEnd);
  const Box limits = boxLimits(raStart, raEnd, 0, 0);
  return raPart(file, binSpan(table, selection.binFirst, selection.binLast), limits.raLow,
                limits.raHigh, part);
}

}  // namespace vesk
