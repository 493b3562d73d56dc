#include "catalogue/star_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalogue/cio.h"
#include "listing/saveit.h"
#include "textfields/layout_writer.h"
#include "textfields/run_end.h"

namespace vesk {

namespace {

constexpr Layout cannotOpenLayout("(' Cannot Open or Read file: ',A)");
constexpr Layout fatalAccessLayout("(' Fatal Error Accessing ',A)");
constexpr double binWidthDeg = 3.75;
constexpr double unitsPerDeg = 360000;

std::int32_t binOf(double raDeg) {
  const double bin = std::trunc(raDeg / binWidthDeg) + 1;
  return static_cast<std::int32_t>(std::clamp(bin, 1.0, static_cast<double>(binCount)));
}

// A box limit in record units: cut toward zero, never rounded. The limits of
// a planned box lie between 0 and 360 degrees of right ascension and within
// the poles, well inside the range of a record's field.
std::int32_t limitOf(double units) {
  return static_cast<std::int32_t>(std::clamp(std::trunc(units), -2147483648.0, 2147483647.0));
}

// The inclusive limits of the box, in record units.
struct Box {
  std::int32_t raLow;
  std::int32_t raHigh;
  std::int32_t spdLow;
  std::int32_t spdHigh;
};

// Gives the first record from i on that lies in the box or past its end, or
// n when there is none, looking at records four at a time in disk order, as
// the scan would one by one; it may stop early at a record that needs no
// look, which the scan then passes over itself. The records stay as they are.
std::int64_t firstToLookAt(const StarRecord* stars, std::int64_t i, std::int64_t n,
                           const Box& box) {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    const __m128i raLow = _mm_set1_epi32(box.raLow);
    const __m128i raHigh = _mm_set1_epi32(box.raHigh);
    const __m128i spdLow = _mm_set1_epi32(box.spdLow);
    const __m128i spdHigh = _mm_set1_epi32(box.spdHigh);
    // Byte order turned in each 32-bit lane: the bytes of each 16-bit half,
    // then the halves.
    const auto turn = [](__m128i x) {
      x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
      return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
    };
    for (; i + 4 <= n; i += 4) {
      // Four records: ra0 spd0 mag0 ra1 | spd1 mag1 ra2 spd2 | mag2 ra3 spd3 mag3.
      const auto* words = reinterpret_cast<const __m128i*>(stars + i);
      const __m128i a = _mm_loadu_si128(words);
      const __m128i b = _mm_loadu_si128(words + 1);
      const __m128i c = _mm_loadu_si128(words + 2);
      const __m128i ra = turn(_mm_unpacklo_epi64(
          _mm_shuffle_epi32(a, 0x0C),
          _mm_unpacklo_epi32(_mm_shuffle_epi32(b, 0x02), _mm_shuffle_epi32(c, 0x01))));
      const __m128i spd = turn(_mm_unpacklo_epi64(
          _mm_unpacklo_epi32(_mm_shuffle_epi32(a, 0x01), b),
          _mm_unpacklo_epi32(_mm_shuffle_epi32(b, 0x03), _mm_shuffle_epi32(c, 0x02))));
      // A record needs no look when it lies before raLow, or outside the
      // declination limits without being past raHigh.
      const __m128i before = _mm_cmplt_epi32(ra, raLow);
      const __m128i past = _mm_cmpgt_epi32(ra, raHigh);
      const __m128i outside =
          _mm_or_si128(_mm_cmplt_epi32(spd, spdLow), _mm_cmpgt_epi32(spd, spdHigh));
      const __m128i passed = _mm_or_si128(before, _mm_andnot_si128(past, outside));
      if (_mm_movemask_epi8(passed) != 0xFFFF) return i;
    }
  }
#endif
  (void)stars;
  (void)box;
  return i;
}

// Closes the star file however the call ends.
struct StarFile {
  int fd;
  ~StarFile() {
    if (fd >= 0) (void)c_closer(fd);
  }
};

}  // namespace

BinSelection selectBins(const QueryState& query, double raStart, double raEnd) {
  BinSelection selection{binOf(raStart), binOf(raEnd), 0, 0};
  selection.recordBase =
      static_cast<std::int64_t>(query.accFirst[static_cast<std::size_t>(selection.binFirst - 1)]) -
      1;
  for (std::int32_t k = selection.binFirst; k <= selection.binLast; ++k) {
    selection.totalRecords += query.accCount[static_cast<std::size_t>(k - 1)];
  }
  return selection;
}

void scanStars(RunState& run, bool justLoaded, double raStart, double raEnd, double decLow,
               double decHigh) {
  QueryState& query = run.query;
  BinSelection selection = selectBins(query, raStart, raEnd);
  if (justLoaded) {
    // The accelerator file's path ends in its name 'zoneNNNN.acc'.
    std::string path(run.lb.trimmed());
    path.replace(path.size() - 3, 3, "cat");
    run.lb.assign(path);
  }
  const std::string path(run.lb.trimmed());
  const auto fatalError = [&path]() {
    endRun(1, EndChannel::standardOutput, formatLine(fatalAccessLayout, std::string_view(path)));
  };

  const StarFile file{c_roopen(path.c_str())};
  if (file.fd <= 2) {
    endRun(1, EndChannel::standardOutput, formatLine(cannotOpenLayout, std::string_view(path)));
  }
  if (selection.recordBase > 0 &&
      c_position(file.fd, static_cast<off_t>(selection.recordBase * 12)) <= 0) {
    fatalError();
  }
  // Counts that add up to less than nothing describe no star file.
  if (selection.totalRecords < 0) fatalError();

  const std::int64_t chunkCount = (selection.totalRecords - 1) / chunkRecords + 1;
  const std::int64_t lastChunkRecords = selection.totalRecords - (chunkCount - 1) * chunkRecords;
  const Box box{limitOf(raStart * unitsPerDeg), limitOf(raEnd * unitsPerDeg),
                limitOf((decLow + 90) * unitsPerDeg), limitOf((decHigh + 90) * unitsPerDeg)};

  StarRecord* const stars = query.stars.get();
  for (std::int64_t chunk = 1; chunk <= chunkCount; ++chunk) {
    const std::int64_t n = chunk == chunkCount ? lastChunkRecords : chunkRecords;
    // The whole chunk arrives before any record of it is tested, so a star
    // file shorter than its table lists nothing of the chunk it cuts. Its
    // words stay in disk order: each record is turned as it is tested, and
    // only as far as the tests need it.
    if (c_rawread(file.fd, stars, static_cast<int>(n * 12)) != 0) fatalError();
    for (std::int64_t i = 0; i < n; ++i) {
      // Most selected records lie outside the box: pass over four at a time
      // while none of them is in it or past it.
      i = firstToLookAt(stars, i, n, box);
      if (i == n) break;
      StarRecord& star = stars[i];
      const std::int32_t ra = fromDiskOrder(star.ra);
      if (ra < box.raLow) continue;
      // The star file is sorted by right ascension: the first record past the
      // box ends the call.
      if (ra > box.raHigh) return;
      const std::int32_t spd = fromDiskOrder(star.spd);
      if (spd < box.spdLow || spd > box.spdHigh) continue;
      // In the box: the listing writer reads the record in host order.
      star = {ra, spd, fromDiskOrder(star.magWord)};
      saveit(run, static_cast<std::int32_t>(i + 1));
    }
    selection.recordBase += n;
  }
}

}  // namespace vesk
