/*
 * Checks runSearch against a direct evaluation of the same request over a made-up sky. testSky
 * makes the records, the fixture writes them as a catalogue in a scratch directory and opens it,
 * KeptRows gathers the batches the search hands over, and expectSameStars compares them row by row
 * with what expectedStars works out. expectedStars leans on the library's own planning, separation
 * and sorting helpers, so a change in one of those moves the expectation too. Two tests build
 * catalogues of their own, one with zones on disks and one with damaged files.
 */
#include "search/star_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "catalogue/star_scan.h"
#include "search/search_plan.h"
#include "sky/separation.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk {
namespace {

// A sky of a few thousand stars: uniform, and crowded around the places the
// queries look at (a pole, right ascension 0, a zone boundary), with stars
// twice at one place and every kind of magnitude word.
std::vector<StarRecord> testSky() {
  // The fixed seed makes each call give the same sky, which lets the disk test write one call's
  // stars and work out its expectation from another's.
  std::uint64_t state = 77;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The shift leaves the upper 31 bits of the state, so the remainder is never negative as an
    // int32; the low bits of such a generator repeat quickly and are dropped.
    return static_cast<std::int32_t>((state >> 33) % bound);
  };
  const std::int32_t words[] = {131123, 123000, 123, 0, 990123, 123990, -150100, 999999, 95101};
  std::vector<StarRecord> stars;
  const auto add = [&](std::int32_t ra, std::int32_t spd) {
    // About one star in three takes a word from the list, the others an ordinary one made from two
    // values of 40 to 189.
    const std::int32_t word =
        next(3) == 0 ? words[next(9)] : magWordOf(40 + next(150), 40 + next(150));
    stars.push_back({ra, spd, word});
  };
  constexpr std::int32_t degree = unitsPerDegree;
  // The bound is one past northPole because next excludes its bound; the pole itself can come up.
  for (int i = 0; i < 1500; ++i) add(next(fullCircle), next(northPole + 1));
  for (int i = 0; i < 600; ++i) add(next(fullCircle), northPole - next(6 * degree));
  for (int i = 0; i < 800; ++i) {
    // From 3 degrees below 0 up to 3 above; a negative value is wrapped by a full circle, so these
    // stars lie on both sides of right ascension 0.
    const std::int32_t ra = next(6 * degree) - 3 * degree;
    // Declinations from 4 up to 11 degrees, on both sides of the zone boundary at 7.5.
    add(ra < 0 ? ra + fullCircle : ra, equatorSpd + 4 * degree + next(7 * degree));
  }
  // By now there are 1500 + 600 + 800 = 2900 stars, so each index is valid and picks one of those,
  // never an earlier copy. A copy agrees with its original in every field and can be told apart
  // only by its record number.
  for (int i = 0; i < 40; ++i) stars.push_back(stars[static_cast<std::size_t>(next(2900))]);
  return stars;
}

// The stars of a request worked out here from the records alone: each
// piece's records inside its limits, the limit and the cone's radius
// tested, a cone's stars by id and each once, then sortStars and maxRows.
std::vector<FoundStar> expectedStars(const std::vector<StarRecord>& sky,
                                     const SearchRequest& request) {
  std::array<std::vector<StarRecord>, zoneCount> zones;
  for (const StarRecord& star : sky) {
    zones[static_cast<std::size_t>(zoneIndexOfSpd(star.spd))].push_back(star);
  }
  for (std::vector<StarRecord>& zone : zones) {
    // A star's number is its place in its zone by right ascension, with equal ones in the order of
    // the sky. The sort has to be stable: starId is compared later, and two stars at one place
    // would otherwise swap numbers.
    std::stable_sort(zone.begin(), zone.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.ra < b.ra; });
  }
  const SearchQuery& q = request.query;
  const bool cone = q.shape == SearchShape::cone;
  // A cone is planned from degrees and a box from hours, so a request must have the field of its
  // own shape filled.
  const std::vector<ScanPiece> pieces =
      cone ? planCone(q.raDeg, q.decDeg, q.sizeDeg) : planBox(q.raHours, q.decDeg, q.sizeDeg);
  std::vector<FoundStar> found;
  for (const ScanPiece& piece : pieces) {
    const Box box = boxLimits(piece.raStart, piece.raEnd, piece.decLow, piece.decHigh);
    const std::vector<StarRecord>& zone = zones[static_cast<std::size_t>(piece.zoneIndex)];
    for (std::size_t i = 0; i < zone.size(); ++i) {
      const StarRecord& r = zone[i];
      // Both ends of each limit belong to the piece.
      if (r.ra < box.raLow || r.ra > box.raHigh || r.spd < box.spdLow || r.spd > box.spdHigh) {
        continue;
      }
      const Separation separation = separationFrom(q.raDeg, q.decDeg, r);
      // The size is in degrees and the distance in arcseconds: a radius of 3 allows up to 10800.
      // Written as a negation, the test also drops a distance that is not a number.
      if (cone && !(separation.distArcsec <= q.sizeDeg * 3600)) continue;
      if (q.magLimit && !brighterThan(r, q.band, *q.magLimit)) continue;
      // Record numbers begin at 1, hence the index plus one.
      found.push_back({r, piece.zoneIndex, static_cast<std::int64_t>(i) + 1, separation.distArcsec,
                       separation.paDeg});
    }
  }
  if (cone) {
    const auto byId = [](const FoundStar& a, const FoundStar& b) { return starId(a) < starId(b); };
    // A star can be found by more than one piece of a cone. Sorting by id puts its copies side by
    // side, which std::unique needs; a box's stars stay in the order of its pieces.
    std::sort(found.begin(), found.end(), byId);
    found.erase(
        std::unique(found.begin(), found.end(),
                    [](const FoundStar& a, const FoundStar& b) { return starId(a) == starId(b); }),
        found.end());
  }
  sortStars(found, request.sort);
  // Cut only after sorting, so that the rows kept are the first of the whole order and not the
  // first ones found.
  if (request.maxRows && static_cast<std::size_t>(*request.maxRows) < found.size()) {
    found.resize(static_cast<std::size_t>(*request.maxRows));
  }
  return found;
}

