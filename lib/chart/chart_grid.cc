/*
 * Works out the geometry of a finding chart: which projection and scale a cone or a box gets, and
 * which grid lines, labels, outline and scale bar go with it. coneField or boxField makes the
 * ChartField that the other steps measure against. Lines start as sampled points on the sky, and
 * visiblePieces projects them and keeps the runs near the plot; pagePointOf then turns plane
 * points into page positions. Grid positions stay whole numbers of small units until they are
 * drawn, so that labels come out exact. No state is kept between calls.
 */
#include "chart/chart_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace vesk {

namespace {

constexpr double radPerDeg = std::numbers::pi / 180;
// Grid and outline lines reach this far beyond the field, so that the
// frame, not the end of a line, cuts them.
constexpr double reachFactor = 1.25;
// Samples along a grid line, per width of the field.
constexpr double samplesPerWidth = 400;

// Whole units make each multiple of a step exact, which the remainder tests in the labels rely on;
// fractions of a degree in floating point would not be.
constexpr std::int64_t tenthsPerDegree = 36000;        // of an arcsecond
constexpr std::int64_t centisecondsPerDegree = 24000;  // of time: 4 minutes a degree
constexpr std::int64_t centisecondsPerDay = 24 * centisecondsPerDegree * 15;

// Both step lists must stay in ascending order: stepFor takes the first step that fits, and
// stepBelow the last one smaller than the current step.
constexpr std::int64_t declinationSteps[] = {
    1,    2,    5,    10,    20,    50,    100,   150,    200,    300,    600,    1200,
    3000, 6000, 9000, 12000, 18000, 36000, 72000, 180000, 360000, 540000, 720000, 1080000};
constexpr std::int64_t rightAscensionSteps[] = {
    1,      2,      5,      10,     20,      50,      100,    200,   500,
    1000,   1500,   2000,   3000,   6000,    12000,   30000,  60000, 90000,
    120000, 180000, 360000, 720000, 1080000, 1440000, 2160000};
// Scale bars, in tenths of an arcsecond.
constexpr std::int64_t scaleBarLengths[] = {1,     2,     5,     10,     20,     50,    100,
                                            200,   300,   600,   1200,   3000,   6000,  12000,
                                            18000, 36000, 72000, 180000, 360000, 720000};

// A width of 10 degrees is 360000 tenths: the step 36000 would cut it into 10, so 72000 (2
// degrees, 5 steps) is taken. A width too large for every step gets the last one.
template <std::size_t n>
std::int64_t stepFor(const std::int64_t (&steps)[n], double width) {
  for (const std::int64_t step : steps) {
    if (width / static_cast<double>(step) <= 7.0) return step;
  }
  return steps[n - 1];
}

// Integer division in C++ rounds toward zero, which is wrong for positions below zero: -7 / 2 is
// -3, and the correction makes it -4.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::string twoDigits(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
  return text;
}

// Seconds (of arc or of time) from hundredths, with as many decimals as
// the step needs: the whole seconds as two digits, then "." and one or two
// decimals.
std::string secondsText(std::int64_t hundredths, int decimals) {
  char text[32];
  const long long whole = hundredths / 100;
  const long long part = hundredths % 100;
  if (decimals == 1) {
    // Dividing by 10 loses nothing for a label: one decimal is asked for only when the hundredths
    // are a multiple of 10, as 250 for "02.5".
    std::snprintf(text, sizeof text, "%02lld.%lld", whole, part / 10);
  } else if (decimals == 2) {
    std::snprintf(text, sizeof text, "%02lld.%02lld", whole, part);
  } else {
    std::snprintf(text, sizeof text, "%02lld", whole);
  }
  return text;
}

// The reach is a circle around the centre, so unlike inPlot this test does not depend on how the
// frame is turned or flipped.
bool inReach(const ChartField& field, const TangentPoint& point) {
  return std::hypot(point.xi, point.eta) <= field.reach();
}

