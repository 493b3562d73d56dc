#include "chart/chart_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "catalogue/star_values.h"
#include "chart/chart_stars.h"
#include "find/find_options.h"
#include "find/find_test_support.h"
#include "text/text_test_support.h"

namespace vesk {
namespace {

using findtest::PngImage;
using findtest::readPng;
using findtest::TempDir;

// The chart's query of a command line.
ChartQuery parsed(const std::vector<std::string>& arguments) {
  FindOptions options;
  const std::optional<RunEnd> end =
      runEndOf([&] { options = parseFindArguments(arguments, nullptr); });
  EXPECT_FALSE(end.has_value()) << (end ? end->text : "");
  return chartQueryOf(options);
}

// A star at a position with the same red and blue magnitude (tenths).
FoundStar starAt(double raHours, double decDeg, int tenths, std::int64_t recordNumber) {
  const StarRecord record{static_cast<std::int32_t>(std::lround(raHours * 15 * unitsPerDegree)),
                          static_cast<std::int32_t>(std::lround((decDeg + 90) * unitsPerDegree)),
                          tenths * 1000 + tenths};
  return FoundStar{record, zoneIndexOfSpd(record.spd), recordNumber, 0, 0};
}

// The page of a query with these stars, chosen as a run chooses them.
ChartPage pageOf(const ChartQuery& query, const std::vector<FoundStar>& stars) {
  ChartStars chosen(query.band, query.settings.limit);
  for (const FoundStar& star : stars) chosen.add(star);
  return {query, chosen.select(), std::nullopt};
}

PngImage pngOf(const ChartQuery& options, const std::vector<FoundStar>& stars) {
  std::string bytes;
  EXPECT_EQ("", drawChart(pageOf(options, stars), ChartFormat::png, "vesk-find", bytes));
  const PngImage image = readPng(bytes);
  EXPECT_EQ(760, image.width);
  EXPECT_EQ(840, image.height);
  return image;
}

ChartField fieldOf(const ChartQuery& query) {
  return chartFieldOf(query, defaultChartSize);
}

PagePoint pageOf(const ChartField& field, SkyPoint sky) {
  const std::optional<TangentPoint> point = field.plane.project(sky);
  EXPECT_TRUE(point.has_value());
  return pagePointOf(field, point.value_or(TangentPoint{0, 0}));
}

TEST(ChartDrawing, FormatsFromTheName) {
  struct Case {
    const char* name;
    std::optional<ChartFormat> want;
  };
  const Case cases[] = {
      {"belt.png", ChartFormat::png},
      {"BELT.PNG", ChartFormat::png},
      {"dir/x.Svg", ChartFormat::svg},
      {"../x.pdf", ChartFormat::pdf},
      {".png", ChartFormat::png},
      {"x.jpg", std::nullopt},
      {"png", std::nullopt},
      {"x.png/y", std::nullopt},
      {"x.png.old", std::nullopt},
      {"x.", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, chartFormatOfFileName(c.name));
  }
}

TEST(ChartDrawing, DotsSpanTheFieldsMagnitudes) {
  struct Case {
    double magnitude;
    double brightest;
    double faintest;
    double want;
  };
  const Case cases[] = {
      {1, 1, 7, 20},                    // the brightest
      {7, 1, 7, 2.5},                   // the faintest
      {4, 1, 7, 2.5 * std::sqrt(8.0)},  // halfway: the area doubles each magnitude here
      {12.1, 12.1, 12.3, 20},           // whatever the range
      {12.3, 12.1, 12.3, 2.5},
      {12.2, 12.1, 12.3, std::sqrt(50.0)},
      {9, 9, 9, std::sqrt(50.0)},  // one magnitude: the geometric mean
      {0, 1, 7, 20},               // beyond the ends, the ends' sizes
      {8, 1, 7, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitude);
    EXPECT_NEAR(c.want, dotDiameter(c.magnitude, c.brightest, c.faintest), 1e-12);
  }
}

TEST(ChartDrawing, MagnitudesInEachBand) {
  struct Case {
    std::int32_t magWord;
    MagnitudeBand band;
    std::optional<double> want;
  };
  const Case cases[] = {
      {131123, MagnitudeBand::red, 12.3},         {131123, MagnitudeBand::blue, 13.1},
      {131123, MagnitudeBand::combined, 12.6},    {131123, MagnitudeBand::listing, 12.3},
      {123000, MagnitudeBand::red, std::nullopt}, {123000, MagnitudeBand::listing, 12.3},
      {123000, MagnitudeBand::combined, 12.3},    {990123, MagnitudeBand::blue, std::nullopt},
      {990123, MagnitudeBand::combined, 12.3},    {0, MagnitudeBand::combined, std::nullopt},
      {0, MagnitudeBand::listing, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.magWord) + " " + std::to_string(static_cast<int>(c.band)));
    EXPECT_EQ(c.want, bandMagnitude(StarRecord{0, 0, c.magWord}, c.band));
  }
}

TEST(ChartDrawing, TitlesName) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("mycat"));
  struct Case {
    std::vector<std::string> arguments;
    std::size_t stars;
    const char* title;
    const char* subtitle;
  };
  const Case cases[] = {
      {{"--radius", "1.5d", "5:36", "-1:12"},
       16,
       "Cone of radius 1.5° around 5h36m00.00s -1°12′00.0″",
       "Catalogue mycat · 16 stars · combined magnitude"},
      {{"--box", "30m", "--band", "red", "--mag-limit", "12.5", "18:36:56.3", "+38:47:01"},
       1,
       "Box of half-size 30′ around 18h36m56.30s +38°47′01.0″",
       "Catalogue mycat · 1 star · red magnitude brighter than 12.5"},
      // Rounded to the hundredth of a second, and carried.
      {{"--radius", "45s", "--band", "listing", "23:59:59.999", "-90"},
       0,
       "Cone of radius 45″ around 0h00m00.00s -90°00′00.0″",
       "Catalogue mycat · 0 stars · listing magnitude (red, else blue)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> arguments = c.arguments;
    // The directory's last name, also when given with a slash at its end.
    arguments.insert(arguments.end(), {"--catalogue", dir.file("mycat/")});
    ChartPage page{parsed(arguments), {}, std::nullopt};
    page.stars.given = static_cast<std::int64_t>(c.stars);
    const ChartTexts texts = chartTexts(page, c.stars, Projection::gnomonic);
    EXPECT_EQ(c.title, texts.title);
    EXPECT_EQ(c.subtitle, texts.subtitle);
  }
}