// Every batch's rows, and how they came.
class KeptRows : public StarSink {
 public:
  void prepare(StarBatch& batch) override {
    // A mark that take looks for, to show that a batch was prepared before it was handed over.
    batch.prepared = "prepared";
    ++prepares;
  }
  bool take(StarBatch& batch) override {
    // Batches must come numbered 0, 1, 2 and so on, with no gap and no swap. Nothing here is
    // locked, so take relies on being called for one batch at a time.
    EXPECT_EQ(sequence_++, batch.sequence);
    EXPECT_EQ("prepared", batch.prepared);
    EXPECT_GT(batch.size(), 0u);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // The zone and the record number are taken back out of the id. A derived column that was not
      // asked for is empty and becomes -1.0, which the tests can tell from a real distance.
      stars.push_back({{batch.ra[i], batch.spd[i], batch.magWord[i]},
                       starZone(batch.ids[i]),
                       starRecord(batch.ids[i]),
                       batch.distArcsec.empty() ? -1.0 : batch.distArcsec[i],
                       batch.paDeg.empty() ? -1.0 : batch.paDeg[i]});
    }
    ++batches;
    // Without onTake the search goes on. The batch is already kept and counted when onTake runs,
    // so a sink that stops still shows the batch it stopped at.
    return !onTake || onTake();
  }
  std::vector<FoundStar> stars;
  int batches = 0;
  // Atomic so that prepare may run on several threads while the counted hook reads the value.
  std::atomic<int> prepares{0};
  std::function<bool()> onTake;

 private:
  std::uint64_t sequence_ = 0;
};

void expectSameStars(const std::vector<FoundStar>& want, const std::vector<FoundStar>& got,
                     bool derived) {
  // The sizes are settled first, since the loop indexes both vectors by want's length.
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    // Ends the comparison at the first wrong star; one missing row would otherwise report every
    // row after it.
    ASSERT_EQ(starId(want[i]), starId(got[i]));
    EXPECT_EQ(want[i].record.ra, got[i].record.ra);
    EXPECT_EQ(want[i].record.spd, got[i].record.spd);
    EXPECT_EQ(want[i].record.magWord, got[i].record.magWord);
    if (derived) {
      // The same bits as separationFrom's, however they were worked out.
      EXPECT_EQ(want[i].distArcsec, got[i].distArcsec);
      EXPECT_EQ(want[i].paDeg, got[i].paDeg);
    }
  }
}

class StarSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    sky_ = testSky();
    // The same records go to the files and stay in sky_, from which the expectations are worked
    // out.
    test::writeCatalogue(dir_.path(), sky_);
    ASSERT_TRUE(catalogue_.open(dir_.path()).ok());
  }
  SearchRequest requestFor(SearchShape shape, double raDeg, double decDeg, double sizeDeg) const {
    SearchRequest request;
    request.query.shape = shape;
    request.query.raDeg = raDeg;
    // Both forms of the right ascension are filled, so one helper serves cones and boxes: 359
    // degrees is also 23.93 hours.
    request.query.raHours = raDeg / 15;
    request.query.decDeg = decDeg;
    request.query.sizeDeg = sizeDeg;
    // Kept apart from the catalogue's directory, so that a test can ask whether the search left
    // anything there.
    request.temporaryDirectory = spool_.path();
    // The small catalogue's few parts on as many threads as asked for.
    request.partsPerThread = 1;
    return request;
  }

  test::ScratchDir dir_;
  test::ScratchDir spool_;
  std::vector<StarRecord> sky_;
  // Declared after dir_, so it is destroyed before the directory it was opened from.
  Catalogue catalogue_;
};

struct QueryCase {
  const char* name;
  SearchShape shape;
  double raDeg, decDeg, sizeDeg;
};
// Places where planning has special cases: a centre on the pole, a cone reaching over it (86 + 6
// is past 90), a circle crossing right ascension 0 on a zone boundary, and a radius of 180 that
// takes in the whole sky.
const QueryCase queries[] = {
    {"cone at the pole", SearchShape::cone, 30, 90, 5},
    {"cone holding the pole", SearchShape::cone, 10, 86, 6},
    {"cone across 0", SearchShape::cone, 0.5, 7.5, 3},
    {"cone of the sky", SearchShape::cone, 100, -30, 180},
    {"box across 0", SearchShape::box, 359, 8, 2.5},
    {"box at the pole", SearchShape::box, 0, 90, 4},
    {"box of the sky", SearchShape::box, 180, 0, 90},
};
const SortKey sortKeys[] = {SortKey::catalogue, SortKey::distance, SortKey::ra,      SortKey::dec,
                            SortKey::red,       SortKey::blue,     SortKey::combined};

// Every order, with and without --max, kept in memory and through the
// temporary file, on several threads, counting every star or not: the rows
// worked out here, in their order, with the derived columns as
// separationFrom gives them; a search that collects its rows counts them
// all before it prepares the first.
TEST_F(StarSearchTest, EveryOrderGivesTheStarsOfTheRecords) {
  // Seven queries, seven keys and three choices of two make 392 searches.
  for (const QueryCase& q : queries) {
    for (const SortKey key : sortKeys) {
      for (const std::optional<std::int64_t> maxRows :
           {std::optional<std::int64_t>{}, std::optional<std::int64_t>{7}}) {
        // 96 MiB holds all the rows of this sky, while 200 bytes forces a sort of more than a few
        // rows into the temporary file.
        for (const std::size_t memory : {std::size_t{96} << 20, std::size_t{200}}) {
          for (const bool countAll : {false, true}) {
            SCOPED_TRACE(testing::Message() << q.name << " key " << static_cast<int>(key) << " max "
                                            << maxRows.value_or(-1) << " memory " << memory
                                            << " count all " << countAll);
            SearchRequest request = requestFor(q.shape, q.raDeg, q.decDeg, q.sizeDeg);
            request.sort = key;
            request.maxRows = maxRows;
            request.countAll = countAll;
            request.sortMemoryBytes = memory;
            request.threads = 4;
            request.batchRows = 100;
            request.distances = request.positionAngles = true;
            KeptRows rows;
            int counts = 0;
            std::int64_t counted = -1;
            SearchHooks hooks;
            hooks.counted = [&](std::int64_t found) {
              ++counts;
              counted = found;
              // Counting has to be finished before any batch is prepared, so a sink can know the
              // total from its first row on.
              EXPECT_EQ(0, rows.prepares.load());
            };
            const SearchSummary summary = runSearch(catalogue_, request, rows, hooks);
            ASSERT_TRUE(summary.status.ok()) << summary.status.words;
            const std::vector<FoundStar> want = expectedStars(sky_, request);
            expectSameStars(want, rows.stars, true);
            EXPECT_EQ(static_cast<std::int64_t>(want.size()), summary.rows);
            // The count is of all matching stars, not of the rows given, so it is compared with
            // the same request without its maximum.
            SearchRequest whole = request;
            whole.maxRows.reset();
            const auto all = static_cast<std::int64_t>(expectedStars(sky_, whole).size());
            // The catalogue's order is collected too where the pieces are
            // not read in it.
            if (key != SortKey::catalogue || (countAll && maxRows)) {
              EXPECT_EQ(1, counts);
            }
            // A search read straight in catalogue order may give no count at all, but none may
            // give two.
            EXPECT_LE(counts, 1);
            if (counts == 1) {
              EXPECT_EQ(all, counted);
              EXPECT_EQ(all, summary.starsFound);
            }
            // Several runs are demanded only where all the rows must be sorted in 200 bytes; with
            // a maximum of 7 the number of runs is left open.
            if (key != SortKey::catalogue && !maxRows && memory < 1000 && want.size() > 20) {
              EXPECT_GT(summary.runsSpilled, 1u);
            }
            if (memory > 1000) {
              EXPECT_EQ(0u, summary.runsSpilled);
            }
          }
        }
      }
    }
  }
}

