// vesk-find --box against vesk itself: for a box that vesk searches, the
// same stars in the same order.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "catalogue/star_buffer.h"
#include "catalogue/star_scan.h"
#include "find/find_test_support.h"
#include "sky/corner.h"
#include "sky/hms.h"

namespace vesk::findtest {
namespace {

struct BoxCase {
  const char* ra;  // texts that vesk and vesk-find read alike
  const char* dec;
  const char* half;
};

// Runs vesk and vesk-find on the catalogue in directory and checks that
// vesk's decimal listing and vesk-find's rows name the same stars in the
// same order: positions within vesk's 5 decimals, the same magnitudes.
void expectSameStars(const std::string& directory, const BoxCase& c) {
  SCOPED_TRACE(std::string(c.ra) + " " + c.dec + " " + c.half);
  Launch vesk;
  vesk.program = VESK_BINARY;
  vesk.arguments = {c.ra, c.dec, c.half, "-0"};
  vesk.directory = directory;
  const ProgramRun listing = runProgram(vesk);
  ASSERT_EQ(0, listing.status) << listing.output << listing.errors;
  const std::vector<DecimalLine> want = decimalLines(listing.output);

  // A plain number is hours to vesk, and degrees for its half-size.
  const ProgramRun found =
      runFind({"--hours", "--box", std::string(c.half) + "d", "--catalogue", directory, "--format",
               "csv", "--columns", "ra,dec,mag_red,mag_blue", c.ra, c.dec});
  ASSERT_EQ(0, found.status) << found.errors;
  EXPECT_EQ("", found.errors);
  const auto rows = csvRows(found.output);
  ASSERT_EQ(want.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(want[i].raDeg, std::stod(rows[i].at("ra")), 0.5e-5 + 1e-9);
    EXPECT_NEAR(want[i].decDeg, std::stod(rows[i].at("dec")), 0.5e-5 + 1e-9);
    // vesk lists a missing magnitude as it is packed: 0, or 99.0 to 99.9.
    const auto sameMagnitude = [](double listed, const std::string& text) {
      if (text.empty()) return listed == 0 || listed >= 99;
      return std::fabs(listed - std::stod(text)) < 0.005;
    };
    EXPECT_TRUE(sameMagnitude(want[i].red, rows[i].at("mag_red"))) << rows[i].at("mag_red");
    EXPECT_TRUE(sameMagnitude(want[i].blue, rows[i].at("mag_blue"))) << rows[i].at("mag_blue");
  }
}

const BoxCase manyBoxes[] = {
    {"5:36", "-1:12", "1.5"},            // Orion's belt
    {"0:00", "0", "2"},                  // across right ascension 0
    {"23:59", "10", "3"},                // across it from the other side
    {"23.9", "0", "2"},                  // the end at 360.5 degrees
    {"0:10", "85", "6"},                 // the box holds the pole: the 0..360 segment
    {"12", "-88", "5"},                  // near the south pole
    {"6", "89.9", "0.5"},                // close to the pole, narrow
    {"3", "-7.5", "1"},                  // centred on a zone boundary
    {"0:15", "0", "0.1"},                // centred on a bin boundary
    {"18:36:56.3", "+38:47:01", "10"},   // around Vega
    {"12", "0", "33.75"},                // ten bands
    {"12", "0", "60"},                   // more than ten bands
    {"12:30", "-60:30", "7"},            // far south, wide in right ascension
    {"4", "5", "2.5"},                   // the top on a zone boundary: a band of zero height
    {"0", "0", "180"},                   // the whole sky
    {"1", "2", "0.0001"},                // probably empty
    {"7:30:00.5", "-00 17 56.70", "4"},  // a declination between 0 and -1
};

TEST(BoxAgainstVesk, SampleCatalogue) {
  for (const BoxCase& c : manyBoxes) expectSameStars(VESK_SAMPLE_DIR, c);
}

// A generated catalogue: stars everywhere, many of them on the limits that
// vesk's planner gives for the boxes below (and one unit outside), on zone
// and bin boundaries, at right ascension 0 and at the poles, with magnitude
// words of every kind.
TEST(BoxAgainstVesk, GeneratedCatalogue) {
  TempDir dir;
  std::mt19937 random(9);
  std::uniform_int_distribution<std::int32_t> anyRa(0, fullCircle - 1), anySpd(0, northPole);
  std::uniform_int_distribution<std::int32_t> group(0, 999);
  const auto magWord = [&]() {
    const std::int32_t word = group(random) * 1000 + group(random);
    return random() % 5 == 0 ? -word : word;
  };
  std::vector<StarRecord> stars;
  for (int i = 0; i < 4000; ++i) stars.push_back({anyRa(random), anySpd(random), magWord()});
  for (int k = 0; k <= zoneCount; ++k) {
    for (std::int32_t ra : {0, binWidth, 5 * binWidth - 1, fullCircle - 1}) {
      stars.push_back({ra, std::min(northPole, k * zoneHeight), magWord()});
      stars.push_back({ra, std::max(0, k * zoneHeight - 1), magWord()});
    }
  }
  const BoxCase boxes[] = {
      {"0:00", "0", "2"},
      {"23:58", "-40", "3"},
      {"0:10", "85", "6"},
      {"12", "-88", "5"},
      {"1:00", "-7.5", "7.5"},
      {"0:15", "37.5", "3.75"},
      {"18:36:56.3", "+38:47:01", "10"},
      {"12", "0", "60"},
      {"4", "5", "2.5"},
      {"9:13:17.77", "-3:07:11.5", "0.73"},
      {"0", "0", "180"},
      {"3.75", "-82.5", "2"},
  };
  for (const BoxCase& c : boxes) {
    RegionPlan query;
    ASSERT_EQ(PlanStatus::ok, corner(query, hms(c.ra), hms(c.dec), hms(c.half)));
    for (int i = 0; i < query.bandCount; ++i) {
      for (int j = 0; j < query.segmentCount; ++j) {
        const Box box =
            boxLimits(query.raStart[j], query.raEnd[j], query.decLow[i], query.decHigh[i]);
        const std::int32_t spdMid = (box.spdLow + box.spdHigh) / 2;
        const std::int32_t raMid =
            static_cast<std::int32_t>((static_cast<std::int64_t>(box.raLow) + box.raHigh) / 2);
        for (const std::int32_t spd :
             {box.spdLow - 1, box.spdLow, spdMid, box.spdHigh, box.spdHigh + 1}) {
          for (const std::int32_t ra :
               {box.raLow - 1, box.raLow, raMid, box.raHigh, box.raHigh + 1}) {
            if (ra >= 0 && ra < fullCircle && spd >= 0 && spd <= northPole) {
              stars.push_back({ra, spd, magWord()});
            }
          }
        }
      }
    }
  }
  writeCatalogue(dir.path(), stars);
  for (const BoxCase& c : boxes) expectSameStars(dir.path(), c);
}

// The listing band is vesk's own magnitude test: the sexagesimal listing
// with a limit lists the stars that vesk-find lists with --band listing.
TEST(BoxAgainstVesk, ListingBandIsVesksTest) {
  const BoxCase boxes[] = {{"5:36", "-1:12", "5"}, {"0:00", "0", "10"}, {"12", "-60", "15"}};
  for (const BoxCase& c : boxes) {
    for (const char* limit : {"4.5", "6", "6.95"}) {
      SCOPED_TRACE(std::string(c.ra) + " " + c.dec + " " + c.half + " " + limit);
      Launch vesk;
      vesk.program = VESK_BINARY;
      vesk.arguments = {c.ra, c.dec, c.half, limit};
      vesk.directory = VESK_SAMPLE_DIR;
      const ProgramRun listing = runProgram(vesk);
      ASSERT_EQ(0, listing.status);
      std::vector<std::string> listed;  // the magnitude each line shows, columns 33-38
      std::istringstream lines(listing.output);
      for (std::string line; std::getline(lines, line);) listed.push_back(line.substr(32, 6));

      const ProgramRun found =
          runFind({"--hours", "--box", std::string(c.half) + "d", "--catalogue", VESK_SAMPLE_DIR,
                   "--mag-limit", limit, "--band", "listing", "--format", "csv", "--columns",
                   "mag_red,mag_blue", c.ra, c.dec});
      ASSERT_EQ(0, found.status) << found.errors;
      const auto rows = csvRows(found.output);
      ASSERT_EQ(listed.size(), rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string shown =
            rows[i].at("mag_red").empty() ? rows[i].at("mag_blue") : rows[i].at("mag_red");
        EXPECT_NEAR(std::stod(listed[i]), std::stod(shown), 0.005) << i;
      }
    }
  }
}

}  // namespace
}  // namespace vesk::findtest
