#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/choices.h"
#include "find/charts/chart_grid.h"
#include "search/search_query.h"
#include "search/star_order.h"
#include "table/star_columns.h"

// The finding chart of a query, drawn with cairo as SVG, PNG or PDF.

namespace vesk {

enum class ChartFormat { svg, png, pdf };

// What a chart shows: the query's field and stars, the number of its
// brightest stars labelled, and the catalogue's directory for its subtitle.
struct ChartQuery : SearchQuery {
  std::int64_t chartLabels = 0;
  std::string catalogueDir;
  std::string creator;  // the program and its version, for the PDF's metadata
};

// The formats by the extensions of a chart file's name, in any case.
inline constexpr Choice<ChartFormat> chartFormatExtensions[] = {
    {"svg", ChartFormat::svg}, {"png", ChartFormat::png}, {"pdf", ChartFormat::pdf}};

// The format that a chart file's name asks for; nothing for any other name.
std::optional<ChartFormat> chartFormatOfFileName(std::string_view fileName);

// The page, in pixels for PNG and points for SVG and PDF: the title and a
// compass above the plot, the square plot with the grid's labels around it,
// the magnitude key (left) and the scale bar (right) below it.
inline constexpr double chartPageWidth = 760;
inline constexpr double chartPageHeight = 840;
inline constexpr double plotLeft = 60;
inline constexpr double plotTop = 80;
inline constexpr double plotSize = 640;

// Where a point of the tangent plane lies on the page: the field's centre
// in the middle of the plot, xi to the left and eta up, the field's
// half-width across half the plot:
//   x = plotLeft + plotSize / 2 - xi s,  y = plotTop + plotSize / 2 - eta s,
//   s = plotSize / (2 halfWidth).
struct PagePoint {
  double x;
  double y;
};
PagePoint pagePointOf(const ChartField& field, TangentPoint point);

// The field of a query: a cone's (coneField) or the outline of the box that
// vesk searches (boxField of boxOutline of planBox).
ChartField chartFieldOf(const ChartQuery& options);

// A star's magnitude in a band, nothing when it has none: red or blue from
// its tenths, combined from its eightieths, listing the red one, else the
// blue one.
std::optional<double> bandMagnitude(const StarRecord& record, MagnitudeBand band);

// Dots: the faint end of a chart is its faintest star in the query's band
// rounded up to a whole magnitude, and at least dotRangeMagnitudes below
// its brightest star rounded down. A star at the faint end is a dot
// faintDotDiameter across; each magnitude brighter doubles the dot's area,
// up to brightDotDiameter, which a star dotRangeMagnitudes brighter
// reaches. A star without the band's magnitude is an open circle
// missingDotDiameter across.
inline constexpr double faintDotDiameter = 2.5;
inline constexpr double brightDotDiameter = 20;
inline constexpr double dotRangeMagnitudes = 6;  // 2 log2(20 / 2.5)
inline constexpr double missingDotDiameter = 5;
double dotDiameter(double magnitude, double faintEnd);

// The chart's title, for example
//   "Cone of radius 1.5° around 5h36m00.00s -1°12′00.0″"
//   "Box of half-size 30′ around 18h36m56.30s +38°47′01.0″"
// and the line below it: the catalogue (the last name of its directory's
// full path), the number of stars, the band and the limit:
//   "Catalogue sample · 87 stars · combined magnitude"
//   "Catalogue sample · 1 star · red magnitude brighter than 12.5"
// The SVG file holds them as its <title> and <desc>, the PDF file as its
// Title and Subject.
struct ChartTexts {
  std::string title;
  std::string subtitle;
};
ChartTexts chartTexts(const ChartQuery& options, std::size_t starCount);

// Draws the chart of the query that options describe with stars (as the
// table lists them) into bytes, a whole file of the format: the field with
// the grid, the cone's circle or the box's outline, a dot per star, the
// --chart-labels brightest stars labelled with their magnitude, the title,
// the key and the scale bar. Gives an empty text when that worked, else
// cairo's cause in words; bytes are then empty. Prints nothing.
std::string drawChart(const ChartQuery& options, const std::vector<FoundStar>& stars,
                      ChartFormat format, std::string& bytes);

}  // namespace vesk