// The magnitude limit in each band, and the derived columns only when asked
// for.
TEST_F(StarSearchTest, LimitsAndDerivedColumns) {
  const MagnitudeBand bands[] = {MagnitudeBand::red, MagnitudeBand::blue, MagnitudeBand::combined,
                                 MagnitudeBand::listing};
  for (const MagnitudeBand band : bands) {
    for (const SortKey key : {SortKey::catalogue, SortKey::combined}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(band) << " " << static_cast<int>(key));
      SearchRequest request = requestFor(SearchShape::cone, 0.5, 7.5, 3);
      request.query.magLimit = 9.5;
      request.query.band = band;
      request.sort = key;
      request.positionAngles = true;
      KeptRows rows;
      ASSERT_TRUE(runSearch(catalogue_, request, rows).status.ok());
      std::vector<FoundStar> want = expectedStars(sky_, request);
      // With nothing expected, the loop below would pass without checking anything.
      ASSERT_FALSE(want.empty());
      // The distances are absent here, so the derived columns are left out of this comparison and
      // checked one by one below.
      expectSameStars(want, rows.stars, false);
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(-1.0, rows.stars[i].distArcsec);  // not asked for
        EXPECT_EQ(want[i].paDeg, rows.stars[i].paDeg);
      }
    }
  }
}

// The rows and their batches do not depend on the number of threads.
TEST_F(StarSearchTest, ThreadsChangeNothing) {
  for (const SortKey key : {SortKey::catalogue, SortKey::distance}) {
    std::vector<FoundStar> first;
    for (const int threads : {1, 2, 8}) {
      SCOPED_TRACE(threads);
      SearchRequest request = requestFor(SearchShape::box, 180, 0, 90);
      request.sort = key;
      request.threads = threads;
      KeptRows rows;
      ASSERT_TRUE(runSearch(catalogue_, request, rows).status.ok());
      // The run on one thread becomes the measure for those on 2 and 8.
      if (first.empty()) first = rows.stars;
      expectSameStars(first, rows.stars, false);
    }
  }
}

