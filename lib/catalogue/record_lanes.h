#pragma once

#include "catalogue/catalogue_format.h"

#if defined(__x86_64__)
#include <immintrin.h>

// Eight records of a star file, as read (every word in disk order), taken
// apart into one vector per field with the 256-bit instructions (AVX2): a
// record in each lane, in host order. For a caller that has checked that
// the processor has them.

namespace vesk::lanes {

// Eight records are six 16-byte blocks; blocks k and k + 3 make the two
// halves of vector k (k = 0, 1, 2), so that each half holds four records as
// ra0 spd0 mag0 ra1 | spd1 mag1 ra2 spd2 | mag2 ra3 spd3 mag3, every word in
// disk order. A byte shuffle gathers one field of the four records of a half
// into its four lanes and turns each word into host order at the same time.
struct EightRecords {
  __m256i a;
  __m256i b;
  __m256i c;
};

__attribute__((target("avx2"))) inline EightRecords loadEight(const StarRecord* records) {
  const auto* blocks = reinterpret_cast<const __m128i*>(records);
  return {_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(blocks)),
                                  _mm_loadu_si128(blocks + 3), 1),
          _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(blocks + 1)),
                                  _mm_loadu_si128(blocks + 4), 1),
          _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(blocks + 2)),
                                  _mm_loadu_si128(blocks + 5), 1)};
}

__attribute__((target("avx2"))) inline __m256i bothHalves(__m128i half) {
  return _mm256_broadcastsi128_si256(half);
}

// The bytes that a field takes from each of the three vectors.
struct FieldShuffle {
  __m256i fromA;
  __m256i fromB;
  __m256i fromC;
};

__attribute__((target("avx2"))) inline FieldShuffle raShuffle() {
  return {bothHalves(_mm_setr_epi8(3, 2, 1, 0, 15, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1)),
          bothHalves(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 11, 10, 9, 8, -1, -1, -1, -1)),
          bothHalves(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 6, 5, 4))};
}
__attribute__((target("avx2"))) inline FieldShuffle spdShuffle() {
  return {bothHalves(_mm_setr_epi8(7, 6, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
          bothHalves(_mm_setr_epi8(-1, -1, -1, -1, 3, 2, 1, 0, 15, 14, 13, 12, -1, -1, -1, -1)),
          bothHalves(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 11, 10, 9, 8))};
}
__attribute__((target("avx2"))) inline FieldShuffle magShuffle() {
  return {bothHalves(_mm_setr_epi8(11, 10, 9, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
          bothHalves(_mm_setr_epi8(-1, -1, -1, -1, 7, 6, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1)),
          bothHalves(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 3, 2, 1, 0, 15, 14, 13, 12))};
}

// One field of eight records, one record per lane, in host order.
__attribute__((target("avx2"))) inline __m256i gather(const FieldShuffle& field,
                                                      const EightRecords& eight) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(eight.a, field.fromA),
                                         _mm256_shuffle_epi8(eight.b, field.fromB)),
                         _mm256_shuffle_epi8(eight.c, field.fromC));
}

}  // namespace vesk::lanes

#endif
