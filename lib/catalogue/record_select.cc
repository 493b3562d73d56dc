/*
 * Picks from star records in disk order, sorted by ascending right ascension, those inside a box
 * and, when a filter is given, with a listed magnitude word. The constructor settles once whether
 * to work in groups of eight; select then runs the group pass over whole groups and the single
 * pass over the rest. Both append to one held array through a shared count, and both stop at the
 * first record past the box, since in sorted records the later ones lie past it too.
 */
#include "catalogue/record_select.h"

#include <bit>

#include "catalogue/cio.h"
#include "catalogue/record_lanes.h"

namespace vesk {

namespace {

// Appends a record inside the box, turned into host order.
[[gnu::always_inline]] inline void hold(const StarRecord& record, std::int32_t index,
                                        HeldRecord* held, std::int64_t& heldCount) {
  held[heldCount++] = {
      {fromDiskOrder(record.ra), fromDiskOrder(record.spd), fromDiskOrder(record.magWord)}, index};
}

// Gives the index within records of the first one past raHigh, or n when there is none. Records
// below raLow are only passed over, since later ones may still be inside; a value equal to a limit
// is inside.
std::int64_t selectSingly(const StarRecord* records, std::int64_t n, std::int32_t firstIndex,
                          HeldRecord* held, std::int64_t& heldCount, const Box& box,
                          const MagnitudeFilter* magnitudes) {
  for (std::int64_t i = 0; i < n; ++i) {
    const StarRecord& record = records[i];
    const std::int32_t ra = fromDiskOrder(record.ra);
    if (ra < box.raLow) continue;
    if (ra > box.raHigh) return i;
    const std::int32_t spd = fromDiskOrder(record.spd);
    if (spd < box.spdLow || spd > box.spdHigh) continue;
    const std::int32_t magWord = fromDiskOrder(record.magWord);
    if (magnitudes != nullptr && !magnitudes->lists(magWord)) continue;
    held[heldCount++] = {{ra, spd, magWord}, firstIndex + static_cast<std::int32_t>(i)};
  }
  return n;
}

#if defined(__x86_64__)
// Picks the same records in the same order as selectSingly, but only from whole groups of eight:
// with n = 20 and nothing past the box it returns 16 and leaves the last four to the caller.
__attribute__((target("avx2"))) std::int64_t selectEight(const StarRecord* records, std::int64_t n,
                                                         std::int32_t firstIndex, HeldRecord* held,
                                                         std::int64_t& heldCount, const Box& box,
                                                         const MagnitudeFilter::Bounds* bounds) {
  const lanes::FieldShuffle ra = lanes::raShuffle();
  const lanes::FieldShuffle spd = lanes::spdShuffle();
  const lanes::FieldShuffle mag = lanes::magShuffle();
  const __m256i raLow = _mm256_set1_epi32(box.raLow);
  const __m256i raHigh = _mm256_set1_epi32(box.raHigh);
  const __m256i spdLow = _mm256_set1_epi32(box.spdLow);
  const __m256i spdHigh = _mm256_set1_epi32(box.spdHigh);
  // The magnitude word's groups: w / 10^6 is (w * 1125899907) >> 50 for
  // every w up to 2^31 (the absolute value of the most negative word), and
  // u / 1000 for u = w mod 10^6 is the single-precision product u * 0.001f
  // cut to a whole number (u is exact, and 0.001f lies just above 0.001, so
  // the product never falls below the whole number it should be and stays
  // more than 0.0009 below the next).
  const __m256i millionMagic = _mm256_set1_epi32(1125899907);
  const __m256i million = _mm256_set1_epi32(1000000);
  const __m256i thousand = _mm256_set1_epi32(1000);
  const __m256 thousandth = _mm256_set1_ps(0.001f);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i neither = _mm256_set1_epi32(neitherGroup);
  const __m256i redBelow = _mm256_set1_epi32(bounds != nullptr ? bounds->redBelow : 0);
  const __m256i blueBelow = _mm256_set1_epi32(bounds != nullptr ? bounds->blueBelow : 0);

  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const lanes::EightRecords eight = lanes::loadEight(records + i);
    const __m256i raLanes = lanes::gather(ra, eight);
    const __m256i spdLanes = lanes::gather(spd, eight);
    const __m256i past = _mm256_cmpgt_epi32(raLanes, raHigh);
    const __m256i passedOver = _mm256_or_si256(
        _mm256_cmpgt_epi32(raLow, raLanes), _mm256_or_si256(_mm256_cmpgt_epi32(spdLow, spdLanes),
                                                            _mm256_cmpgt_epi32(spdLanes, spdHigh)));
    __m256i notPicked = passedOver;
    if (bounds != nullptr) {
      const __m256i w = _mm256_abs_epi32(lanes::gather(mag, eight));
      // The multiply takes only the even 32-bit lanes and fills 64 bits for each, so the odd lanes
      // are shifted down, multiplied apart and blended back. For w = 12345678 the steps give
      // millions 12, u 345678, blue 345 and red 678.
      const __m256i evenMillions = _mm256_srli_epi64(_mm256_mul_epu32(w, millionMagic), 50);
      const __m256i oddMillions =
          _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(w, 32), millionMagic), 50);
      const __m256i millions =
          _mm256_blend_epi32(evenMillions, _mm256_slli_epi64(oddMillions, 32), 0xAA);
      const __m256i u = _mm256_sub_epi32(w, _mm256_mullo_epi32(millions, million));
      const __m256i blue = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(u), thousandth));
      const __m256i red = _mm256_sub_epi32(u, _mm256_mullo_epi32(blue, thousand));
      const __m256i redShown =
          _mm256_and_si256(_mm256_cmpgt_epi32(red, zero), _mm256_cmpgt_epi32(redBelow, red));
      const __m256i redAbsent =
          _mm256_or_si256(_mm256_cmpeq_epi32(red, zero), _mm256_cmpgt_epi32(red, neither));
      const __m256i blueShown =
          _mm256_and_si256(_mm256_cmpgt_epi32(blue, zero), _mm256_cmpgt_epi32(blueBelow, blue));
      // Red lists a word when it is above 0 and under redBelow, unless blue equals neitherGroup.
      // Blue decides only when red is 0 or above neitherGroup.
      const __m256i listed =
          _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi32(blue, neither), redShown),
                          _mm256_and_si256(redAbsent, blueShown));
      notPicked = _mm256_or_si256(notPicked, _mm256_cmpeq_epi32(listed, zero));
    }
    const auto pastLanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(past)));
    auto picked =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(notPicked))) & 0xFFu;
    // Only the records before the first one past the box count.
    const unsigned before = pastLanes == 0 ? 0xFFu : (1u << std::countr_zero(pastLanes)) - 1;
    // With lanes 5 to 7 past the box, before is 31, which keeps lanes 0 to 4. Clearing the lowest
    // set bit each time holds the records in file order.
    for (picked &= before; picked != 0; picked &= picked - 1) {
      const int k = std::countr_zero(picked);
      hold(records[i + k], firstIndex + static_cast<std::int32_t>(i + k), held, heldCount);
    }
    if (pastLanes != 0) return i + std::countr_zero(pastLanes);
  }
  return i;
}
#endif

}  // namespace