// A cancelled search stops and leaves nothing in the temporary directory;
// the runs never have a name there, even while the search goes on.
TEST_F(StarSearchTest, CancelledSearchLeavesNoTemporaryFile) {
  // One order that collects and sorts its rows, and one that can hand them over as they are read.
  for (const SortKey key : {SortKey::ra, SortKey::catalogue}) {
    SCOPED_TRACE(static_cast<int>(key));
    SearchRequest request = requestFor(SearchShape::cone, 100, -30, 180);
    request.sort = key;
    request.sortMemoryBytes = 256;
    request.batchRows = 50;
    std::atomic<bool> cancel{false};
    SearchHooks hooks;
    hooks.cancel = &cancel;
    KeptRows rows;
    // Cancels from inside the first take but returns true, so the search must end as cancelled and
    // not as stopped, with no second batch. The directory is looked at here as well, while the
    // sort's runs are still in use.
    rows.onTake = [&] {
      EXPECT_TRUE(std::filesystem::is_empty(spool_.path()));
      cancel = true;
      return true;
    };
    const SearchSummary summary = runSearch(catalogue_, request, rows, hooks);
    EXPECT_EQ(SearchFailure::cancelled, summary.status.failure);
    EXPECT_EQ("the search was cancelled", summary.status.words);
    EXPECT_EQ(1, rows.batches);
    if (key == SortKey::ra) {
      EXPECT_GT(summary.runsSpilled, 1u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(spool_.path()));
  }
}

// A sink that returns false ends the search with the status stopped, even with several threads at
// work, and the batch it was given still counts in the summary's rows.
TEST_F(StarSearchTest, ASinkThatStopsEndsTheSearch) {
  SearchRequest request = requestFor(SearchShape::box, 180, 0, 90);
  request.threads = 3;
  KeptRows rows;
  rows.onTake = [] { return false; };
  const SearchSummary summary = runSearch(catalogue_, request, rows);
  EXPECT_EQ(SearchFailure::stopped, summary.status.failure);
  EXPECT_EQ(1, rows.batches);
  EXPECT_EQ(static_cast<std::int64_t>(rows.stars.size()), summary.rows);
}

// A sort's temporary file that cannot be written: the status names the
// directory.
TEST_F(StarSearchTest, ATemporaryDirectoryThatCannotBeWritten) {
  SearchRequest request = requestFor(SearchShape::cone, 100, -30, 180);
  request.sort = SortKey::dec;
  // Little memory makes the sort spill, which is when the missing directory is noticed.
  request.sortMemoryBytes = 256;
  request.temporaryDirectory = dir_.file("none");
  KeptRows rows;
  const SearchSummary summary = runSearch(catalogue_, request, rows);
  EXPECT_EQ(SearchFailure::temporaryFile, summary.status.failure);
  EXPECT_EQ(
      "cannot write a temporary file in " + dir_.file("none") + " (No such file or directory)",
      summary.status.words);
  EXPECT_EQ(0, rows.batches);
}

// Zones on disks: asked for once each, the zones without a disk read first;
// a disk that is not there ends the search.
TEST(StarSearch, DisksAskedForInTheOrderFirstNeeded) {
  test::ScratchDir dir;
  std::array<std::int32_t, zoneCount> disks{};
  // Zones 10 and 12 share disk 3 and zone 11 is on disk 5; the zones left at 0 need no disk.
  disks[10] = 3;
  disks[11] = 5;
  disks[12] = 3;
  test::writeCatalogue(dir.path(), testSky(), "zones/", disks);
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.open(dir.path()).ok());
  SearchRequest request;
  request.query.shape = SearchShape::box;
  request.query.raHours = 0;
  request.query.decDeg = -3;
  request.query.sizeDeg = 20;
  std::vector<std::pair<std::int32_t, std::int32_t>> asked;
  SearchHooks hooks;
  hooks.requestDisk = [&](std::int32_t disk, std::int32_t zone) {
    asked.emplace_back(disk, zone);
    return true;
  };
  KeptRows rows;
  ASSERT_TRUE(runSearch(catalogue, request, rows, hooks).status.ok());
  // Disk 3 is asked for once, though two of its zones are read. The hook is given the zone's
  // number as in its file name, the index times 75: 10 gives 750 and 11 gives 825.
  EXPECT_EQ((std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 750}, {5, 825}}), asked);
  expectSameStars(expectedStars(testSky(), request), rows.stars, false);

  // Grants disk 3 and refuses disk 5; the search must then fail without handing over a batch.
  hooks.requestDisk = [](std::int32_t disk, std::int32_t) { return disk != 5; };
  KeptRows refused;
  const SearchSummary summary = runSearch(catalogue, request, refused, hooks);
  EXPECT_EQ(SearchFailure::diskRefused, summary.status.failure);
  EXPECT_EQ("disk 5 is not there (it holds zone0825.acc)", summary.status.words);
  EXPECT_EQ(0, refused.batches);
}

// A damaged catalogue: the same first failure whatever the threads, the
// rows before it in a stream handed over.
TEST(StarSearch, TheFirstFailureInTheOrderOfReading) {
  test::ScratchDir dir;
  const std::string zones = test::writeCatalogue(dir.path(), testSky());
  // One zone file is missing and a later one is cut short. Opening the catalogue still succeeds,
  // so the damage comes to light only in the search. With six threads the later file may be met
  // first, yet the earlier one has to be reported.
  std::filesystem::remove(zones + "zone1050.cat");
  test::writeFile(zones + "zone1275.cat", test::readFile(zones + "zone1275.cat").substr(0, 40));
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.open(dir.path()).ok());
  for (const int threads : {1, 6}) {
    SCOPED_TRACE(threads);
    SearchRequest request;
    request.query.shape = SearchShape::box;
    request.query.raHours = 0;
    request.query.decDeg = 0;
    request.query.sizeDeg = 45;
    request.threads = threads;
    request.partsPerThread = 1;
    KeptRows rows;
    const SearchSummary summary = runSearch(catalogue, request, rows);
    EXPECT_EQ(SearchFailure::catalogue, summary.status.failure);
    EXPECT_EQ(zones + "zone1050.cat: cannot be opened (No such file or directory)",
              summary.status.words);
    // Zone 1050 has index 14 (14 times 75), so only rows of the zones before it may have been
    // handed over.
    for (const FoundStar& star : rows.stars) EXPECT_LT(star.zoneIndex, 14);
  }
}

}  // namespace
}  // namespace vesk