// The step below step in a list, or step itself when it is the smallest.
template <std::size_t n>
std::int64_t stepBelow(const std::int64_t (&steps)[n], std::int64_t step) {
  std::int64_t below = steps[0];
  for (const std::int64_t candidate : steps) {
    if (candidate < step) below = candidate;
  }
  return below;
}

// Whether some point of a line lies in the plot.
bool crossesPlot(const ChartField& field, const GridLine& line) {
  // Looks at the sampled points alone, not at the straight pieces between them, so the answer is
  // as fine as the line's sampling.
  for (const PlaneLine& piece : line.pieces) {
    for (const TangentPoint& point : piece) {
      if (field.inPlot(point)) return true;
    }
  }
  return false;
}

int crossingCount(const ChartField& field, const std::vector<GridLine>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&field](const GridLine& line) {
    return crossesPlot(field, line);
  }));
}

// The declinations and right ascensions that the plot spans, degrees, from
// points across it: right ascensions as offsets from the centre's, 360 when
// the plot holds a pole.
struct Spans {
  double decDeg;
  double raDeg;
};
// Samples a grid of 17 by 17 points, edges included, because the extremes of a turned or wide
// field need not lie at its corners. The limits start inverted so that the first point sets them.
Spans plotSpans(const ChartField& field) {
  constexpr int samples = 16;
  const SkyPoint centre = field.plane.centre();
  double decLow = 90;
  double decHigh = -90;
  double raLow = 180;
  double raHigh = -180;
  for (int i = 0; i <= samples; ++i) {
    for (int j = 0; j <= samples; ++j) {
      const ViewPoint view{field.halfU() * (2.0 * i / samples - 1),
                           field.halfV() * (2.0 * j / samples - 1)};
      const SkyPoint sky = field.plane.unproject(field.planeOf(view));
      decLow = std::min(decLow, sky.decDeg);
      decHigh = std::max(decHigh, sky.decDeg);
      // Folds the difference into -180 to 180, so that a point at 1 degree seen from a centre at
      // 359 counts as 2 and not as -358.
      const double offset = std::remainder(sky.raDeg - centre.raDeg, 360.0);
      raLow = std::min(raLow, offset);
      raHigh = std::max(raHigh, offset);
    }
  }
  // A pole can fall between the samples, so each is tested by itself. One inside the plot sets the
  // declination limit exactly and opens the right ascensions to the whole circle.
  for (const double poleDeg : {90.0, -90.0}) {
    const std::optional<TangentPoint> pole = field.plane.project({0, poleDeg});
    if (pole && field.inPlot(*pole)) {
      (poleDeg > 0 ? decHigh : decLow) = poleDeg;
      raLow = -180;
      raHigh = 180;
    }
  }
  return {decHigh - decLow, raHigh - raLow};
}

}  // namespace

double ChartField::widthDeg() const {
  return 2 * plane.angleOfDistance(halfWidth);
}

// Mirrors first, then turns. With rotationDeg 90 and no flip, the point one unit east (xi 1, eta
// 0) has x = -1 and a turn of -90 degrees, which gives u = 0 and v = 1: east points up.
ViewPoint ChartField::viewOf(TangentPoint point) const {
  const double mirror = frame.flipped ? 1 : -1;
  const double turn = mirror * frame.rotationDeg * radPerDeg;
  const double x = mirror * point.xi;
  const double cosTurn = std::cos(turn);
  const double sinTurn = std::sin(turn);
  return {x * cosTurn - point.eta * sinTurn, x * sinTurn + point.eta * cosTurn};
}

