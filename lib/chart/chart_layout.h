#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_cairo.h"
#include "chart/chart_picture.h"
#include "chart/chart_query.h"
#include "chart/chart_stars.h"

// A chart's page laid out as a picture: the plot with the grid, the
// query's outline, the centre's mark, the field of view, a dot per star and
// the labels, and around it the grid's labels, the title, the compass, the
// key and the scale bar.

namespace vesk {

// A cross-match's target on its page: its place in the list (from 1), its
// name (empty when the list has none), its match radius, and the ids of the
// stars matched to it, which the page rings.
struct ChartTarget {
  std::int64_t row;
  std::string name;
  double radiusDeg;
  std::vector<std::int64_t> matched;
};

// What one page shows: the query (a cross-match page's is a cone around
// its target, chartFieldRadiusDeg) and the stars chosen for it.
struct ChartPage {
  ChartQuery query;
  ChartSelection stars;
  std::optional<ChartTarget> target;
};

// The page of a cross-match's target: a cone around it of the largest of
// 5 arcminutes, 4 times its match radius and 1.25 times the field of view's
// half-diagonal (or radius).
double chartFieldRadiusDeg(double matchRadiusDeg, const std::optional<FieldOfView>& fov);

// Dots: the brightest star drawn is brightDotDiameter across, the faintest
// one with the band's magnitude faintDotDiameter; between them the area
// grows by the same factor with each step brighter. When they are of one
// magnitude every dot is the two's geometric mean. A star without the
// band's magnitude is an open circle missingDotDiameter across.
inline constexpr double faintDotDiameter = 2.5;
inline constexpr double brightDotDiameter = 20;
inline constexpr double missingDotDiameter = 5;
double dotDiameter(double magnitude, double brightest, double faintest);

// The chart's title, for example
//   "Cone of radius 1.5° around 5h36m00.00s -1°12′00.0″"
//   "Box of half-size 30′ around 18h36m56.30s +38°47′01.0″"
//   "Target 3, NGC 1976, at 5h35m17.30s -5°23′28.0″" (a cross-match)
// and the line below it: the catalogue (the last name of its directory's
// full path), the stars listed (and drawn, when fewer), the band and the
// limit, and a projection other than the gnomonic:
//   "Catalogue sample · 87 stars · combined magnitude"
//   "Catalogue sample · 1 star · red magnitude brighter than 12.5"
//   "Catalogue big · 3731739 stars, 1994 drawn · combined magnitude ·
//    stereographic projection"
// A cross-match's says the matches within its radius first:
//   "Catalogue sample · 2 matches within 5″ · 14 stars · ...".
// The SVG file holds them as its <title> and <desc>, the PDF file as its
// Title and Subject. Every text comes out well-formed UTF-8.
struct ChartTexts {
  std::string title;
  std::string subtitle;
};
ChartTexts chartTexts(const ChartPage& page, std::size_t drawn, Projection projection);

// The page's size in its units for a format: --chart-size (a PDF's
// millimetres as points) or the format's default.
ChartSize chartPageSize(const ChartSettings& settings, ChartFormat format);

// The field of a page of a size (page units) for a query: its cone's
// (coneField) or the outline of the box that vesk searches (boxField of
// boxOutline of planBox), in the plot of that page, turned and flipped as
// the settings ask.
ChartField chartFieldOf(const ChartQuery& query, ChartSize size);

// A page laid out, and what it shows.
struct ChartLayout {
  ChartPicture picture;
  ChartField field;
  std::size_t drawn = 0;       // stars with a dot in the plot
  std::size_t labelled = 0;    // labels placed
  std::size_t unlabelled = 0;  // labels asked for that found no room
};

// Lays out the page at a size (page units) with text measured by meter.
ChartLayout layoutChart(const ChartPage& page, ChartSize size, const TextMeter& meter);

}  // namespace vesk
