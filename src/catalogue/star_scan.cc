#include "catalogue/star_scan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "catalogue/cio.h"
#include "catalogue/record_skip.h"
#include "listing/saveit.h"
#include "textfields/layout_writer.h"
#include "textfields/run_end.h"

namespace vesk {

namespace {

constexpr Layout cannotOpenLayout("(' Cannot Open or Read file: ',A)");
constexpr Layout fatalAccessLayout("(' Fatal Error Accessing ',A)");
constexpr double binWidthDeg = 3.75;
constexpr double unitsPerDeg = 360000;
// Records passed over in a row before they are passed over four at a time.
constexpr int skipAfter = 8;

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
  const BinSelection selection = selectBins(query, raStart, raEnd);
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

  const RecordSkipper skipper(box);
  StarRecord* const stars = query.stars.get();
  for (std::int64_t chunk = 1; chunk <= chunkCount; ++chunk) {
    const std::int64_t n = chunk == chunkCount ? lastChunkRecords : chunkRecords;
    // The whole chunk arrives before any record of it is tested, so a star
    // file shorter than its table lists nothing of the chunk it cuts. Its
    // words stay in disk order: each record is turned as it is tested, and
    // only as far as the tests need it.
    query.stars.prepare(static_cast<std::size_t>(n * 12));
    if (c_rawread(file.fd, stars, static_cast<int>(n * 12)) != 0) fatalError();
    // Records passed over one after the other; from a few on, most of the
    // next ones will be too, and they are passed over four at a time while
    // none of them is in the box or past it.
    int passedInRow = skipAfter;
    for (std::int64_t i = 0; i < n; ++i) {
      if (passedInRow >= skipAfter) {
        i = skipper.firstToLookAt(stars, i, n);
        if (i == n) break;
      }
      StarRecord& star = stars[i];
      const std::int32_t ra = fromDiskOrder(star.ra);
      ++passedInRow;
      if (ra < box.raLow) continue;
      // The star file is sorted by right ascension: the first record past the
      // box ends the call.
      if (ra > box.raHigh) return;
      const std::int32_t spd = fromDiskOrder(star.spd);
      if (spd < box.spdLow || spd > box.spdHigh) continue;
      // In the box: the listing writer reads the record in host order.
      passedInRow = 0;
      star = {ra, spd, fromDiskOrder(star.magWord)};
      saveit(run, static_cast<std::int32_t>(i + 1));
    }
  }
}

}  // namespace vesk