// The exact inverse of viewOf: it turns back first and then mirrors, as a mirror undoes itself. A
// change to one needs the matching change in the other, since plotSpans goes this way and inPlot
// the other.
TangentPoint ChartField::planeOf(ViewPoint point) const {
  const double mirror = frame.flipped ? 1 : -1;
  const double turn = mirror * frame.rotationDeg * radPerDeg;
  const double cosTurn = std::cos(turn);
  const double sinTurn = std::sin(turn);
  const double x = point.u * cosTurn + point.v * sinTurn;
  return {mirror * x, -point.u * sinTurn + point.v * cosTurn};
}

// The shorter side of the frame spans 2 halfWidth and the longer one proportionally more: a frame
// of 800 by 400 has halfU = 2 halfWidth and halfV = halfWidth.
double ChartField::halfU() const {
  return halfWidth * frame.width / std::min(frame.width, frame.height);
}

double ChartField::halfV() const {
  return halfWidth * frame.height / std::min(frame.width, frame.height);
}

bool ChartField::inPlot(TangentPoint point) const {
  // A hair of slack keeps a point on the edge in, whatever the rounding of the turn.
  const ViewPoint view = viewOf(point);
  const double slack = 1e-12 * halfWidth;
  return std::fabs(view.u) <= halfU() + slack && std::fabs(view.v) <= halfV() + slack;
}

double ChartField::reach() const {
  return reachFactor * std::hypot(halfU(), halfV());
}

// One scale serves both axes, so shapes are not stretched. In the default frame the centre falls
// at (380, 400), and a point with v = halfWidth at y = 400 - 320 = 80, the plot's top; v is
// subtracted because y grows downward.
PagePoint pagePointOf(const ChartField& field, TangentPoint point) {
  const ChartFrame& frame = field.frame;
  const double scale = std::min(frame.width, frame.height) / (2 * field.halfWidth);
  const ViewPoint view = field.viewOf(point);
  return {frame.left + frame.width / 2 + view.u * scale,
          frame.top + frame.height / 2 - view.v * scale};
}

ChartField coneField(SkyPoint centre, double radiusDeg, const ChartFrame& frame) {
  // The tangent has no finite value at 90 degrees, so wider cones skip the gnomonic attempt. The
  // limit is tested with the margin included: a radius of 13.9 degrees still passes, while 14
  // degrees comes to just over 30 across and goes on to the stereographic plane.
  if (radiusDeg < 90) {
    const double halfWidth = tangentDistanceOfAngle(radiusDeg) * fieldMargin;
    if (2 * angleOfTangentDistance(halfWidth) <= widestGnomonicDeg) {
      return {ChartPlane(centre, Projection::gnomonic), halfWidth, frame};
    }
  }
  const ChartPlane plane(centre, Projection::stereographic);
  return {plane, plane.distanceOfAngle(std::min(radiusDeg, 90.0)) * fieldMargin, frame};
}

std::vector<SkyLine> boxOutline(const std::vector<ScanPiece>& pieces) {
  if (pieces.empty()) return {};
  double decLow = pieces.front().decLow;
  double decHigh = pieces.front().decHigh;
  // The bands need not come in order of declination, so the limits are taken over all of them.
  for (const ScanPiece& piece : pieces) {
    decLow = std::min(decLow, piece.decLow);
    decHigh = std::max(decHigh, piece.decHigh);
  }
  // Every band has the same segments: one, or the planner's two across
  // right ascension 0, 0 to the end that wrapped and the start to 360, which
  // together run from the start to the end plus 360.
  double raFrom = pieces.front().raStart;
  double raTo = pieces.front().raEnd;
  // A box from 350 to 10 degrees comes as 0 to 10 and then 350 to 360 in the same zone, and
  // becomes 350 to 370. Reading the pair the other way round would outline the wrong range.
  if (pieces.size() > 1 && pieces[1].zoneIndex == pieces[0].zoneIndex) {
    raFrom = pieces[1].raStart;
    raTo = pieces[0].raEnd + 360.0;
  }
  // The lower bound keeps the step above zero for a box without height; parallelLine and
  // meridianLine divide by it.
  const double stepDeg = std::max(1e-7, (decHigh - decLow) / samplesPerWidth);
  std::vector<SkyLine> outline;
  if (raTo - raFrom >= 360.0) {
    for (const double decDeg : {decLow, decHigh}) {
      // At a pole the parallel shrinks to a point, so there is nothing to outline.
      if (std::fabs(decDeg) < 90.0) {
        outline.push_back(parallelLine(decDeg, raFrom, raFrom + 360.0, stepDeg));
      }
    }
    return outline;
  }
  // Runs along the low parallel, up the meridian at raTo, back along the high parallel and down at
  // raFrom, which ends at the starting point and closes the line.
  SkyLine around = parallelLine(decLow, raFrom, raTo, stepDeg);
  for (const SkyLine& side :
       {meridianLine(raTo, decLow, decHigh, stepDeg), parallelLine(decHigh, raTo, raFrom, stepDeg),
        meridianLine(raFrom, decHigh, decLow, stepDeg)}) {
    // Each side begins at the corner where the last one ended, so its first point is left out.
    around.insert(around.end(), side.begin() + 1, side.end());
  }
  outline.push_back(std::move(around));
  return outline;
}

