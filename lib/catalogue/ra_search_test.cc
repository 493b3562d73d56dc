#include "catalogue/ra_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalogue/cio.h"
#include "catalogue/record_buffer.h"
#include "catalogue/star_file.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk {
namespace {

using test::ScratchDir;
using test::tableOf;
using test::writeStarFile;

// Sorted right ascensions with long runs of equal values, so that runs
// cross every place where a search halves a range or reads its rest.
std::vector<StarRecord> starsWithRuns(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> step(0, 3);
  std::uniform_int_distribution<int> run(1, 700);
  std::vector<StarRecord> stars;
  std::int32_t ra = 1000;
  while (stars.size() < count) {
    const int n = run(random) > 600 ? run(random) : 1;
    for (int i = 0; i < n && stars.size() < count; ++i) {
      stars.push_back({ra, static_cast<std::int32_t>(stars.size()), 0});
    }
    ra += 1 + step(random);
  }
  return stars;
}

std::int64_t modelLowerBound(const std::vector<StarRecord>& stars, std::int64_t from,
                             std::int64_t count, std::int64_t key) {
  const auto first = stars.begin() + from;
  return std::lower_bound(first, first + count, key,
                          [](const StarRecord& r, std::int64_t k) { return r.ra < k; }) -
         first;
}

TEST(RaLowerBounds, FindsTheFirstRecordOfEveryKeyAsASearchInMemoryDoes) {
  ScratchDir dir;
  // Sizes around the most records read at once (512).
  for (const std::size_t size : {0u, 1u, 2u, 511u, 512u, 513u, 1025u, 20000u}) {
    SCOPED_TRACE(size);
    const std::vector<StarRecord> stars = starsWithRuns(size, static_cast<unsigned>(size));
    writeStarFile(dir.file("zone0000.cat"), stars);
    const StarFile file(dir.file("zone0000.cat"));
    ASSERT_EQ(ScanStatus::ok, file.status());
    ASSERT_EQ(static_cast<std::int64_t>(size), file.records());
    std::mt19937 random(7);
    const std::int32_t top = stars.empty() ? 2000 : stars.back().ra + 2;
    std::uniform_int_distribution<std::int32_t> anyKey(0, top);
    // Spans from the start, in the middle and to the end of the file.
    const auto n = static_cast<std::int64_t>(size);
    const RecordSpan spans[] = {
        {0, n, 1}, {n / 3, n - n / 3 - n / 5, n / 3 + 1}, {n / 2, n - n / 2, n / 2 + 1}};
    for (const RecordSpan& span : spans) {
      std::vector<std::int64_t> keys{0, 1000, top};
      for (int i = 0; i < 300; ++i) keys.push_back(anyKey(random));
      // Keys that equal a record's ra, the first of its run among them.
      for (std::int64_t i = 0; i < span.count; i += 97) {
        keys.push_back(stars[static_cast<std::size_t>(span.position + i)].ra);
      }
      std::sort(keys.begin(), keys.end());
      std::vector<std::int64_t> places(keys.size(), -1);
      ASSERT_EQ(ScanStatus::ok, raLowerBounds(file, span, keys.data(), keys.size(), places.data()));
      for (std::size_t k = 0; k < keys.size(); ++k) {
        ASSERT_EQ(modelLowerBound(stars, span.position, span.count, keys[k]), places[k])
            << "key " << keys[k] << ", span from " << span.position;
      }
      // One key at a time gives the same.
      for (std::size_t k = 0; k < keys.size(); k += 37) {
        std::int64_t place = -1;
        ASSERT_EQ(ScanStatus::ok, raLowerBounds(file, span, &keys[k], 1, &place));
        EXPECT_EQ(places[k], place);
      }
    }
  }
}

TEST(RaLowerBounds, ASpanTheFileDoesNotHold) {
  ScratchDir dir;
  writeStarFile(dir.file("zone0000.cat"), starsWithRuns(600, 3));
  std::filesystem::resize_file(dir.file("zone0000.cat"), 12 * 599 + 5);  // 599 whole records
  const StarFile file(dir.file("zone0000.cat"));
  EXPECT_EQ(599, file.records());
  const std::int64_t key = 1200;
  std::int64_t place = -1;
  struct Case {
    RecordSpan span;
    ScanStatus status;
  };
  const Case cases[] = {
      {{0, 599, 1}, ScanStatus::ok},
      {{0, 600, 1}, ScanStatus::cannotRead},  // a short file
      {{598, 2, 599}, ScanStatus::cannotRead},
      {{599, 0, 600}, ScanStatus::ok},         // empty, at the file's end
      {{10, -1, 11}, ScanStatus::cannotRead},  // counts that add up to less than nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.span.position) + " " + std::to_string(c.span.count));
    EXPECT_EQ(c.status, raLowerBounds(file, c.span, &key, 1, &place));
  }
  const StarFile none(dir.file("zone0075.cat"));
  EXPECT_EQ(ScanStatus::cannotOpen, none.status());
  EXPECT_EQ(ScanStatus::cannotOpen, raLowerBounds(none, {0, 0, 1}, &key, 1, &place));
  EXPECT_EQ(ScanStatus::cannotOpen, raLowerBounds(StarFile(), {0, 0, 1}, &key, 1, &place));
}

TEST(BinSpan, WhereTheScanReadsTheBins) {
  AcceleratorTable table = tableOf({3, 0, 2, 5});
  struct Case {
    std::int32_t binFirst, binLast;
    RecordSpan want;
  };
  const Case cases[] = {
      {1, 1, {0, 3, 1}},   {2, 2, {3, 0, 4}},    {2, 3, {3, 2, 4}},
      {1, 96, {0, 10, 1}}, {5, 96, {10, 0, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binFirst);
    const RecordSpan span = binSpan(table, c.binFirst, c.binLast);
    EXPECT_EQ(c.want.position, span.position);
    EXPECT_EQ(c.want.count, span.count);
    EXPECT_EQ(c.want.firstNumber, span.firstNumber);
  }
  // A damaged table: a first record of 0 is read from the file's start,
  // numbered from 0, as the scan reads it; counts below nothing stay so.
  table.accFirst[0] = 0;
  table.accCount[1] = -7;
  const RecordSpan damaged = binSpan(table, 1, 2);
  EXPECT_EQ(0, damaged.position);
  EXPECT_EQ(-4, damaged.count);
  EXPECT_EQ(0, damaged.firstNumber);
}

// Ranges at the edges of bins, an empty bin, records of equal ra on a bin
// boundary: the records found are those that the scan of the same segment
// looks at, with any declination.
TEST(LocateSegment, TheRecordsTheScanLooksAt) {
  ScratchDir dir;
  std::vector<StarRecord> stars;
  std::vector<std::int32_t> counts(binCount, 0);
  const auto add = [&](std::int32_t ra, int times) {
    for (int i = 0; i < times; ++i) {
      stars.push_back({ra, static_cast<std::int32_t>(stars.size()) * 1000, 0});
      ++counts[static_cast<std::size_t>(ra / binWidth)];
    }
  };
  add(0, 3);
  add(10, 1);
  add(binWidth - 1, 2);
  add(binWidth, 4);  // the first records of bin 2
  add(binWidth + 5, 1);
  // bin 3 empty
  add(3 * binWidth, 2);
  add(3 * binWidth + 700000, 600);
  add(4 * binWidth - 1, 1);
  add(95 * binWidth, 1);
  add(fullCircle - 1, 2);
  writeStarFile(dir.file("zone0000.cat"), stars);
  const AcceleratorTable table = tableOf(counts);
  const StarFile file(dir.file("zone0000.cat"));

  const double unit = 1.0 / unitsPerDegree;
  const double edges[] = {0,
                          unit * 10,
                          binWidthDeg - unit,
                          binWidthDeg,
                          binWidthDeg + 5 * unit,
                          2 * binWidthDeg,
                          2.5 * binWidthDeg,
                          3 * binWidthDeg,
                          3 * binWidthDeg + 700000 * unit,
                          4 * binWidthDeg - unit,
                          4 * binWidthDeg,
                          95 * binWidthDeg,
                          360 - unit,
                          360};
  for (const double raStart : edges) {
    for (const double raEnd : edges) {
      if (raEnd < raStart) continue;
      SCOPED_TRACE(std::to_string(raStart) + " to " + std::to_string(raEnd));
      std::vector<std::int64_t> scanned;
      StarBuffer buffer;
      ASSERT_EQ(ScanStatus::ok,
                scanStars(dir.file("zone0000.cat"), table, raStart, raEnd, -90, 90, buffer,
                          [&](const StarRecord&, std::int32_t, std::int64_t number) {
                            scanned.push_back(number);
                          }));
      RecordSpan part{};
      ASSERT_EQ(ScanStatus::ok, locateSegment(file, table, raStart, raEnd, part));
      std::vector<std::int64_t> located;
      for (std::int64_t i = 0; i < part.count; ++i) located.push_back(part.firstNumber + i);
      EXPECT_EQ(scanned, located);
      EXPECT_EQ(part.position + 1, part.firstNumber);
      if (part.count == 0) {
        // An empty part lies where its records would be, inside the bins.
        const RecordSpan bins = binSpan(table, binOf(raStart), binOf(raEnd));
        EXPECT_GE(part.position, bins.position);
        EXPECT_LE(part.position, bins.position + bins.count);
      }
    }
  }
  RecordSpan part{};
  EXPECT_EQ(ScanStatus::ok, raPart(file, binSpan(table, 1, 96), 11, 9, part));
  EXPECT_EQ(0, part.count);
  EXPECT_EQ(4, part.position);
}

TEST(StarFile, ReadsRecordsAnywhereIntoRoomAtTheirOffsetInAPage) {
  ScratchDir dir;
  const std::vector<StarRecord> stars = starsWithRuns(1000, 5);
  writeStarFile(dir.file("zone0000.cat"), stars);
  const StarFile file(dir.file("zone0000.cat"));
  const RecordBuffer buffer(400);
  for (const std::int64_t position : {0, 1, 340, 341, 342, 600}) {
    SCOPED_TRACE(position);
    const StarRecord* records = file.read(position, 400, buffer);
    ASSERT_NE(nullptr, records);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(records) % 4096,
              static_cast<std::uintptr_t>(position * 12 % 4096));
    for (std::int64_t i = 0; i < 400; ++i) {
      ASSERT_EQ(stars[static_cast<std::size_t>(position + i)].spd, fromDiskOrder(records[i].spd));
    }
  }
  EXPECT_EQ(nullptr, file.read(601, 400, buffer));  // past the end
  EXPECT_EQ(nullptr, file.read(0, 401, buffer));    // more than the room
  StarRecord one{};
  EXPECT_TRUE(file.read(999, 1, &one));
  EXPECT_FALSE(file.read(1000, 1, &one));
  EXPECT_FALSE(file.read(-1, 1, &one));
  EXPECT_TRUE(file.read(1000, 0, &one));
}

}  // namespace
}  // namespace vesk
