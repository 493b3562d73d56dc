#include "catalogue/record_skip.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace vesk {

namespace {

#if defined(__SSE2__)
// The box limits in the four lanes of a vector.
struct BoxLanes {
  __m128i raLow;
  __m128i raHigh;
  __m128i spdLow;
  __m128i spdHigh;
};

// The right ascensions and south polar distances of four records, in host
// order, one record per lane.
struct RecordLanes {
  __m128i ra;
  __m128i spd;
};

// Whether each of four records needs no look: it lies before raLow, or
// outside the declination limits without being past raHigh. Gives the byte
// mask of the lanes, all ones when none needs a look.
[[gnu::always_inline]] inline int passedLanes(const RecordLanes& r, const BoxLanes& box) {
  const __m128i before = _mm_cmplt_epi32(r.ra, box.raLow);
  const __m128i past = _mm_cmpgt_epi32(r.ra, box.raHigh);
  const __m128i outside =
      _mm_or_si128(_mm_cmplt_epi32(r.spd, box.spdLow), _mm_cmpgt_epi32(r.spd, box.spdHigh));
  return _mm_movemask_epi8(_mm_or_si128(before, _mm_andnot_si128(past, outside)));
}

// Four records are three vectors: ra0 spd0 mag0 ra1 | spd1 mag1 ra2 spd2 |
// mag2 ra3 spd3 mag3, each word in disk order.

// With the baseline instruction set: words moved into place by shuffles,
// then each lane's bytes turned (the bytes of each 16-bit half, then the
// halves).
std::int64_t passOverPlain(const StarRecord* stars, std::int64_t i, std::int64_t n,
                           const BoxLanes& box) {
  const auto turn = [](__m128i x) {
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
  };
  for (; i + 4 <= n; i += 4) {
    const auto* words = reinterpret_cast<const __m128i*>(stars + i);
    const __m128i a = _mm_loadu_si128(words);
    const __m128i b = _mm_loadu_si128(words + 1);
    const __m128i c = _mm_loadu_si128(words + 2);
    const RecordLanes r{turn(_mm_unpacklo_epi64(_mm_shuffle_epi32(a, 0x0C),
                                                _mm_unpacklo_epi32(_mm_shuffle_epi32(b, 0x02),
                                                                   _mm_shuffle_epi32(c, 0x01)))),
                        turn(_mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_shuffle_epi32(a, 0x01), b),
                                                _mm_unpacklo_epi32(_mm_shuffle_epi32(b, 0x03),
                                                                   _mm_shuffle_epi32(c, 0x02))))};
    if (passedLanes(r, box) != 0xFFFF) break;
  }
  return i;
}

// With byte shuffles (SSSE3): each lane gathered and turned at once.
__attribute__((target("ssse3"))) std::int64_t passOverShuffled(const StarRecord* stars,
                                                               std::int64_t i, std::int64_t n,
                                                               const BoxLanes& box) {
  const __m128i raFromA = _mm_setr_epi8(3, 2, 1, 0, 15, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i raFromB =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 11, 10, 9, 8, -1, -1, -1, -1);
  const __m128i raFromC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 6, 5, 4);
  const __m128i spdFromA =
      _mm_setr_epi8(7, 6, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i spdFromB =
      _mm_setr_epi8(-1, -1, -1, -1, 3, 2, 1, 0, 15, 14, 13, 12, -1, -1, -1, -1);
  const __m128i spdFromC =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 11, 10, 9, 8);
  for (; i + 4 <= n; i += 4) {
    const auto* words = reinterpret_cast<const __m128i*>(stars + i);
    const __m128i a = _mm_loadu_si128(words);
    const __m128i b = _mm_loadu_si128(words + 1);
    const __m128i c = _mm_loadu_si128(words + 2);
    const RecordLanes r{
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, raFromA), _mm_shuffle_epi8(b, raFromB)),
                     _mm_shuffle_epi8(c, raFromC)),
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, spdFromA), _mm_shuffle_epi8(b, spdFromB)),
                     _mm_shuffle_epi8(c, spdFromC))};
    if (passedLanes(r, box) != 0xFFFF) break;
  }
  return i;
}
#endif

}  // namespace

RecordSkipper::RecordSkipper(const Box& box, SkipMethod method) : box_(box), shuffles_(false) {
#if defined(__SSE2__)
  static const bool canShuffle = __builtin_cpu_supports("ssse3");
  shuffles_ = method == SkipMethod::shuffled || (method == SkipMethod::best && canShuffle);
#else
  (void)method;
#endif
}

std::int64_t RecordSkipper::firstToLookAt(const StarRecord* stars, std::int64_t i,
                                          std::int64_t n) const {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    const BoxLanes lanes{_mm_set1_epi32(box_.raLow), _mm_set1_epi32(box_.raHigh),
                         _mm_set1_epi32(box_.spdLow), _mm_set1_epi32(box_.spdHigh)};
    return shuffles_ ? passOverShuffled(stars, i, n, lanes) : passOverPlain(stars, i, n, lanes);
  }
#endif
  (void)stars;
  (void)n;
  return i;
}

}  // namespace vesk