ChartField boxField(SkyPoint centre, const std::vector<SkyLine>& outline, const ChartFrame& frame) {
  // The farthest point as a share of the plot's half-extents, for a field
  // of half-width 1.
  const auto farthestOf = [&](Projection projection, bool& everyPoint) {
    // The half-extents grow in proportion to halfWidth, so with a half-width of 1 the largest
    // share is itself the half-width that puts the farthest point on the edge. A share of 0.1
    // gives a field of 0.108 with the margin.
    const ChartField unit{ChartPlane(centre, projection), 1, frame};
    double farthest = 0;
    everyPoint = true;
    for (const SkyLine& line : outline) {
      for (const SkyPoint& point : line) {
        const std::optional<TangentPoint> onPlane = unit.plane.project(point);
        if (!onPlane) {
          // One point that the projection cannot show is enough to rule out the gnomonic field,
          // whatever the other points measure.
          everyPoint = false;
          continue;
        }
        const ViewPoint view = unit.viewOf(*onPlane);
        farthest = std::max(
            {farthest, std::fabs(view.u) / unit.halfU(), std::fabs(view.v) / unit.halfV()});
      }
    }
    return farthest;
  };
  bool everyPoint = false;
  const double gnomonic = farthestOf(Projection::gnomonic, everyPoint) * fieldMargin;
  // An outline without points, or with all of them at the centre, measures 0 and would give a
  // field of no size, so it falls through to the widest half-width below.
  if (everyPoint && gnomonic > 0 && 2 * angleOfTangentDistance(gnomonic) <= widestGnomonicDeg) {
    return {ChartPlane(centre, Projection::gnomonic), gnomonic, frame};
  }
  const double stereographic = farthestOf(Projection::stereographic, everyPoint) * fieldMargin;
  return {ChartPlane(centre, Projection::stereographic),
          stereographic > 0 ? std::min(widestHalfWidth, stereographic) : widestHalfWidth, frame};
}

std::vector<PlaneLine> visiblePieces(const ChartField& field, const SkyLine& line) {
  std::vector<PlaneLine> pieces;
  PlaneLine run;
  const auto closeRun = [&pieces, &run] {
    // A single point makes no line and is dropped: of points in, in, out, in, only the first two
    // become a piece.
    if (run.size() >= 2) pieces.push_back(run);
    run.clear();
  };
  for (const SkyPoint& point : line) {
    const std::optional<TangentPoint> onPlane = field.plane.project(point);
    if (onPlane && inReach(field, *onPlane)) {
      run.push_back(*onPlane);
    } else {
      closeRun();
    }
  }
  // Saves the run that is still open when the line ends within the reach.
  closeRun();
  return pieces;
}

