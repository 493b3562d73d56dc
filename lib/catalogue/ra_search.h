#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue_format.h"
#include "catalogue/star_file.h"
#include "catalogue/star_scan.h"

// Finding records in a star file by right ascension, reading only a few
// records to do it: the file is sorted by right ascension, bin after bin,
// so a search of the records alone finds where a range begins and ends.
// For a reader that wants only the records of a range, not those of its
// bins from their start.

namespace vesk {

// Records that follow one another in a star file.
struct RecordSpan {
  std::int64_t position;     // records ahead of the first in the file, from 0
  std::int64_t count;        // negative for a damaged table
  std::int64_t firstNumber;  // the first's record number, as the scan gives it
};

// The records of bins binFirst to binLast (1 to 96, binFirst <= binLast)
// of a zone's table, where the scan reads them: from the first record of
// binFirst, as many as the bins count. A table whose first record there is
// 0 or less (damage) has them read from the file's start, numbered from
// that first record, as the scan does.
RecordSpan binSpan(const AcceleratorTable& table, std::int32_t binFirst, std::int32_t binLast);

// Whether file holds every record of span: ok; cannotRead for a negative
// count or a file that ends before the span does.
ScanStatus checkSpan(const StarFile& file, const RecordSpan& span);

// For each of keys[0..keyCount) (right ascensions in record units, in
// ascending order), the place in span (0 to span.count) of its first record
// whose ra is at least the key, into places[0..keyCount). The searches
// share their reads: single records to halve a range, then the rest of it
// (at most 512 records) at once. Gives ok; the status of checkSpan for a
// span the file does not hold; cannotRead when a read fails. The answers
// are those of a search of records sorted by ra; for a file that is not,
// they are places in the span all the same. Prints nothing.
ScanStatus raLowerBounds(const StarFile& file, const RecordSpan& span, const std::int64_t* keys,
                         std::size_t keyCount, std::int64_t* places);

// The part of span whose records have raLow <= ra <= raHigh (record
// units), for a file sorted by ra: empty, at the place where such records
// would be, when there is none. Statuses as for raLowerBounds.
ScanStatus raPart(const StarFile& file, const RecordSpan& span, std::int32_t raLow,
                  std::int32_t raHigh, RecordSpan& part);

// The records that a scan of the segment raStart to raEnd (degrees) of one
// zone band looks at, whatever the band's declinations: those of its bins
// (selectBins) inside its right ascension limits (boxLimits). Statuses as
// for raLowerBounds.
ScanStatus locateSegment(const StarFile& file, const AcceleratorTable& table, double raStart,
                         double raEnd, RecordSpan& part);

}  // namespace vesk
