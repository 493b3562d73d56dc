#include "chart/chart_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "search/search_plan.h"

namespace vesk {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;

TEST(ChartGrid, StepsCutTheWidthIntoAtMostSeven) {
  struct Case {
    double widthDeg;
    std::int64_t declination;     // tenths of an arcsecond
    std::int64_t rightAscension;  // hundredths of a second of time
  };
  const Case cases[] = {
      {3.24, 18000, 12000},      // 30' (6.5 steps); 2m (6.5 steps)
      {1, 6000, 6000},           // 10'; 1m
      {15, 180000, 60000},       // 5 deg (2 deg would be 7.5 steps); 10m (6)
      {25.9, 180000, 90000},     // 5 deg; 15m
      {1.0 / 60, 100, 100},      // 10"; 1s (4 s of time across)
      {0.001, 10, 5},            // 1" (3.6" across); 0.05s (0.24 s across)
      {120, 720000, 720000},     // 20 deg; 2h
      {360, 1080000, 1440000},   // the largest declination step; 4h (6 steps)
      {1000, 1080000, 2160000},  // beyond the lists: the largest steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widthDeg);
    EXPECT_EQ(c.declination, declinationStep(c.widthDeg));
    EXPECT_EQ(c.rightAscension, rightAscensionStep(c.widthDeg));
  }
}

TEST(ChartGrid, LabelsInSexagesimalToTheStep) {
  struct Case {
    bool rightAscension;
    std::int64_t value;
    std::int64_t step;
    const char* want;
  };
  const Case cases[] = {
      {false, -43200, 36000, "-1°"},  // -1°12': a whole-degree step shows degrees only
      {false, 1386000, 18000, "+38°30′"}, {false, 0, 36000, "+0°"},
      {false, -18000, 18000, "-0°30′"},   {false, -3300, 100, "-0°05′30″"},
      {false, -25, 5, "-0°00′02.5″"},     {false, 3239999, 1, "+89°59′59.9″"},
      {false, -36000, 18000, "-1°00′"},  // every label of a step shows its digits
      {true, 2016000, 12000, "5h36m"},    {true, 2019000, 1500, "5h36m30s"},
      {true, -12000, 12000, "23h58m"},  // below 0: modulo 24 hours
      {true, 8640000, 720000, "0h"},    // 24h is 0h
      {true, 2160000, 720000, "6h"},      {true, 250, 50, "0h00m02.5s"},
      {true, 25, 1, "0h00m00.25s"},       {true, 8639999, 1, "23h59m59.99s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, c.rightAscension ? rightAscensionLabel(c.value, c.step)
                                       : declinationLabel(c.value, c.step));
  }
}

TEST(ChartGrid, AngleTexts) {
  struct Case {
    double angleDeg;
    const char* want;
  };
  const Case cases[] = {
      {1.5, "1.5°"},        {1, "1°"},        {180, "180°"},
      {0.5, "30′"},         {1.0 / 3, "20′"}, {45.0 / 3600, "45″"},
      {0.5 / 3600, "0.5″"}, {1.0 / 60, "1′"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, angleText(c.angleDeg));
  }
}

TEST(ChartGrid, TheFieldOfACone) {
  const ChartField belt = coneField({84, -1.2}, 1.5);
  EXPECT_EQ(Projection::gnomonic, belt.plane.projection());
  EXPECT_DOUBLE_EQ(std::tan(1.5 * radPerDeg) * 1.08, belt.halfWidth);
  EXPECT_EQ(84, belt.plane.centre().raDeg);
  EXPECT_EQ(-1.2, belt.plane.centre().decDeg);
  // At most 30 degrees across gnomonic: 2 atan(1.08 tan 13.9) = 29.98
  // degrees; 14 degrees make 30.17.
  EXPECT_EQ(Projection::gnomonic, coneField({84, -1.2}, 13.9).plane.projection());
  struct Case {
    double radiusDeg;
    double halfWidth;
  };
  const Case wide[] = {
      {14, 2 * std::tan(7 * radPerDeg) * 1.08},
      {59, 2 * std::tan(29.5 * radPerDeg) * 1.08},
      {90, 2.16},  // 90 degrees from the centre at most
      {180, 2.16},
  };
  for (const Case& c : wide) {
    SCOPED_TRACE(c.radiusDeg);
    const ChartField field = coneField({84, -1.2}, c.radiusDeg);
    EXPECT_EQ(Projection::stereographic, field.plane.projection());
    EXPECT_DOUBLE_EQ(c.halfWidth, field.halfWidth);
  }
}

TEST(ChartGrid, TheStereographicPlane) {
  const ChartPlane plane({30, 40}, Projection::stereographic);
  // A point 60 degrees north of the centre (beyond the pole) lands 2 tan 30
  // up; its way back.
  const std::optional<TangentPoint> beyond = plane.project({210, 80});
  ASSERT_TRUE(beyond.has_value());
  EXPECT_NEAR(0, beyond->xi, 1e-12);
  EXPECT_NEAR(2 * std::tan(30 * radPerDeg), beyond->eta, 1e-12);
  const SkyPoint back = plane.unproject(*beyond);
  EXPECT_NEAR(210, back.raDeg, 1e-9);
  EXPECT_NEAR(80, back.decDeg, 1e-9);
  // Beyond 90 degrees too, where the gnomonic plane shows nothing: 120
  // degrees east of the centre on the equator of its frame.
  const ChartPlane equator({0, 0}, Projection::stereographic);
  const std::optional<TangentPoint> far = equator.project({120, 0});
  ASSERT_TRUE(far.has_value());
  EXPECT_NEAR(2 * std::tan(60 * radPerDeg), far->xi, 1e-12);
  EXPECT_FALSE(ChartPlane({0, 0}, Projection::gnomonic).project({120, 0}).has_value());
  EXPECT_FALSE(equator.project({180, 0}).has_value());  // the point opposite
  EXPECT_NEAR(120, equator.unproject(*far).raDeg, 1e-9);
  EXPECT_NEAR(120, equator.angleOfDistance(equator.distanceOfAngle(120)), 1e-12);
}

TEST(ChartGrid, TurnedAndFlippedViews) {
  // The direction of a position angle on the page (x right, y up) for a
  // view: east left without a flip, right with one; the rotation's
  // position angle up.
  struct Case {
    bool flipped;
    double rotationDeg;
    double paDeg;
    double wantX;
    double wantY;
  };
  const Case cases[] = {
      {false, 0, 0, 0, 1},   {false, 0, 90, -1, 0},  // north up, east left
      {true, 0, 90, 1, 0},                           // east right
      {false, 90, 90, 0, 1}, {false, 90, 0, 1, 0},   // east up, north to the right
      {true, 90, 90, 0, 1},  {true, 90, 0, -1, 0},   // east up, north to the left
      {false, 30, 30, 0, 1}, {true, -45, -45, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flipped) + " " + std::to_string(c.rotationDeg) + " " +
                 std::to_string(c.paDeg));
    ChartFrame frame;
    frame.flipped = c.flipped;
    frame.rotationDeg = c.rotationDeg;
    const ChartField field{ChartPlane({0, 0}, Projection::gnomonic), 1, frame};
    const TangentPoint direction{std::sin(c.paDeg * radPerDeg), std::cos(c.paDeg * radPerDeg)};
    const ViewPoint view = field.viewOf(direction);
    EXPECT_NEAR(c.wantX, view.u, 1e-12);
    EXPECT_NEAR(c.wantY, view.v, 1e-12);
    const TangentPoint back = field.planeOf(view);
    EXPECT_NEAR(direction.xi, back.xi, 1e-12);
    EXPECT_NEAR(direction.eta, back.eta, 1e-12);
  }
}