SkyLine parallelLine(double decDeg, double raFromDeg, double raToDeg, double stepDeg) {
  const double cosDec = std::cos(decDeg * radPerDeg);
  // A degree of right ascension covers only cos(dec) degrees of sky, so the step widens by that
  // factor: at declination 60 a step of 0.1 on the sky is about 0.2 in right ascension. The bound
  // on the cosine avoids dividing by zero at a pole, and the cap of half a degree then applies.
  const double raStepDeg = std::min(0.5, stepDeg / std::max(cosDec, 1e-12));
  // At least one interval, so equal ends give two equal points and no division by zero. Rounding
  // up keeps the spacing within the step, which must be positive.
  const double count = std::max(1.0, std::ceil(std::fabs(raToDeg - raFromDeg) / raStepDeg));
  const auto n = static_cast<std::int64_t>(count);
  SkyLine line;
  line.reserve(static_cast<std::size_t>(n + 1));
  for (std::int64_t i = 0; i <= n; ++i) {
    // Each position is worked out from the start rather than by adding steps, so rounding errors
    // do not pile up.
    line.push_back({raFromDeg + (raToDeg - raFromDeg) * static_cast<double>(i) / count, decDeg});
  }
  return line;
}

SkyLine meridianLine(double raDeg, double decFromDeg, double decToDeg, double stepDeg) {
  const double count = std::max(1.0, std::ceil(std::fabs(decToDeg - decFromDeg) / stepDeg));
  const auto n = static_cast<std::int64_t>(count);
  SkyLine line;
  line.reserve(static_cast<std::size_t>(n + 1));
  for (std::int64_t i = 0; i <= n; ++i) {
    line.push_back({raDeg, decFromDeg + (decToDeg - decFromDeg) * static_cast<double>(i) / count});
  }
  // The last point is the end itself, a pole included, not a hair short of it.
  line.back().decDeg = decToDeg;
  return line;
}

std::int64_t declinationStep(double widthDeg) {
  return stepFor(declinationSteps, widthDeg * tenthsPerDegree);
}

// The width is in degrees of right ascension, not of sky: 2 degrees of sky at declination 60 span
// about 4 of right ascension, or 96000 hundredths, for which 2m would make 8 steps and 5m is
// chosen.
std::int64_t rightAscensionStep(double raWidthDeg) {
  return stepFor(rightAscensionSteps, raWidthDeg * centisecondsPerDegree);
}

// The sign is taken before the value is split, so that it survives zero degrees: -25 with step 5
// gives "-0°", then "00′", then 250 hundredths as "02.5″". The value must be a multiple of the
// step, as finer units are dropped, not rounded.
std::string declinationLabel(std::int64_t tenthsOfArcsec, std::int64_t step) {
  const std::int64_t value = std::llabs(tenthsOfArcsec);
  std::string text = tenthsOfArcsec < 0 ? "-" : "+";
  text += std::to_string(value / tenthsPerDegree) + "°";
  if (step % tenthsPerDegree == 0) return text;
  text += twoDigits(value % tenthsPerDegree / 600) + "′";
  if (step % 600 == 0) return text;
  return text + secondsText(value % 600 * 10, step % 10 == 0 ? 0 : 1) + "″";
}

// floorDiv brings negative positions into the day too: -6000 (one minute before 0h) becomes
// 8634000 and reads "23h59m".
std::string rightAscensionLabel(std::int64_t centisecondsOfTime, std::int64_t step) {
  const std::int64_t value =
      centisecondsOfTime - floorDiv(centisecondsOfTime, centisecondsPerDay) * centisecondsPerDay;
  std::string text = std::to_string(value / 360000) + "h";
  if (step % 360000 == 0) return text;
  text += twoDigits(value % 360000 / 6000) + "m";
  if (step % 6000 == 0) return text;
  const int decimals = step % 100 == 0 ? 0 : step % 10 == 0 ? 1 : 2;
  return text + secondsText(value % 6000, decimals) + "s";
}

