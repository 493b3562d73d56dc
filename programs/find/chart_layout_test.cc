/*
 * Checks where a laid-out chart puts its shapes, without drawing an image. Each test hands a
 * command line and a list of stars to layoutOf, which parses the one as the program does, passes
 * the other through ChartStars and lays out the page with a real text meter. shapesOf then takes
 * the circles, paths or texts out of one named layer for the test to measure. Positions are in
 * page units with y growing downward, on the default page whose plot is 640 units square around
 * (380, 400).
 */
#include "chart/chart_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "catalogue/star_values.h"
#include "chart/chart_labels.h"
#include "find/find_options.h"
#include "text/text_test_support.h"

namespace vesk {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;

// Uses the program's own parser, so the tests also depend on its defaults for options they leave
// out. If parsing ends the run, runEndOf hands back that end and the test fails with its text
// instead of the process stopping.
ChartQuery parsed(const std::vector<std::string>& arguments) {
  FindOptions options;
  const std::optional<RunEnd> end =
      runEndOf([&] { options = parseFindArguments(arguments, nullptr); });
  EXPECT_FALSE(end.has_value()) << (end ? end->text : "");
  return chartQueryOf(options);
}

// A star at a position with the same red and blue magnitude (tenths).
FoundStar starAt(double raDeg, double decDeg, int tenths, std::int64_t recordNumber) {
  // Right ascension is in degrees here, and declination is stored as the distance from the south
  // pole: +20 becomes 110 degrees. The magnitude word holds blue in the thousands and red below,
  // so 62 tenths gives 62062.
  const StarRecord record{static_cast<std::int32_t>(std::lround(raDeg * unitsPerDegree)),
                          static_cast<std::int32_t>(std::lround((decDeg + 90) * unitsPerDegree)),
                          tenths * 1000 + tenths};
  return FoundStar{record, zoneIndexOfSpd(record.spd), recordNumber, 0, 0};
}

ChartLayout layoutOf(const std::vector<std::string>& arguments,
                     const std::vector<FoundStar>& stars) {
  // The stars go through ChartStars with the query's own band and limit, so the layout sees them
  // chosen and ordered as in a run, not in the order the test lists them.
  ChartPage page{parsed(arguments), {}, std::nullopt};
  ChartStars chosen(page.query.band, page.query.settings.limit);
  for (const FoundStar& star : stars) chosen.add(star);
  page.stars = chosen.select();
  std::optional<ChartLayout> layout;
  {
    // The inner block ends the meter's life before the fonts are released below. The layout has to
    // outlive that block, hence the optional filled from inside it.
    const TextMeter meter;
    layout.emplace(layoutChart(page, defaultChartSize, meter));
  }
  // What the fonts keep, let go as a run lets it go.
  releaseChartFonts();
  return std::move(*layout);
}

// Copies the shapes of kind T from one layer, in the layer's order, and passes over the other
// kinds. A layer that isn't there fails the test and gives an empty list, so callers check the
// size before they index.
template <typename T>
std::vector<T> shapesOf(const ChartPicture& picture, const std::string& layer) {
  std::vector<T> shapes;
  const Layer* found = picture.layer(layer);
  EXPECT_NE(nullptr, found) << layer;
  if (found == nullptr) return shapes;
  for (const Shape& shape : found->shapes) {
    if (const T* each = std::get_if<T>(&shape)) shapes.push_back(*each);
  }
  return shapes;
}

// A crowd around 6h +20 (a field of 1.08 degrees, 1" about 0.16 units): a
// double star 40" apart, a faint star 60" from a bright one (as a "9.88"
// beside a neighbour's dot), and 300 stars of 8 to 14 scattered.
std::vector<FoundStar> crowd() {
  // At about 0.16 units to the arcsecond the double's dots stand some 6.6 units apart and the
  // faint star some 10 units from its neighbour, close enough for labels to compete for room.
  std::vector<FoundStar> stars = {starAt(90, 20, 60, 1), starAt(90 + 40.0 / 3600, 20, 62, 2),
                                  starAt(90.1, 20.1, 70, 3),
                                  starAt(90.1, 20.1 + 60.0 / 3600, 99, 4)};
  // A fixed seed and plain 64-bit arithmetic, which wraps on overflow by definition, give the same
  // number sequence on each run. The shift keeps the top 53 bits, which a double holds exactly,
  // and the division by 2 to the 53rd brings them into 0 up to but not including 1.
  std::uint64_t seed = 2024;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  // Positions fall within half a degree of 6h +20 on either axis, and magnitudes run from 8.0 to
  // 13.9, so the double at 6.0 and 6.2 stays the brightest pair. Record numbers start at 10 to
  // keep clear of the four stars above.
  for (int i = 0; i < 300; ++i) {
    stars.push_back(
        starAt(89.5 + next(), 19.5 + next(), 80 + static_cast<int>(next() * 60), 10 + i));
  }
  return stars;
}

TEST(ChartLayout, TheCentreIsMarked) {
  // A cone of 20 arcseconds with no star: a cross-hair, its four arms 5 to
  // 16 units from the centre.
  const ChartLayout layout = layoutOf({"--radius", "20s", "--chart", "t.svg", "5:36", "-1:12"}, {});
  const std::vector<PathShape> arms = shapesOf<PathShape>(layout.picture, "centre");
  ASSERT_EQ(4u, arms.size());
  for (const PathShape& arm : arms) {
    ASSERT_EQ(2u, arm.points.size());
    const double near = std::hypot(arm.points[0].x - 380, arm.points[0].y - 400);
    const double far = std::hypot(arm.points[1].x - 380, arm.points[1].y - 400);
    EXPECT_NEAR(5, near, 1e-9);
    EXPECT_NEAR(16, far, 1e-9);
    // One shared coordinate means the arm runs straight across or straight up the page.
    EXPECT_TRUE(arm.points[0].x == arm.points[1].x || arm.points[0].y == arm.points[1].y);
  }
}

TEST(ChartLayout, LabelsClearOfEveryDotAndOfEachOther) {
  for (const char* labelBy : {"mag", "id"}) {
    SCOPED_TRACE(labelBy);
    const ChartLayout layout = layoutOf({"--radius", "30m", "--chart", "x.png", "--chart-labels",
                                         "60", "--chart-label-by", labelBy, "6:00", "+20"},
                                        crowd());
    const std::vector<TextShape> labels = shapesOf<TextShape>(layout.picture, "labels");
    const std::vector<CircleShape> dots = shapesOf<CircleShape>(layout.picture, "stars");
    EXPECT_EQ(labels.size(), layout.labelled);
    // The crowd has 304 stars, more than the 60 labels asked for, so each of the 60 must be
    // counted either as placed or as left out.
    EXPECT_EQ(60u, layout.labelled + layout.unlabelled);
    // Without a lower bound, a layout that dropped nearly every label would pass the overlap
    // checks below.
    EXPECT_GT(layout.labelled, 20u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      SCOPED_TRACE(labels[i].text);
      EXPECT_TRUE(labels[i].halo.has_value());
      for (const CircleShape& dot : dots) {
        EXPECT_FALSE(boxTouchesDot(labels[i].box, {dot.centre, dot.radius}, 0)) << dot.id;
      }
      // Comparing only with earlier labels meets each pair once and never sets a label against
      // itself.
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(labels[i].box.overlaps(labels[j].box)) << labels[j].text;
      }
    }
    // Both stars of the double are labelled, the brightest first (zone 14
    // holds +20).
    const bool byMagnitude = std::string(labelBy) == "mag";
    ASSERT_GE(labels.size(), 2u);
    // The order in the layer is the order of brightness under both kinds of label. An id is the
    // zone followed by the record number in nine digits, so record 1 of zone 14 reads 14000000001.
    EXPECT_EQ(byMagnitude ? "6.00" : "14000000001", labels[0].text);
    EXPECT_EQ(byMagnitude ? "6.20" : "14000000002", labels[1].text);
    // The key says how many found no room.
    if (layout.unlabelled > 0) {
      const std::vector<TextShape> key = shapesOf<TextShape>(layout.picture, "key");
      ASSERT_FALSE(key.empty());
      const std::string count =
          std::to_string(layout.unlabelled) + (layout.unlabelled == 1 ? " label" : " labels");
      EXPECT_NE(std::string::npos, key.front().text.find(count + " left out (no room)"));
    }
  }
}