// A filter without bounds means one record at a time, even when eightAtATime is asked for. Only
// best asks the processor, so a caller naming eightAtATime must know that it has AVX2.
RecordSelector::RecordSelector(const Box& box, const MagnitudeFilter* magnitudes,
                               SelectMethod method)
    : box_(box), magnitudes_(magnitudes), eightAtATime_(false) {
#if defined(__x86_64__)
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  // Eight at a time judges magnitude words by the filter's bounds.
  const bool possible = magnitudes == nullptr || magnitudes->bounds().has_value();
  eightAtATime_ = possible && (method == SelectMethod::eightAtATime ||
                               (method == SelectMethod::best && hasAvx2));
#else
  (void)method;
#endif
}

// heldCount goes on from the caller's value, so several calls can append to one array; held needs
// room for up to n more records.
std::int64_t RecordSelector::select(const StarRecord* records, std::int64_t n,
                                    std::int32_t firstIndex, HeldRecord* held,
                                    std::int64_t& heldCount) const {
  std::int64_t i = 0;
#if defined(__x86_64__)
  if (eightAtATime_) {
    const MagnitudeFilter::Bounds* bounds =
        magnitudes_ != nullptr ? &*magnitudes_->bounds() : nullptr;
    i = selectEight(records, n, firstIndex, held, heldCount, box_, bounds);
    // With n = 20 a result of 16 means that both groups were used up, and the single pass goes on
    // with records 16 to 19; a lower result is a stop.
    if (i < n - n % 8) return i;  // stopped at a record past the box
  }
#endif
  // The records left over, fewer than eight when eight are taken at a time.
  return i + selectSingly(records + i, n - i, firstIndex + static_cast<std::int32_t>(i), held,
                          heldCount, box_, magnitudes_);
}

}  // namespace vesk