// Bounds the declinations and right ascensions that can come within the reach, then builds the
// lines of each kind at a first step and rebuilds them at smaller steps while too few cross the
// plot. The result holds the parallels first, then the meridians.
std::vector<GridLine> gridLines(const ChartField& field) {
  const SkyPoint centre = field.plane.centre();
  const double stepDeg = field.widthDeg() / samplesPerWidth;
  // No point within the reach is farther from the centre on the sky than
  // the reach's own distance: the projections keep directions from the
  // centre and grow with distance.
  const double reachDeg = field.plane.angleOfDistance(field.reach());
  // Stopping at 90 degrees makes meridians end at the pole instead of running past it.
  const double decLow = std::max(-90.0, centre.decDeg - reachDeg);
  const double decHigh = std::min(90.0, centre.decDeg + reachDeg);

  bool poleInReach = false;
  for (const double poleDeg : {90.0, -90.0}) {
    const std::optional<TangentPoint> pole = field.plane.project({0, poleDeg});
    if (pole && inReach(field, *pole)) poleInReach = true;
  }
  // Right ascensions within reach: a point at most reachDeg from the centre
  // lies within asin(sin reach / cos dec) of its right ascension, unless the
  // reach holds a pole.
  const double cosDec = std::cos(centre.decDeg * radPerDeg);
  // Once the circle of the reach touches a pole, it meets every right ascension and the arcsine
  // below no longer bounds anything.
  const bool wholeCircle =
      poleInReach || reachDeg >= 90.0 || reachDeg >= 90.0 - std::fabs(centre.decDeg);
  // With the centre at declination 60 and a reach of 10 degrees, the half span is asin(0.174 /
  // 0.5), about 20.3 degrees. The cap at 1 keeps rounding from taking the arcsine out of its
  // domain.
  const double raHalfSpanDeg =
      wholeCircle ? 180.0
                  : std::asin(std::min(1.0, std::sin(reachDeg * radPerDeg) / cosDec)) / radPerDeg;
  const double raFrom = centre.raDeg - raHalfSpanDeg;
  const double raTo = centre.raDeg + raHalfSpanDeg;

  const auto parallelsAt = [&](std::int64_t decStep) {
    std::vector<GridLine> lines;
    // Adding step - 1 before the floor rounds up to the first multiple inside the range: from
    // -19800 with step 6000 this is floorDiv(-13801, 6000) = -3, so the first line lies at -18000,
    // or -0°30′.
    const auto decFirst = floorDiv(
        static_cast<std::int64_t>(std::ceil(decLow * tenthsPerDegree)) + decStep - 1, decStep);
    const auto decLast =
        floorDiv(static_cast<std::int64_t>(std::floor(decHigh * tenthsPerDegree)), decStep);
    for (std::int64_t k = decFirst; k <= decLast; ++k) {
      const std::int64_t value = k * decStep;
      if (std::llabs(value) >= 90 * tenthsPerDegree) continue;
      const double decDeg = static_cast<double>(value) / tenthsPerDegree;
      GridLine line{false, declinationLabel(value, decStep),
                    visiblePieces(field, parallelLine(decDeg, raFrom, raTo, stepDeg))};
      // The bounds are generous, so some lines have no piece within the reach; they are left out
      // here.
      if (!line.pieces.empty()) lines.push_back(std::move(line));
    }
    return lines;
  };
  const auto meridiansAt = [&](std::int64_t raStep) {
    std::vector<GridLine> lines;
    std::int64_t raFirst = 0;
    // Stops one step short of 24h, which would repeat 0h: a step of 2 hours gives k from 0 to 11,
    // the last at 22h.
    std::int64_t raLast = (centisecondsPerDay + raStep - 1) / raStep - 1;
    // Here the range may run below 0 or beyond 24h, so that a field across right ascension 0 stays
    // one unbroken range; the label brings the value back into the day.
    if (!wholeCircle) {
      raFirst = floorDiv(
          static_cast<std::int64_t>(std::ceil(raFrom * centisecondsPerDegree)) + raStep - 1,
          raStep);
      raLast =
          floorDiv(static_cast<std::int64_t>(std::floor(raTo * centisecondsPerDegree)), raStep);
    }
    for (std::int64_t k = raFirst; k <= raLast; ++k) {
      const std::int64_t value = k * raStep;
      const double raDeg = static_cast<double>(value) / centisecondsPerDegree;
      GridLine line{true, rightAscensionLabel(value, raStep),
                    visiblePieces(field, meridianLine(raDeg, decLow, decHigh, stepDeg))};
      if (!line.pieces.empty()) lines.push_back(std::move(line));
    }
    return lines;
  };

  // The first steps come from what the plot itself spans, not from the wider reach, whose extra
  // lines the reader would not see.
  const Spans spans = plotSpans(field);
  std::int64_t decStep = declinationStep(spans.decDeg);
  std::vector<GridLine> parallels = parallelsAt(decStep);
  // A line count that grows past mostLines stops the search for a smaller step.
  constexpr std::size_t mostLines = 200;
  while (crossingCount(field, parallels) < 2 && decStep > declinationSteps[0] &&
         parallels.size() < mostLines) {
    decStep = stepBelow(declinationSteps, decStep);
    parallels = parallelsAt(decStep);
  }
  std::int64_t raStep = poleInReach ? poleRightAscensionStep : rightAscensionStep(spans.raDeg);
  std::vector<GridLine> meridians = meridiansAt(raStep);
  // This matters above all when a pole lies within the reach but outside the plot: the step then
  // starts at 2 hours, and a plot beside the pole may hold fewer than two such meridians. Each
  // round rebuilds the lines, because the labels change precision with the step.
  while (crossingCount(field, meridians) < 2 && raStep > rightAscensionSteps[0] &&
         meridians.size() < mostLines) {
    raStep = stepBelow(rightAscensionSteps, raStep);
    meridians = meridiansAt(raStep);
  }
  parallels.insert(parallels.end(), std::make_move_iterator(meridians.begin()),
                   std::make_move_iterator(meridians.end()));
  return parallels;
}