// Around the north pole, a star at 0h lies toward the centre's own
// meridian: below the pole, as seen from just south of it with north up; a
// star at 12h beyond the pole, above it; at 6h east of it, to the left; at
// 18h to the right. Each star lies at its own distance from the pole, so
// that the place where a mirrored chart would put it holds no other star.
TEST(ChartDrawing, StarsAroundTheNorthPoleLandOnTheRightSides) {
  enum Side { below, left, above, right };
  struct Around {
    double raHours;
    double decDeg;
    Side side;
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<Around> stars;
  };
  const Case cases[] = {
      {"centred on the pole",
       {"--radius", "5d", "0:00", "+90"},
       {{0, 89, below}, {6, 88, left}, {12, 87, above}, {18, 86, right}}},
      {"the pole above the centre",
       {"--radius", "5d", "0:00", "+87"},
       {{0, 89, below}, {6, 88.5, left}, {12, 88, above}, {18, 87.5, right}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChartQuery options = parsed(c.arguments);
    const ChartField field = fieldOf(options);
    std::vector<FoundStar> stars;
    for (const Around& around : c.stars) {
      stars.push_back(
          starAt(around.raHours, around.decDeg, 10, 1 + static_cast<int>(stars.size())));
    }
    // A faint star sets the faint end 7 magnitudes below the others.
    stars.push_back(starAt(3, 86, 80, 99));
    const PngImage image = pngOf(options, stars);
    const PagePoint pole = pageOf(field, {0, 90});
    for (const Around& around : c.stars) {
      SCOPED_TRACE(around.raHours);
      const PagePoint at = pageOf(field, {around.raHours * 15, around.decDeg});
      const double dx = at.x - pole.x;
      const double dy = at.y - pole.y;  // the page's y grows downward
      switch (around.side) {
        case below:
          EXPECT_GT(dy, 20);
          EXPECT_NEAR(0, dx, 1e-9);
          break;
        case above:
          EXPECT_LT(dy, -20);
          EXPECT_NEAR(0, dx, 1e-9);
          break;
        case left:
          EXPECT_LT(dx, -20);
          EXPECT_NEAR(0, dy, 1e-9);
          break;
        case right:
          EXPECT_GT(dx, 20);
          EXPECT_NEAR(0, dy, 1e-9);
          break;
      }
      EXPECT_TRUE(image.darkAround(at.x, at.y, 3));
      EXPECT_TRUE(image.noDarkAround(pole.x - dx, pole.y - dy, 3));
    }
  }
}

TEST(ChartDrawing, TheBrightestStarsAreLabelled) {
  const ChartQuery plain = parsed({"--radius", "1d", "--chart", "x.png", "6:00", "+10"});
  const ChartQuery labelled =
      parsed({"--radius", "1d", "--chart", "x.png", "--chart-labels", "1", "6:00", "+10"});
  const std::vector<FoundStar> stars = {starAt(6, 10.5, 20, 1), starAt(6, 9.5, 30, 2),
                                        starAt(6.02, 10, 90, 3)};
  const PngImage without = pngOf(plain, stars);
  const PngImage with = pngOf(labelled, stars);
  const ChartField field = fieldOf(labelled);
  // The label's blue stands to the right of the dot.
  const auto bluishNear = [&field](const PngImage& image, const FoundStar& star) {
    const PagePoint at = pageOf(field, {raDegreesOf(star.record), decDegreesOf(star.record)});
    int count = 0;
    for (int dy = -15; dy <= 15; ++dy) {
      for (int dx = 0; dx <= 40; ++dx) {
        const findtest::Rgb pixel = image.at(at.x + dx, at.y + dy);
        if (pixel.blue > pixel.red + 40) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(bluishNear(with, stars[0]), 10);
  EXPECT_EQ(0, bluishNear(with, stars[1]));
  EXPECT_EQ(0, bluishNear(without, stars[0]));
}

TEST(ChartDrawing, TheBackgroundIsLight) {
  const ChartQuery options = parsed({"--box", "2d", "--chart", "x.png", "12:00", "-30"});
  const PngImage image = pngOf(options, {starAt(12, -30, 30, 1)});
  int light = 0;
  int all = 0;
  // The plot: 640 across from (60, 80).
  for (double y = 82; y < 718; y += 3) {
    for (double x = 62; x < 698; x += 3) {
      ++all;
      if (image.at(x, y).light()) ++light;
    }
  }
  EXPECT_GT(light, all * 9 / 10);
  EXPECT_TRUE(image.darkAround(380, 400, 2));
}

}  // namespace
}  // namespace vesk
