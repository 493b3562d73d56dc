#include "catalogue/star_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "catalogue/cio.h"
#include "catalogue/magnitude_filter.h"
#include "catalogue/star_decoding.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk {
namespace {

using test::ScratchDir;
using test::tableOf;
using test::writeStarFile;

struct Visited {
  std::int32_t index;
  std::int64_t recordNumber;
  std::int32_t ra;
  std::int32_t spd;
  std::int32_t magWord;
  bool operator==(const Visited&) const = default;
};

struct Scan {
  ScanStatus status;
  std::vector<Visited> visited;
};

Scan scanOf(const std::string& path, const AcceleratorTable& table, double raStart, double raEnd,
            double decLow, double decHigh, const MagnitudeFilter* magnitudes = nullptr) {
  StarBuffer buffer;
  Scan scan{ScanStatus::ok, {}};
  const auto visit = [&scan](const StarRecord& star, std::int32_t index,
                             std::int64_t recordNumber) {
    scan.visited.push_back({index, recordNumber, star.ra, star.spd, star.magWord});
  };
  scan.status = scanStars(path, table, raStart, raEnd, decLow, decHigh, buffer, magnitudes, visit);
  return scan;
}

// The scan as a model of the whole file in memory: each chunk read whole
// (a file too short for it ends the scan with nothing of it), then tested
// one record at a time.
Scan modelScan(const std::vector<StarRecord>& file, std::size_t fileRecords,
               const AcceleratorTable& table, double raStart, double raEnd, double decLow,
               double decHigh, const float* maglim) {
  const BinSelection selection = selectBins(table, raStart, raEnd);
  const Box box = boxLimits(raStart, raEnd, decLow, decHigh);
  Scan scan{ScanStatus::ok, {}};
  std::int64_t base = selection.recordBase;
  const std::int64_t chunkCount = (selection.totalRecords - 1) / chunkRecords + 1;
  for (std::int64_t chunk = 1; chunk <= chunkCount; ++chunk) {
    const std::int64_t n = chunk == chunkCount
                               ? selection.totalRecords - (chunkCount - 1) * chunkRecords
                               : chunkRecords;
    if (base + n > static_cast<std::int64_t>(fileRecords)) {
      scan.status = ScanStatus::cannotRead;
      return scan;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      const StarRecord& r = file[static_cast<std::size_t>(base + i)];
      if (r.ra < box.raLow) continue;
      if (r.ra > box.raHigh) return scan;
      if (r.spd < box.spdLow || r.spd > box.spdHigh) continue;
      if (maglim != nullptr) {
        const Magnitudes m = unpackMagnitudes(r.magWord);
        if (sexagesimalVariant(markMissing(m.magRed), markMissing(m.magBlue), *maglim) ==
            LineVariant::none) {
          continue;
        }
      }
      scan.visited.push_back(
          {static_cast<std::int32_t>(i + 1), base + i + 1, r.ra, r.spd, r.magWord});
    }
    base += n;
  }
  return scan;
}

constexpr std::int32_t deg = unitsPerDegree;

TEST(SelectBins, TakesTheBinsOfBothEnds) {
  const AcceleratorTable table = tableOf(std::vector<std::int32_t>(96, 10));
  struct Case {
    double raStart, raEnd;
    std::int32_t binFirst, binLast;
    std::int64_t recordBase, totalRecords;
  };
  const Case cases[] = {
      {10.0, 12.0, 3, 4, 20, 20}, {350.0, 360.0, 94, 96, 930, 30},  // 360 would be bin 97
      {7.5, 7.5, 3, 3, 20, 10},  // a boundary belongs to the bin above
      {0.0, 0.0, 1, 1, 0, 10},    {0.0, 360.0, 1, 96, 0, 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raStart);
    const BinSelection selection = selectBins(table, c.raStart, c.raEnd);
    EXPECT_EQ(c.binFirst, selection.binFirst);
    EXPECT_EQ(c.binLast, selection.binLast);
    EXPECT_EQ(c.recordBase, selection.recordBase);
    EXPECT_EQ(c.totalRecords, selection.totalRecords);
  }
}

TEST(BoxLimits, CutsTowardZero) {
  const Box box = boxLimits(10.000001, 12.0000099, -90.0, 7.5 - 90.0);
  EXPECT_EQ(3600000, box.raLow);
  EXPECT_EQ(4320003, box.raHigh);
  EXPECT_EQ(0, box.spdLow);
  EXPECT_EQ(2700000, box.spdHigh);
}

TEST(ScanStars, HandsOverTheRecordsInsideTheBoxInFileOrder) {
  ScratchDir dir;
  const std::string path = dir.file("zone0900.cat");
  const std::int32_t spd0 = 90 * deg;  // declination 0
  // Bin 1 (0 to 3.75 degrees) and bin 2. The box: ra 1 to 2 degrees,
  // declination 0.5 to 1, every limit inclusive.
  writeStarFile(path, {
                          {1 * deg - 1, spd0 + deg, 1},          // before raLow
                          {1 * deg, spd0 + deg / 2, 2},          // on raLow and spdLow
                          {1 * deg + 5, spd0 + deg / 2 - 1, 3},  // below spdLow
                          {1 * deg + 6, spd0 + deg + 1, 4},      // above spdHigh
                          {1 * deg + 7, spd0 + deg, -5},         // on spdHigh, negative word
                          {2 * deg, spd0 + deg * 3 / 4, 6},      // on raHigh
                          {2 * deg + 1, spd0 + deg * 3 / 4, 7},  // past the box: the end
                          {1 * deg + 8, spd0 + deg * 3 / 4, 8},  // never looked at
                          {4 * deg, spd0 + deg * 3 / 4, 9},      // bin 2
                      });
  const Scan scan = scanOf(path, tableOf({8, 1}), 1.0, 2.0, 0.5, 1.0);
  EXPECT_EQ(ScanStatus::ok, scan.status);
  const std::vector<Visited> want = {
      {2, 2, 1 * deg, spd0 + deg / 2, 2},
      {5, 5, 1 * deg + 7, spd0 + deg, -5},
      {6, 6, 2 * deg, spd0 + deg * 3 / 4, 6},
  };
  EXPECT_EQ(want, scan.visited);
}

TEST(ScanStars, NumbersRecordsFromTheFirstSelectedBin) {
  ScratchDir dir;
  const std::string path = dir.file("zone0900.cat");
  const std::int32_t spd0 = 90 * deg;
  std::vector<StarRecord> stars;
  for (std::int32_t i = 0; i < 5; ++i) stars.push_back({i * deg / 10, spd0, i});      // bin 1
  for (std::int32_t i = 0; i < 3; ++i) stars.push_back({4 * deg + i, spd0, 10 + i});  // bin 2
  writeStarFile(path, stars);
  const Scan scan = scanOf(path, tableOf({5, 3}), 4.0, 5.0, -1.0, 1.0);
  ASSERT_EQ(3u, scan.visited.size());
  // The chunk starts at the first record of bin 2, record 6 of the file.
  EXPECT_EQ(1, scan.visited[0].index);
  EXPECT_EQ(6, scan.visited[0].recordNumber);
  EXPECT_EQ(8, scan.visited[2].recordNumber);
  EXPECT_EQ(12, scan.visited[2].magWord);
}

TEST(ScanStars, AShortFileGivesNothingOfTheChunkItCuts) {
  ScratchDir dir;
  const std::string path = dir.file("zone0900.cat");
  const std::int32_t spd0 = 90 * deg;
  // Two chunks: 640,000 records and 1 record, all inside the box; the file
  // lacks the last one.
  std::vector<StarRecord> stars(chunkRecords, StarRecord{deg, spd0, 5});
  writeStarFile(path, stars);
  const Scan cut = scanOf(path, tableOf({chunkRecords + 1}), 0.0, 3.0, -1.0, 1.0);
  EXPECT_EQ(ScanStatus::cannotRead, cut.status);
  EXPECT_EQ(static_cast<std::size_t>(chunkRecords), cut.visited.size());
  // A file that ends where the selected records should begin.
  writeStarFile(path, {{deg, spd0, 5}});
  const Scan none = scanOf(path, tableOf({1, 1}), 4.0, 5.0, -1.0, 1.0);
  EXPECT_EQ(ScanStatus::cannotRead, none.status);
  EXPECT_TRUE(none.visited.empty());
}

// A chunk of several pieces: three and a bit, in bins 1 and 2, the records
// spread over right ascension 0 to 4 degrees (bin 1 ends at 3.75), half of
// them in the box's declinations, with random magnitude words.
std::vector<StarRecord> piecesOfStars() {
  constexpr std::int64_t count = 3 * StarBuffer::pieceRecords + 123;
  std::mt19937 random(5);
  std::vector<StarRecord> stars;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto ra = static_cast<std::int32_t>(i * 4 * deg / count);
    const std::int32_t spd = 90 * deg + static_cast<std::int32_t>(random() % (2 * deg));
    stars.push_back({ra, spd, static_cast<std::int32_t>(random() % 2'000'000'000) - 1'000'000'000});
  }
  return stars;
}

AcceleratorTable twoBinsOf(const std::vector<StarRecord>& stars) {
  std::int32_t inFirst = 0;
  while (stars[static_cast<std::size_t>(inFirst)].ra < binWidth) ++inFirst;
  return tableOf({inFirst, static_cast<std::int32_t>(stars.size()) - inFirst});
}

TEST(ScanStars, PiecesGiveWhatWholeChunksGive) {
  ScratchDir dir;
  const std::string path = dir.file("zone0900.cat");
  const std::vector<StarRecord> stars = piecesOfStars();
  writeStarFile(path, stars);
  const AcceleratorTable table = twoBinsOf(stars);
  // Ends of the box inside the first, second and last piece, at and next to
  // piece boundaries, and past the last record.
  const auto raOf = [&stars](std::int64_t record) {
    return static_cast<double>(stars[static_cast<std::size_t>(record)].ra) / deg;
  };
  const std::int64_t piece = StarBuffer::pieceRecords;
  const double ends[] = {raOf(100),           raOf(piece - 1), raOf(piece),
                         raOf(piece + 1),     raOf(2 * piece), raOf(3 * piece),
                         raOf(3 * piece + 7), 3.9999,          4.5};
  const float maglim = 14.0f;
  const MagnitudeFilter filter(maglim);
  for (const double raEnd : ends) {
    SCOPED_TRACE(raEnd);
    for (const double raStart : {0.0, raOf(piece + 5)}) {
      if (raStart > raEnd) continue;
      const Scan all = scanOf(path, table, raStart, raEnd, 0.5, 1.5);
      const Scan want = modelScan(stars, stars.size(), table, raStart, raEnd, 0.5, 1.5, nullptr);
      EXPECT_EQ(want.status, all.status);
      EXPECT_EQ(want.visited, all.visited);
      EXPECT_FALSE(all.visited.empty());
      const Scan listed = scanOf(path, table, raStart, raEnd, 0.5, 1.5, &filter);
      const Scan wantListed =
          modelScan(stars, stars.size(), table, raStart, raEnd, 0.5, 1.5, &maglim);
      EXPECT_EQ(wantListed.status, listed.status);
      EXPECT_EQ(wantListed.visited, listed.visited);
    }
  }
}

// A file cut anywhere in the chunk, also in a piece after the one with the
// first record past the box, gives nothing of it.
TEST(ScanStars, AFileCutAnywhereInTheChunkGivesNothingOfIt) {
  ScratchDir dir;
  const std::string path = dir.file("zone0900.cat");
  const std::vector<StarRecord> stars = piecesOfStars();
  // One bin holds them all: one chunk of several pieces.
  const AcceleratorTable table = tableOf({static_cast<std::int32_t>(stars.size())});
  const std::size_t piece = StarBuffer::pieceRecords;
  const std::size_t lengths[] = {0,         1,         piece - 1,     piece,
                                 piece + 1, 2 * piece, 3 * piece + 1, stars.size() - 1};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    writeStarFile(path, std::vector<StarRecord>(stars.begin(), stars.begin() + length));
    // The box ends in the first piece.
    for (const double raEnd : {0.01, 4.5}) {
      const Scan cut = scanOf(path, table, 0.0, raEnd, 0.5, 1.5);
      EXPECT_EQ(ScanStatus::cannotRead, cut.status);
      EXPECT_TRUE(cut.visited.empty());
    }
  }
  // A byte short of the last record.
  {
    writeStarFile(path, stars);
    ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(stars.size() * recordBytes - 1)));
    const Scan cut = scanOf(path, table, 0.0, 0.01, 0.5, 1.5);
    EXPECT_EQ(ScanStatus::cannotRead, cut.status);
    EXPECT_TRUE(cut.visited.empty());
  }
}

TEST(ScanStars, TellsWhatWentWrong) {
  ScratchDir dir;
  const std::string path = dir.file("zone0900.cat");
  EXPECT_EQ(ScanStatus::cannotOpen, scanOf(path, tableOf({}), 0.0, 1.0, 0.0, 1.0).status);
  writeStarFile(path, {});
  // No records selected: one read of nothing, and nothing to hand over.
  EXPECT_EQ(ScanStatus::ok, scanOf(path, tableOf({}), 0.0, 1.0, 0.0, 1.0).status);
  // Counts that add up to less than nothing describe no star file.
  EXPECT_EQ(ScanStatus::cannotRead, scanOf(path, tableOf({-2, 1}), 0.0, 4.0, 0.0, 1.0).status);
}

}  // namespace
}  // namespace vesk
