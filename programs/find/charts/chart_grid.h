#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/search_plan.h"
#include "sky/tangent_plane.h"

// What a finding chart draws besides its stars, worked out on the tangent
// plane: the field it shows, the outline of a box, the grid of right
// ascension and declination with its spacing and labels, and the scale bar.

namespace vesk {

// A line on the sky as points close enough together that straight pieces
// between them follow it; and a line on the tangent plane.
using SkyLine = std::vector<SkyPoint>;
using PlaneLine = std::vector<TangentPoint>;

// The square a chart shows: the plane that touches the sky at the query's
// centre and everything within halfWidth (tangent units) of the centre in
// xi and in eta.
struct ChartField {
  TangentPlane plane;
  double halfWidth;
  // The field's width through its centre on the sky, degrees: 2 atan(halfWidth).
  double widthDeg() const;
};

// The field reaches 8 % beyond the query's outline, and at most 60 degrees
// from its centre along an axis (tan 60 degrees), where the projection
// already stretches distances fourfold; a larger query is shown to there.
inline constexpr double fieldMargin = 1.08;
inline constexpr double widestHalfWidth = 1.7320508075688772;

// The field of a cone: tan(radius) x fieldMargin, at most widestHalfWidth.
ChartField coneField(SkyPoint centre, double radiusDeg);

// The outline of the box that a search's pieces make (their right-ascension
// segments, the lowest and the highest declination): the parallels at the
// two declinations between the right-ascension limits and the meridians at
// the two limits between the declinations, as one closed line. Two segments
// that meet at right ascension 0 are one range across it. A range of the
// whole circle has no meridians: the outline is the two parallels, one
// line each, and none at a pole.
std::vector<SkyLine> boxOutline(const std::vector<ScanPiece>& pieces);

// The field of a box: as far from the centre as the outline's farthest
// point on the near hemisphere, in xi or eta, x fieldMargin; at most
// widestHalfWidth, which is also the field when no point of the outline is
// on the near hemisphere.
ChartField boxField(SkyPoint centre, const std::vector<SkyLine>& outline);

// The parts of a line that a chart draws: the runs of two or more
// consecutive points that lie on the near hemisphere and within 1.25
// half-widths of the centre in xi and in eta. A piece never joins points
// across the hemisphere's rim or from far outside the field; the chart's
// frame cuts what lies between the field and 1.25 half-widths.
std::vector<PlaneLine> visiblePieces(const ChartField& field, const SkyLine& line);

// The points of a parallel from raFromDeg to raToDeg (either way, any
// values: 350 to 370 crosses right ascension 0), both ends included, at
// most stepDeg apart on the sky and at most half a degree apart in right
// ascension. And of a meridian from decFromDeg to decToDeg, at most stepDeg
// apart.
SkyLine parallelLine(double decDeg, double raFromDeg, double raToDeg, double stepDeg);
SkyLine meridianLine(double raDeg, double decFromDeg, double decToDeg, double stepDeg);

// Grid spacing, from steps that read well: declination in tenths of an
// arcsecond (0.1", 0.2", 0.5", 1", 2", 5", 10", 15", 20", 30", 1', 2', 5',
// 10', 15', 20', 30', 1 deg, 2, 5, 10, 15, 20, 30 deg), right ascension in
// hundredths of a second of time (0.01s ... 30s as for declination, 1m, 2m,
// 5m, 10m, 15m, 20m, 30m, 1h, 2h, 3h, 4h, 6h). Each gives the smallest step
// that cuts the width (degrees of declination or of right ascension) into
// at most 7 steps, or the largest step.
std::int64_t declinationStep(double widthDeg);
std::int64_t rightAscensionStep(double raWidthDeg);
// The step of the meridians of a field that holds a pole: 2 hours.
inline constexpr std::int64_t poleRightAscensionStep = 720000;

// Labels of grid lines in sexagesimal, to the step's precision:
// declinations "+38°", "-1°30′", "+0°05′30″", "-0°00′02.5″" (0 as "+0°"),
// right ascensions (any multiple of the step, taken modulo 24 hours) "6h",
// "5h36m", "5h36m30s", "0h00m02.5s", "0h00m00.25s".
std::string declinationLabel(std::int64_t tenthsOfArcsec, std::int64_t step);
std::string rightAscensionLabel(std::int64_t centisecondsOfTime, std::int64_t step);

// One line of the grid and the pieces of it that the chart draws.
struct GridLine {
  bool isMeridian;  // a line of right ascension; else one of declination
  std::string label;
  std::vector<PlaneLine> pieces;
};

// The grid of a field: the parallels at every multiple of
// declinationStep(width) and the meridians at every multiple of
// rightAscensionStep(width / cos dec) (poleRightAscensionStep when a pole
// lies within 1.25 half-widths) that reach the field. Meridians run to the
// pole and stop there, so in a field that holds a pole they all meet in
// it; parallels at a pole are left out.
std::vector<GridLine> gridLines(const ChartField& field);

// A bar for the chart's scale: the longest of 0.1", 0.2", 0.5", 1", 2",
// 5", 10", 20", 30", 1', 2', 5', 10', 20', 30', 1 deg, 2, 5, 10, 20 deg
// whose tangent is at most 30 % of the field's width (2 halfWidth), with
// its label; nothing for a field too small for the shortest.
struct ScaleBar {
  double lengthDeg;
  std::string label;
};
std::optional<ScaleBar> scaleBarOf(const ChartField& field);

// An angle for reading: degrees from 1 degree up ("1.5°"), arcminutes from
// 1 arcminute ("30′"), else arcseconds ("45″", "0.5″"), with at most 3
// decimals, trailing zeros dropped.
std::string angleText(double angleDeg);

}  // namespace vesk
