#pragma once

#include <cstdint>

#include "catalogue/catalogue_format.h"
#include "catalogue/magnitude_filter.h"
#include "catalogue/star_buffer.h"

namespace vesk {

// The inclusive limits of a box, in record units.
struct Box {
  std::int32_t raLow;
  std::int32_t raHigh;
  std::int32_t spdLow;
  std::int32_t spdHigh;
};

// How records are looked at: the best way the processor allows, or one of
// the ways in particular (for tests): one at a time, or eight at a time with
// the 256-bit instructions (AVX2).
enum class SelectMethod { best, single, eightAtATime };

// Picks out of the pieces of a chunk the records that a scan hands over, for
// one box and, optionally, one magnitude filter.
class RecordSelector {
 public:
  // magnitudes may be null: then every record inside the box is picked. A
  // filter must outlive the selector.
  explicit RecordSelector(const Box& box, const MagnitudeFilter* magnitudes = nullptr,
                          SelectMethod method = SelectMethod::best);

  // Looks at records[0..n) (words in disk order) as the scan does, one after
  // the other, until the first record past raHigh (the star file is sorted by
  // right ascension, so it ends the scan): a record before raLow or outside
  // the declination limits is passed over, and one inside the box, when the
  // filter lists its magnitude word or there is no filter, is appended to
  // held[heldCount++] in host order with its index firstIndex + its place.
  // Gives the place of the first record past raHigh, or n when there is none.
  // The records stay as they are.
  std::int64_t select(const StarRecord* records, std::int64_t n, std::int32_t firstIndex,
                      HeldRecord* held, std::int64_t& heldCount) const;

 private:
  Box box_;
  const MagnitudeFilter* magnitudes_;
  bool eightAtATime_;
};

}  // namespace vesk