TEST(ChartGrid, ScaleBars) {
  struct Case {
    double radiusDeg;
    const char* want;
  };
  const Case cases[] = {
      // tan(30') = 0.0087 fits 30 % of 2 tan(1.5 deg) 1.08 = 0.0170; tan(1 deg) does not.
      {1.5, "30′"},
      {12, "5°"},            // 0.3 x 2 x 0.2296 = 0.138: tan 5 = 0.087, tan 10 = 0.176
      {1.0 / 3600, "0.5″"},  // 30 % of 2.16" = 0.65"
      {0.2 / 3600, "0.1″"},  // 30 % of 0.43"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::optional<ScaleBar> bar = scaleBarOf(coneField({10, 20}, c.radiusDeg));
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(c.want, bar->label);
  }
  EXPECT_DOUBLE_EQ(0.5, scaleBarOf(coneField({10, 20}, 1.5))->lengthDeg);
  // 30 % of 0.0216" is shorter than the shortest bar: none.
  EXPECT_FALSE(scaleBarOf(coneField({10, 20}, 0.01 / 3600)).has_value());
}

// A plane point's distance from the centre as a share of the field's reach.
double reachOf(const ChartField& field, const TangentPoint& point) {
  return std::hypot(point.xi, point.eta) / field.reach();
}

bool seenInField(const ChartField& field, const GridLine& line) {
  for (const PlaneLine& piece : line.pieces) {
    for (const TangentPoint& point : piece) {
      if (field.inPlot(point)) return true;
    }
  }
  return false;
}

