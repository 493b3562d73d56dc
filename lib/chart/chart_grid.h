#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_plane.h"
#include "search/search_plan.h"

// What a finding chart draws besides its stars, worked out on the tangent
// plane: the field it shows, the outline of a box, the grid of right
// ascension and declination with its spacing and labels, and the scale bar.

namespace vesk {

// A line on the sky as points close enough together that straight pieces
// between them follow it; and a line on the tangent plane.
using SkyLine = std::vector<SkyPoint>;
using PlaneLine = std::vector<TangentPoint>;

// Where the plot lies on the page (page units, y growing downward) and how
// the sky is turned in it.
struct ChartFrame {
  double left = 60;
  double top = 80;
  double width = 640;
  double height = 640;
  bool flipped = false;    // east to the right, as a telescope's diagonal shows the sky
  double rotationDeg = 0;  // the position angle (degrees east of north) that points up
};

// A point of the plane as the plot turns it, in the plane's units: u to the
// right, v up.
struct ViewPoint {
  double u;
  double v;
};

// A point of the page, in page units, y growing downward.
struct PagePoint {
  double x;
  double y;
};

// What a chart shows: the plane of its projection around the query's
// centre, and the scale: halfWidth plane units from the centre to the
// plot's nearer edges (half its shorter side), in the frame.
struct ChartField {
  ChartPlane plane;
  double halfWidth;
  ChartFrame frame;

  // The field's width through its centre on the sky across the plot's
  // shorter side, degrees: 2 plane.angleOfDistance(halfWidth).
  double widthDeg() const;
  // The plane turned into the plot: without a flip xi (east) runs to the
  // left and eta (north) up, with one xi runs to the right; then the whole
  // turns so that the direction at position angle rotationDeg points up
  // (counter-clockwise by that angle with the flip, clockwise without).
  ViewPoint viewOf(TangentPoint point) const;
  TangentPoint planeOf(ViewPoint point) const;
  // Half the plot's width and height in plane units.
  double halfU() const;
  double halfV() const;
  // Whether a plane point lies in the plot (its edges included).
  bool inPlot(TangentPoint point) const;
  // How far from the centre (plane units) the grid and the outlines reach:
  // 1.25 times the distance to the plot's corners, so that the frame, not
  // the end of a line, cuts them.
  double reach() const;
};

// Where a point of the plane lies on the page: the centre in the middle of
// the plot, the view's u to the right and v up, halfWidth across half the
// plot's shorter side.
PagePoint pagePointOf(const ChartField& field, TangentPoint point);

// A chart is gnomonic while its field (the plot's shorter side) is at most
// 30 degrees across; a wider field is stereographic, to at most 90 degrees
// from its centre (the plane's distance 2) and the margin beyond.
inline constexpr double widestGnomonicDeg = 30;
inline constexpr double fieldMargin = 1.08;  // the field reaches 8 % beyond the query's outline
inline constexpr double widestHalfWidth = 2 * fieldMargin;

// The field of a cone: the gnomonic tan(radius) x fieldMargin when that is
// at most 30 degrees across, else the stereographic 2 tan(radius / 2) x
// fieldMargin, the radius taken as at most 90 degrees.
ChartField coneField(SkyPoint centre, double radiusDeg, const ChartFrame& frame = {});

// The outline of the box that a search's pieces make (their right-ascension
// segments, the lowest and the highest declination): the parallels at the
// two declinations between the right-ascension limits and the meridians at
// the two limits between the declinations, as one closed line. Two segments
// that meet at right ascension 0 are one range across it. A range of the
// whole circle has no meridians: the outline is the two parallels, one
// line each, and none at a pole.
std::vector<SkyLine> boxOutline(const std::vector<ScanPiece>& pieces);

// The field of a box: the outline's farthest point from the centre across
// the plot or up it (as a share of the plot's half-width or half-height)
// x fieldMargin; gnomonic while that is at most 30 degrees across and every
// point of the outline is within 90 degrees of the centre, else
// stereographic, at most widestHalfWidth (also the field of an outline
// without a point).
ChartField boxField(SkyPoint centre, const std::vector<SkyLine>& outline,
                    const ChartFrame& frame = {});

// The parts of a line that a chart draws: the runs of two or more
// consecutive points that the plane shows within the field's reach of the
// centre. A piece never joins points across the rim of what the plane shows
// or from far outside the field; the chart's frame cuts what lies between
// the plot and the reach.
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
// declinationStep(the declinations the plot spans) and the meridians at
// every multiple of rightAscensionStep(the right ascensions it spans)
// (poleRightAscensionStep when a pole lies within the reach) that reach
// the field; where that leaves fewer than two lines of a kind crossing the
// plot, the next smaller step of the kind, until two do or the steps run
// out. Meridians run to the pole and stop there, so in a field that holds a
// pole they all meet in it; parallels at a pole are left out.
std::vector<GridLine> gridLines(const ChartField& field);

// A bar for the chart's scale at its centre: the longest of 0.1", 0.2",
// 0.5", 1", 2", 5", 10", 20", 30", 1', 2', 5', 10', 20', 30', 1 deg, 2, 5,
// 10, 20 deg whose length on the plane is at most 30 % of the field's width
// (2 halfWidth), with its label; nothing for a field too small for the
// shortest.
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
