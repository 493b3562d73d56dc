#pragma once

#include <cstdint>
#include <optional>

#include "cli/choices.h"

// How a finding chart is drawn, as its options ask.

namespace vesk {

enum class ChartFormat { svg, png, pdf };

// The formats by the extensions of a chart file's name, in any case.
inline constexpr Choice<ChartFormat> chartFormatExtensions[] = {
    {"svg", ChartFormat::svg}, {"png", ChartFormat::png}, {"pdf", ChartFormat::pdf}};

enum class ChartTheme {
  light,  // black stars on white, a coloured grid and labels
  dark,   // light stars on a near-black sky, for a screen at night
  print,  // black and greys on white, for paper
};
inline constexpr Choice<ChartTheme> chartThemeWords[] = {
    {"light", ChartTheme::light}, {"dark", ChartTheme::dark}, {"print", ChartTheme::print}};

// What a star's label says.
enum class LabelBy {
  magnitude,  // in the band, as the table writes it
  id,
  name,  // a cross-match's target name
};
inline constexpr Choice<LabelBy> labelByWords[] = {
    {"mag", LabelBy::magnitude}, {"id", LabelBy::id}, {"name", LabelBy::name}};

// A field of view drawn around the centre: a rectangle widthDeg across the
// page and heightDeg up it, or a circle widthDeg across.
struct FieldOfView {
  double widthDeg;
  double heightDeg;
  bool circle;
};

// A page size as given: pixels for SVG and PNG, millimetres for PDF.
struct ChartSize {
  double width;
  double height;
};

// The page sizes a chart takes: at least chartSmallestUnits of the page's
// units (pixels, points for PDF) across and up, a PNG at most
// chartLargestPixels of either way, a PDF at most chartLargestMillimetres.
inline constexpr double chartSmallestUnits = 400;
inline constexpr double chartLargestPixels = 8000;
inline constexpr double chartLargestMillimetres = 2000;
// The default page: 760 x 840 pixels, A4 for a PDF.
inline constexpr ChartSize defaultChartSize{760, 840};
inline constexpr ChartSize defaultPdfSize{210, 297};
// A PNG's resolution: --chart-dpi D draws the page's pixels D / 96 times
// as many each way.
inline constexpr double baseDpi = 96;

struct ChartSettings {
  std::int64_t labels = 0;  // the labelled stars, at most
  LabelBy labelBy = LabelBy::magnitude;
  std::optional<double> limit;     // only stars brighter than this in the band
  std::optional<ChartSize> size;   // nothing: the format's default
  double dpi = baseDpi;            // PNG only
  bool flip = false;               // east to the right
  double rotateDeg = 0;            // the position angle that points up
  std::optional<FieldOfView> fov;  // drawn around the centre (or each target)
  ChartTheme theme = ChartTheme::light;
  std::int64_t maxPages = 100;  // a cross-match's pages, at most
};

}  // namespace vesk