TEST(ChartLayout, DotSizesSpanTheFieldsMagnitudes) {
  struct Case {
    const char* what;
    std::vector<int> tenths;
  };
  // The magnitudes are out of order on purpose, so the brightest-first check can't pass just by
  // keeping the input order. One narrow and one wide range show that the sizes stretch to whatever
  // the field holds.
  const Case cases[] = {
      {"three tenths of a magnitude", {121, 122, 124, 123}},
      {"twelve magnitudes", {30, 90, 150, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FoundStar> stars;
    for (const int tenths : c.tenths) {
      // The list's size before the push serves as the index: stars land at 90.0, 90.1, 90.2 and
      // 90.3 degrees, inside the one-degree cone, with record numbers 1 to 4.
      stars.push_back(starAt(90 + 0.1 * static_cast<double>(stars.size()), 20, tenths,
                             static_cast<std::int64_t>(stars.size()) + 1));
    }
    const ChartLayout layout =
        layoutOf({"--radius", "1d", "--chart", "x.png", "6:00", "+20"}, stars);
    std::vector<double> radii;
    for (const CircleShape& dot : shapesOf<CircleShape>(layout.picture, "stars")) {
      radii.push_back(dot.radius);
    }
    ASSERT_EQ(4u, radii.size());
    // Brightest first; the ink's radius is the circle's less half the ring.
    EXPECT_NEAR(brightDotDiameter / 2, radii.front() - 0.3, 1e-9);
    EXPECT_NEAR(faintDotDiameter / 2, *std::min_element(radii.begin(), radii.end()) - 0.3, 1e-9);
    // Read backwards the radii must not shrink, which is to say that from front to back no dot is
    // larger than the one before it.
    EXPECT_TRUE(std::is_sorted(radii.rbegin(), radii.rend()));
  }
}

// Right ascensions are written with h, m and s, declinations with degree, minute and second signs.
// Those signs are multi-byte in UTF-8 and none of their bytes equals an ASCII letter, so the
// bytewise search can't mistake them.
bool isRightAscension(const std::string& label) {
  return label.find_first_of("hms") != std::string::npos;
}

TEST(ChartLayout, GridLabelsKeepToTheirOwnAxes) {
  const std::vector<std::vector<std::string>> fields = {
      {"--radius", "30d", "4:00", "-60"},  // 60 degrees across, stereographic
      {"--box", "5d", "12:00", "+80"},     // 10h05m to 13h55m, +75 to +85
      {"--radius", "1.5d", "5:36", "-1:12"},
      {"--radius", "5d", "0:00", "+90"},
      {"--radius", "2d", "10:00", "+30", "--chart-rotate", "35"},
  };
  // Taken by copy, because the chart option is appended to it. The trace reads entries 1 to 3, so
  // each field must begin with its shape option, size, right ascension and declination.
  for (std::vector<std::string> field : fields) {
    SCOPED_TRACE(field[1] + " " + field[2] + " " + field[3]);
    field.insert(field.end(), {"--chart", "x.svg"});
    const ChartLayout layout = layoutOf(field, {});
    const PageBox& plot = layout.picture.plot;
    const std::vector<TextShape> labels = shapesOf<TextShape>(layout.picture, "grid-labels");
    int rightAscensions = 0;
    int declinations = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const TextShape& label = labels[i];
      SCOPED_TRACE(label.text);
      const PageBox& box = label.box;
      // A box counts as inside only when it lies wholly within the plot. One that straddles an
      // edge is neither inside nor clear of the plot, and fails the checks below.
      const bool inside = box.left >= plot.left && box.right <= plot.right && box.top >= plot.top &&
                          box.bottom <= plot.bottom;
      if (isRightAscension(label.text)) {
        ++rightAscensions;
        // Outside the plot, right ascensions belong above or below it and declinations to its left
        // or right, so a reader can tell the axes apart.
        EXPECT_TRUE(inside || box.top >= plot.bottom || box.bottom <= plot.top);
      } else {
        ++declinations;
        EXPECT_TRUE(inside || box.left >= plot.right || box.right <= plot.left);
      }
      // Labels over the plot need a halo to stand out from what is drawn there; those in the
      // margin must have none.
      EXPECT_EQ(inside, label.halo.has_value());
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(box.overlaps(labels[j].box, 1.5));
    }
    EXPECT_GE(rightAscensions, 2);
    EXPECT_GE(declinations, 2);
  }
}

TEST(ChartLayout, FieldsOfViewAroundTheCentre) {
  struct Case {
    const char* fov;
    const char* rotate;
  };
  const Case cases[] = {{"12mx8m", "0"}, {"12mx8m", "30"}, {"20m", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fov) + " " + c.rotate);
    const ChartLayout layout = layoutOf({"--radius", "10m", "--chart", "x.svg", "--chart-fov",
                                         c.fov, "--chart-rotate", c.rotate, "5:36", "-1:12"},
                                        {});
    // Page units per unit of the tangent plane: half the plot, 320 units, covers the field's half
    // width.
    const double scale = 320 / layout.field.halfWidth;
    const double arcminute = std::tan(radPerDeg / 60 / 2) * 2;  // on the plane, nearly
    if (std::string(c.fov) == "20m") {
      const std::vector<CircleShape> circles =
          shapesOf<CircleShape>(layout.picture, "field-of-view");
      ASSERT_EQ(1u, circles.size());
      // A single size is the circle's diameter, so 20m gives a radius of 10 arcminutes, measured
      // as a tangent on the plane.
      EXPECT_NEAR(std::tan(10 * radPerDeg / 60) * scale, circles[0].radius, 1e-9);
      continue;
    }
    const std::vector<PathShape> paths = shapesOf<PathShape>(layout.picture, "field-of-view");
    ASSERT_EQ(1u, paths.size());
    const std::vector<PagePoint>& corners = paths[0].points;
    ASSERT_EQ(4u, corners.size());
    // Across the page and up it, whatever the turn.
    EXPECT_NEAR(2 * std::tan(6 * radPerDeg / 60) * scale, corners[1].x - corners[0].x, 1e-9);
    // 12mx8m is width by height, so the half sizes are 6 and 4 arcminutes. The corners go along
    // the top first and then down the side, since y grows downward.
    EXPECT_NEAR(2 * std::tan(4 * radPerDeg / 60) * scale, corners[2].y - corners[1].y, 1e-9);
    EXPECT_NEAR(12 * arcminute * scale, corners[1].x - corners[0].x, 1e-3);
  }
}

