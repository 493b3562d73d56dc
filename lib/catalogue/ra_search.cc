#include "catalogue/ra_search.h"

#include <algorithm>
#include <array>
#include <vector>

#include "catalogue/cio.h"
#include "catalogue/record_range.h"

namespace vesk {

namespace {

// The most records of a range read at once to end its search: a few pages,
// which cost hardly more to read than one record.
constexpr std::int64_t leafRecords = 512;

// Keys keys[keyFirst..keyEnd) have their places in lo to hi.
struct Search {
  std::int64_t lo;
  std::int64_t hi;
  std::size_t keyFirst;
  std::size_t keyEnd;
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
  std::array<StarRecord, leafRecords> leaf;
  std::vector<Search> searches;
  if (keyCount > 0) searches.push_back({0, span.count, 0, keyCount});
  while (!searches.empty()) {
    const Search s = searches.back();
    searches.pop_back();
    if (s.hi - s.lo <= leafRecords) {
      const std::int64_t n = s.hi - s.lo;
      if (n > 0 && !file.read(span.position + s.lo, n, leaf.data())) {
        return ScanStatus::cannotRead;
      }
      const StarRecord* const begin = leaf.data();
      const StarRecord* const end = begin + n;
      for (std::size_t k = s.keyFirst; k < s.keyEnd; ++k) {
        const StarRecord* const first = std::lower_bound(
            begin, end, keys[k],
            [](const StarRecord& r, std::int64_t key) { return fromDiskOrder(r.ra) < key; });
        places[k] = s.lo + (first - begin);
      }
      continue;
    }
    const std::int64_t mid = s.lo + (s.hi - s.lo) / 2;
    StarRecord probe{};
    if (!file.read(span.position + mid, 1, &probe)) return ScanStatus::cannotRead;
    const std::int32_t ra = fromDiskOrder(probe.ra);
    // Keys up to the probe's ra have their first record at or before it;
    // the others after it.
    const std::size_t split = static_cast<std::size_t>(
        std::upper_bound(keys + s.keyFirst, keys + s.keyEnd, static_cast<std::int64_t>(ra)) - keys);
    if (split < s.keyEnd) searches.push_back({mid + 1, s.hi, split, s.keyEnd});
    if (split > s.keyFirst) searches.push_back({s.lo, mid, s.keyFirst, split});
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