std::optional<ScaleBar> scaleBarOf(const ChartField& field) {
  std::optional<ScaleBar> bar;
  for (const std::int64_t length : scaleBarLengths) {
    const double lengthDeg = static_cast<double>(length) / tenthsPerDegree;
    // The lengths ascend, so the last one that fits is the longest. A gnomonic field of half-width
    // 0.01 allows 0.006 plane units, about 20.6′, and gets the 20′ bar; if not even the shortest
    // fits, the result stays empty.
    if (field.plane.distanceOfAngle(lengthDeg) <= 0.3 * 2 * field.halfWidth) {
      bar = ScaleBar{lengthDeg, angleText(lengthDeg)};
    }
  }
  return bar;
}

// Picks the largest unit in which the value is at least 1, with arcseconds for all smaller angles,
// then trims the three decimals: 1.5 goes from "1.500" to "1.5".
std::string angleText(double angleDeg) {
  double value = angleDeg * 3600;
  const char* unit = "″";
  if (angleDeg >= 1.0) {
    value = angleDeg;
    unit = "°";
  } else if (angleDeg * 60 >= 1.0) {
    value = angleDeg * 60;
    unit = "′";
  }
  char digits[64];
  // to_chars ignores the locale, so the decimal mark is a '.' as the trimming below expects. It
  // writes no terminating zero, hence the text is built up to end.ptr.
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
  std::string text(digits, end.ptr);
  while (text.back() == '0') text.pop_back();
  // The zeros before the point are out of reach of the trimming, since it stops at the '.':
  // "20.000" becomes "20." and then "20".
  if (text.back() == '.') text.pop_back();
  return text + unit;
}

}  // namespace vesk