// Luminance as the eye weighs the primaries.
double luminance(const Colour& colour) {
  // The weights add up to 1, so a grey keeps its own value: 0 for black and 1 for white.
  return 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue;
}

TEST(ChartLayout, ThemesKeepStarsAndLabelsApartFromTheSky) {
  for (const char* theme : {"light", "dark", "print"}) {
    SCOPED_TRACE(theme);
    const ChartLayout layout = layoutOf({"--radius", "30m", "--chart", "x.png", "--chart-labels",
                                         "5", "--chart-theme", theme, "6:00", "+20"},
                                        crowd());
    const double sky = luminance(layout.picture.paper);
    const std::vector<CircleShape> dots = shapesOf<CircleShape>(layout.picture, "stars");
    ASSERT_FALSE(dots.empty());
    // The absolute difference serves light and dark themes alike, whichever of star and sky is the
    // brighter.
    EXPECT_GT(std::fabs(luminance(*dots.front().fill) - sky), 0.8);
    const std::vector<TextShape> labels = shapesOf<TextShape>(layout.picture, "labels");
    ASSERT_FALSE(labels.empty());
    EXPECT_GT(std::fabs(luminance(labels.front().colour) - sky), 0.6);
    // The halo must match the paper, so that it reads as empty sky around the label.
    EXPECT_EQ(sky, luminance(*labels.front().halo));
    // Comparing the two truths checks both ways: the dark theme has a dark sky, and the other two
    // don't.
    EXPECT_EQ(std::string(theme) == "dark", sky < 0.1);
  }
}

}  // namespace
}  // namespace vesk