TEST(ChartGrid, TheGridOfTheBeltField) {
  const ChartField field = coneField({84, -1.2}, 1.5);
  std::set<std::string> parallels;
  std::set<std::string> meridians;
  for (const GridLine& line : gridLines(field)) {
    if (seenInField(field, line)) (line.isMeridian ? meridians : parallels).insert(line.label);
  }
  // The field reaches atan(1.08 tan 1.5 deg) = 1.62 deg from the centre
  // along its axes: declinations -2.82 to +0.42, right ascensions 82.38 to
  // 85.62 degrees (5h29.5m to 5h42.5m).
  EXPECT_EQ((std::set<std::string>{"+0°00′", "-0°30′", "-1°00′", "-1°30′", "-2°00′", "-2°30′"}),
            parallels);
  EXPECT_EQ((std::set<std::string>{"5h30m", "5h32m", "5h34m", "5h36m", "5h38m", "5h40m", "5h42m"}),
            meridians);
}

// The box that vesk searches around 12h +80 with a half-size of 5 degrees
// runs from 10h05m to 13h55m and from +75 to +85: its field holds no pole,
// and two meridians at least cross it, as two parallels do.
TEST(ChartGrid, TheHighDeclinationBox) {
  const std::vector<ScanPiece> pieces = planBox(12, 80, 5);
  ASSERT_FALSE(pieces.empty());
  EXPECT_NEAR(151.25, pieces.front().raStart, 0.05);  // to the minute of time
  EXPECT_NEAR(208.75, pieces.front().raEnd, 0.05);
  const ChartField field = boxField({180, 80}, boxOutline(pieces));
  std::set<std::string> parallels;
  std::set<std::string> meridians;
  for (const GridLine& line : gridLines(field)) {
    if (seenInField(field, line)) (line.isMeridian ? meridians : parallels).insert(line.label);
  }
  EXPECT_EQ((std::set<std::string>{"8h", "10h", "12h", "14h", "16h"}), meridians);
  EXPECT_EQ((std::set<std::string>{"+75°", "+80°", "+85°"}), parallels);
}

TEST(ChartGrid, LinesNeverJumpAndMeetAtThePole) {
  struct Case {
    const char* what;
    SkyPoint centre;
    double radiusDeg;
    bool holdsNorthPole;
    bool holdsSouthPole;
  };
  const Case cases[] = {
      {"the north pole", {0, 90}, 12, true, false},
      {"beside the north pole", {45, 84}, 10, true, false},
      {"beside the south pole, across ra 0", {359, -88}, 3, false, true},
      {"ra 0 on the equator", {359.8, 0}, 2, false, false},
      {"an arcsecond", {100, 45}, 1.0 / 3600, false, false},
      {"arcseconds beside the pole", {10, 89.999}, 10.0 / 3600, true, false},
      {"a wide field, both poles within reach", {0, 0}, 70, true, true},
      {"wide, with the pole at the edge", {30, 40}, 50, true, false},
      {"a field of the southern sky", {123, -30}, 0.5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChartField field = coneField(c.centre, c.radiusDeg);
    const std::vector<GridLine> lines = gridLines(field);
    int parallels = 0;
    int meridians = 0;
    for (const GridLine& line : lines) {
      SCOPED_TRACE(line.label);
      if (seenInField(field, line)) ++(line.isMeridian ? meridians : parallels);
      for (const PlaneLine& piece : line.pieces) {
        ASSERT_GE(piece.size(), 2u);
        for (std::size_t i = 0; i < piece.size(); ++i) {
          ASSERT_LE(reachOf(field, piece[i]), 1 + 1e-12);
          if (i == 0) continue;
          const double stepAcross =
              std::hypot(piece[i].xi - piece[i - 1].xi, piece[i].eta - piece[i - 1].eta);
          ASSERT_LT(stepAcross, 0.05 * field.halfWidth);
        }
      }
    }
    EXPECT_GE(parallels, 2);
    EXPECT_LE(parallels, 9);
    EXPECT_GE(meridians, 2);
    for (const double poleDeg : {90.0, -90.0}) {
      const bool holds = poleDeg > 0 ? c.holdsNorthPole : c.holdsSouthPole;
      const std::optional<TangentPoint> pole = field.plane.project({0, poleDeg});
      EXPECT_EQ(holds, pole && reachOf(field, *pole) <= 1);
      if (!holds) continue;
      // Every meridian runs into the pole: twelve of them, 2 hours apart.
      std::set<std::string> labels;
      for (const GridLine& line : lines) {
        if (!line.isMeridian) continue;
        SCOPED_TRACE(line.label);
        labels.insert(line.label);
        // Meridians run north: from the south pole, to the north pole.
        const TangentPoint end =
            poleDeg > 0 ? line.pieces.back().back() : line.pieces.front().front();
        EXPECT_NEAR(pole->xi, end.xi, 1e-12);
        EXPECT_NEAR(pole->eta, end.eta, 1e-12);
      }
      EXPECT_EQ((std::set<std::string>{"0h", "2h", "4h", "6h", "8h", "10h", "12h", "14h", "16h",
                                       "18h", "20h", "22h"}),
                labels);
    }
    if (!c.holdsNorthPole && !c.holdsSouthPole) {
      EXPECT_LE(meridians, 9);
    }
  }
}

TEST(ChartGrid, PiecesEndAtTheRimAndTheFieldsEdge) {
  const ChartField field{ChartPlane({0, 0}, Projection::gnomonic), 0.5, {}};
  // The equator all the way round: east of the centre out of reach (past
  // atan(1.25 sqrt 2 / 2) = 41.5 degrees), behind the sphere, and back from
  // the west.
  const std::vector<PlaneLine> pieces = visiblePieces(field, parallelLine(0, 0, 360, 1));
  ASSERT_EQ(2u, pieces.size());
  EXPECT_NEAR(0, pieces[0].front().xi, 1e-15);
  EXPECT_NEAR(std::tan(41 * radPerDeg), pieces[0].back().xi, 1e-12);
  EXPECT_NEAR(-std::tan(41 * radPerDeg), pieces[1].front().xi, 1e-12);
  EXPECT_NEAR(0, pieces[1].back().xi, 1e-12);
  // A line wholly behind the sphere has no piece.
  EXPECT_TRUE(visiblePieces(field, parallelLine(0, 100, 260, 1)).empty());
}

TEST(ChartGrid, SampledLinesKeepTheirEnds) {
  const SkyLine across = parallelLine(10, 350, 370, 0.1);
  EXPECT_EQ(350, across.front().raDeg);
  EXPECT_EQ(370, across.back().raDeg);
  // At most 0.1 degrees apart on the sky: 0.1 / cos 10 in right ascension.
  EXPECT_EQ(std::ceil(20 / (0.1 / std::cos(10 * radPerDeg))) + 1,
            static_cast<double>(across.size()));
  // Near the pole at most half a degree of right ascension.
  EXPECT_EQ(721u, parallelLine(89.9999, 0, 360, 0.1).size());
  const SkyLine down = meridianLine(5, 89.5, 90, 0.3);
  EXPECT_EQ(3u, down.size());
  EXPECT_EQ(90, down.back().decDeg);
}

TEST(ChartGrid, TheOutlineOfABox) {
  // Across right ascension 0: the planner's segments 0 to 0.5 + w and
  // 359.5 - w to 360 (w = 2 / cos 7 degrees) are one range, in each of the
  // bands 5 to 7.5 and 7.5 to 9 degrees.
  const std::vector<ScanPiece> pieces = planBox(0.5 / 15, 7, 2);
  ASSERT_EQ(4u, pieces.size());
  const std::vector<SkyLine> outline = boxOutline(pieces);
  ASSERT_EQ(1u, outline.size());
  const SkyLine& around = outline.front();
  double raLow = 1000;
  double raHigh = -1000;
  double decLow = 1000;
  double decHigh = -1000;
  for (const SkyPoint& point : around) {
    raLow = std::min(raLow, point.raDeg);
    raHigh = std::max(raHigh, point.raDeg);
    decLow = std::min(decLow, point.decDeg);
    decHigh = std::max(decHigh, point.decDeg);
  }
  EXPECT_EQ(pieces[1].raStart, raLow);
  EXPECT_EQ(pieces[0].raEnd + 360, raHigh);
  EXPECT_EQ(5, decLow);
  EXPECT_EQ(9, decHigh);
  EXPECT_EQ(around.front().raDeg, around.back().raDeg);  // closed
  EXPECT_EQ(around.front().decDeg, around.back().decDeg);

  // The box at the centre of the sky: its corners (1 deg, 1 deg) lie farthest
  // out, at eta = tan 1 / cos 1 (cos c = cos 1 cos 1).
  const std::vector<SkyLine> square = boxOutline(planBox(0, 0, 1));
  EXPECT_DOUBLE_EQ(1.08 * std::tan(radPerDeg) / std::cos(radPerDeg),
                   boxField({0, 0}, square).halfWidth);

  // The polar cap: every right ascension, one parallel, none at the pole.
  const std::vector<SkyLine> cap = boxOutline(planBox(3, 90, 5));
  ASSERT_EQ(1u, cap.size());
  for (const SkyPoint& point : cap.front()) EXPECT_EQ(85, point.decDeg);
  EXPECT_EQ(360, cap.front().back().raDeg - cap.front().front().raDeg);
  // The circle's samples come within a hair of its top and bottom.
  EXPECT_NEAR(1.08 * std::tan(5 * radPerDeg), boxField({45, 90}, cap).halfWidth, 1e-8);
}

}  // namespace
}  // namespace vesk
