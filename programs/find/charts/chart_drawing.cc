/*
 * Draws the chart of a query's stars on one page with cairo and gives it back as the bytes of an
 * SVG, PNG or PDF file. Drawing starts in drawChart, which has drawChartFile make a surface for
 * the format, run drawPage on it and collect what cairo writes through appendBytes. Positions come
 * from one ChartField through pagePointOf, so stars, grid, outline and scale bar share a scale.
 * The list of charted stars, sorted brightest first, sets the faint end, the drawing order, the
 * labels and the key. Colour, font and line width are state of the cairo context, so helpers that
 * measure or draw text rely on the font set before them.
 */
#include "find/charts/chart_drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>

#include "catalogue/star_values.h"
#include "search/search_plan.h"

namespace vesk {

namespace {

// Components run from 0 to 1, as cairo_set_source_rgb takes them.
struct Colour {
  double red;
  double green;
  double blue;
};
constexpr Colour ink{0, 0, 0};
constexpr Colour paper{1, 1, 1};
constexpr Colour gridColour{0.62, 0.69, 0.80};
constexpr Colour gridTextColour{0.25, 0.30, 0.40};
constexpr Colour outlineColour{0.80, 0.18, 0.12};
constexpr Colour starLabelColour{0.10, 0.22, 0.60};

constexpr const char* fontFamily = "DejaVu Sans";
constexpr double plotRight = plotLeft + plotSize;
constexpr double plotBottom = plotTop + plotSize;

// Drops one reference. A cairo context holds a reference of its own to its surface, so the surface
// lasts until both are gone.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo's write callback. Cairo may hand a file over in several parts, so each is appended;
// closure is the std::string that collects them and must outlive the surface.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

// The font stays in force until the next setFont or a cairo_restore. Call this before advanceOf or
// boxOfText, which measure with whatever font is current.
void setFont(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// A text's box on the page, from the left end of its baseline.
struct TextBox {
  // Page coordinates: y grows downwards, so top is less than bottom.
  double left;
  double top;
  double right;
  double bottom;
  // True when the boxes come closer than gap both across and down. With a gap of 3, a box ending
  // at 100 overlaps one that starts at 102 but not one that starts at 103.
  bool overlaps(const TextBox& other, double gap) const {
    return left < other.right + gap && other.left < right + gap && top < other.bottom + gap &&
           other.top < bottom + gap;
  }
};

// The box of the inked glyphs. The bearings lead from the baseline's start to the ink's top left
// corner; y_bearing is negative for text that stands above the baseline.
TextBox boxOfText(cairo_t* cr, const std::string& text, double x, double baseline) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return {x + extents.x_bearing, baseline + extents.y_bearing,
          x + extents.x_bearing + extents.width, baseline + extents.y_bearing + extents.height};
}

// How far the text moves the pen, side bearings included, which is what centring and
// right-aligning use; the ink itself may be narrower.
double advanceOf(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

void showText(cairo_t* cr, const std::string& text, double x, double baseline) {
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text.c_str());
}

// Strokes one run of points as a single path, so that its bends get the context's line join. The
// line must hold at least one point, since the first is read without a check.
void strokeLine(cairo_t* cr, const ChartField& field, const PlaneLine& line) {
  const PagePoint first = pagePointOf(field, line.front());
  cairo_move_to(cr, first.x, first.y);
  for (std::size_t i = 1; i < line.size(); ++i) {
    const PagePoint point = pagePointOf(field, line[i]);
    cairo_line_to(cr, point.x, point.y);
  }
  cairo_stroke(cr);
}

// The border counts as inside. A point that fails this test is therefore strictly beyond at least
// one edge, which exitOf relies on.
bool inPlot(const PagePoint& point) {
  return point.x >= plotLeft && point.x <= plotRight && point.y >= plotTop && point.y <= plotBottom;
}

enum class Edge { left, right, top, bottom };

// An edge of the plot and the page point where a line meets it.
struct Crossing {
  Edge edge;
  PagePoint at;
};

// Where the straight piece from a point inside the plot to one outside it
// leaves the plot.
Crossing exitOf(const PagePoint& inside, const PagePoint& outside) {
  // The exit as a fraction of the way from inside to outside; the smallest one is the edge met
  // first. From (690, 400) to (710, 730) the right edge at 700 is met at 0.5 and the bottom at 720
  // at about 0.97, so the piece leaves on the right at (700, 565).
  double nearest = 1;
  Edge edge = Edge::left;
  const auto consider = [&nearest, &edge](double from, double to, double limit, Edge side) {
    if (to == from) return;
    const double t = (limit - from) / (to - from);
    // At an exact corner both fractions are equal, and the strict comparison keeps the edge
    // considered first, the left or right one.
    if (t >= 0 && t < nearest) {
      nearest = t;
      edge = side;
    }
  };
  if (outside.x < plotLeft) consider(inside.x, outside.x, plotLeft, Edge::left);
  if (outside.x > plotRight) consider(inside.x, outside.x, plotRight, Edge::right);
  if (outside.y < plotTop) consider(inside.y, outside.y, plotTop, Edge::top);
  if (outside.y > plotBottom) consider(inside.y, outside.y, plotBottom, Edge::bottom);
  return {
      edge,
      {inside.x + (outside.x - inside.x) * nearest, inside.y + (outside.y - inside.y) * nearest}};
}

// The labels of the grid, outside the frame where a line crosses it: a
// meridian's at the bottom or the top edge if it crosses one, a parallel's
// at the left or the right edge if it crosses one. A line wholly inside the
// plot (a parallel around a pole) is labelled at its lowest point. A label
// that would overlap one already placed is left out.
void labelGrid(cairo_t* cr, const ChartField& field, const std::vector<GridLine>& lines) {
  // Set before anything is measured: the widths and boxes below depend on it.
  setFont(cr, 10);
  std::vector<TextBox> placed;
  for (const GridLine& line : lines) {
    std::vector<Crossing> crossings;
    // The in-plot point with the greatest y. It also tells whether the line has a point inside the
    // plot; a line without one gets no label.
    std::optional<PagePoint> lowest;
    for (const PlaneLine& piece : line.pieces) {
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const PagePoint point = pagePointOf(field, piece[i]);
        if (inPlot(point) && (!lowest || point.y > lowest->y)) lowest = point;
        // The first point of a piece has no predecessor. Pieces are not joined to one another, so
        // a gap between two of them cannot count as a crossing.
        if (i == 0) continue;
        const PagePoint previous = pagePointOf(field, piece[i - 1]);
        // One end is inside and the other outside. exitOf wants the inside end first, so the two
        // are swapped where the line enters the plot.
        if (inPlot(previous) != inPlot(point)) {
          crossings.push_back(inPlot(previous) ? exitOf(previous, point) : exitOf(point, previous));
        }
      }
    }
    if (!lowest) continue;
    const Edge meridianOrder[] = {Edge::bottom, Edge::top, Edge::left, Edge::right};
    const Edge parallelOrder[] = {Edge::left, Edge::right, Edge::bottom, Edge::top};
    const Edge* order = line.isMeridian ? meridianOrder : parallelOrder;
    std::optional<Crossing> chosen;
    // Takes the most preferred edge that the line crosses, and on that edge the first crossing
    // found. The last two edges serve lines that miss their usual ones, such as a meridian that
    // leaves through the side.
    for (int i = 0; i < 4 && !chosen; ++i) {
      for (const Crossing& crossing : crossings) {
        if (crossing.edge == order[i]) {
          chosen = crossing;
          break;
        }
      }
    }
    const double width = advanceOf(cr, line.label);
    constexpr double gap = 4;
    constexpr double halfHeight = 3.6;  // of digits at this size
    double x = 0;
    double baseline = 0;
    bool inside = false;
    if (!chosen) {
      // Centred on the lowest point, with the baseline a little above it.
      x = lowest->x - width / 2;
      baseline = lowest->y - 3;
      inside = true;
    } else if (chosen->edge == Edge::left) {
      x = plotLeft - gap - width;
      // The baseline goes half a digit's height below the crossing, which centres the digits on
      // the line.
      baseline = chosen->at.y + halfHeight;
    } else if (chosen->edge == Edge::right) {
      x = plotRight + gap;
      baseline = chosen->at.y + halfHeight;
    } else if (chosen->edge == Edge::bottom) {
      x = chosen->at.x - width / 2;
      // The baseline is at the text's foot, so the digits' full height is added to the gap: 720 +
      // 4 + 7.2 + 1 = 732.2.
      baseline = plotBottom + gap + 2 * halfHeight + 1;
    } else {
      x = chosen->at.x - width / 2;
      baseline = plotTop - gap;
    }
    const TextBox box = boxOfText(cr, line.label, x, baseline);
    // A label that would run off the page's left or right side is dropped, not cut.
    if (box.left < 0 || box.right > chartPageWidth) continue;
    if (std::any_of(placed.begin(), placed.end(),
                    [&box](const TextBox& other) { return box.overlaps(other, 3); })) {
      continue;
    }
    // Only labels that are really drawn block later ones, so the order of the lines decides which
    // of two rivals stays.
    placed.push_back(box);
    if (inside) {
      // A patch of paper one unit larger on each side keeps the grid line from running through the
      // label.
      setColour(cr, paper);
      cairo_rectangle(cr, box.left - 1, box.top - 1, box.right - box.left + 2,
                      box.bottom - box.top + 2);
      cairo_fill(cr);
    }
    setColour(cr, gridTextColour);
    showText(cr, line.label, x, baseline);
  }
}

// A star with its place on the page and its magnitude in the query's band. star points into the
// vector given to drawPage, which must stay unchanged while the list is in use.
struct ChartedStar {
  const FoundStar* star;
  PagePoint at;
  std::optional<double> magnitude;
};

// Brightest first, those without a magnitude last, ties by id.
bool brighterFirst(const ChartedStar& a, const ChartedStar& b) {
  if (a.magnitude.has_value() != b.magnitude.has_value()) return a.magnitude.has_value();
  if (a.magnitude && *a.magnitude != *b.magnitude) return *a.magnitude < *b.magnitude;
  // std::sort does not keep the order of equals, so the id settles which of two equally bright
  // stars is drawn and labelled first.
  return starId(*a.star) < starId(*b.star);
}

// Without a magnitude the dot is an open circle and faintEnd is not used, so callers may pass
// anything for it then.
void drawDot(cairo_t* cr, const PagePoint& at, const std::optional<double>& magnitude,
             double faintEnd) {
  if (!magnitude) {
    setColour(cr, ink);
    cairo_set_line_width(cr, 0.8);
    // cairo_arc joins the current point to the arc's start with a line. After a text the current
    // point is at the text's end, and a new sub-path keeps that line away.
    cairo_new_sub_path(cr);
    cairo_arc(cr, at.x, at.y, missingDotDiameter / 2, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    return;
  }
  const double radius = dotDiameter(*magnitude, faintEnd) / 2;
  // A thin ring of paper keeps a fainter dot drawn over a brighter one apart
  // from it.
  setColour(cr, paper);
  cairo_new_sub_path(cr);
  cairo_arc(cr, at.x, at.y, radius + 0.6, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  setColour(cr, ink);
  cairo_new_sub_path(cr);
  cairo_arc(cr, at.x, at.y, radius, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

// The wording shared by the key's caption and the subtitle, which therefore agree.
std::string bandPhrase(MagnitudeBand band) {
  switch (band) {
    case MagnitudeBand::red:
      return "red magnitude";
    case MagnitudeBand::blue:
      return "blue magnitude";
    case MagnitudeBand::combined:
      return "combined magnitude";
    case MagnitudeBand::listing:
      return "listing magnitude (red, else blue)";
  }
  return {};
}

// A star's magnitude in the band as the table writes it.
std::string magnitudeText(const FoundStar& star, MagnitudeBand band) {
  switch (band) {
    case MagnitudeBand::red:
      return cellOf(Column::magRed, star).text;
    case MagnitudeBand::blue:
      return cellOf(Column::magBlue, star).text;
    case MagnitudeBand::combined:
      return cellOf(Column::magCombined, star).text;
    case MagnitudeBand::listing:
      // The same choice as bandMagnitude makes for a listing, so the label names the magnitude
      // that sized the dot.
      return cellOf(redTenths(star.record.magWord) ? Column::magRed : Column::magBlue, star).text;
  }
  return {};
}

// Expects charted sorted by brighterFirst, and faintEnd set exactly when some star has a
// magnitude. Draws nothing when there are no stars.
void drawKey(cairo_t* cr, MagnitudeBand band, const std::vector<ChartedStar>& charted,
             std::optional<double> faintEnd) {
  const bool anyMissing = std::any_of(charted.begin(), charted.end(),
                                      [](const ChartedStar& s) { return !s.magnitude; });
  if (!faintEnd && !anyMissing) return;
  constexpr double captionBaseline = 764;
  constexpr double dotY = 794;
  constexpr double labelBaseline = 824;
  constexpr double spacing = 36;
  setFont(cr, 11);
  setColour(cr, ink);
  showText(cr, "Key: " + bandPhrase(band), plotLeft, captionBaseline);
  setFont(cr, 10);
  double x = plotLeft + 12;
  // Centres the text under the dot at x, then moves x on to the next place; a dot must be drawn
  // before its label.
  const auto label = [cr, &x](const std::string& text) {
    setColour(cr, ink);
    showText(cr, text, x - advanceOf(cr, text) / 2, labelBaseline);
    x += spacing;
  };
  if (faintEnd) {
    // Stars with a magnitude sort first, so the front one has a magnitude whenever faintEnd is
    // set.
    const double brightest = *charted.front().magnitude;
    // One dot per whole magnitude. For stars from 4.3 to 12.7 the faint end is 13 and the first
    // dot is max(4, 13 - 6) = 7, which gives seven dots, 7 to 13. Stars brighter than 7 have the
    // largest dot too.
    const double first = std::max(std::floor(brightest), *faintEnd - dotRangeMagnitudes);
    for (double m = first; m <= *faintEnd; m += 1) {
      drawDot(cr, {x, dotY}, m, *faintEnd);
      char text[16];
      const std::to_chars_result end = std::to_chars(text, text + sizeof text, m);
      label(std::string(text, end.ptr));
    }
  }
  if (anyMissing) {
    drawDot(cr, {x, dotY}, std::nullopt, 0);
    label("none");
  }
}

void drawScaleBar(cairo_t* cr, const ChartField& field) {
  const std::optional<ScaleBar> bar = scaleBarOf(field);
  if (!bar) return;
  // The tangent of the angle times pagePointOf's scale, as for the cone's circle, so the bar is
  // true for distances measured outwards from the centre. At 30 % of the field's width it is 192
  // units long and starts at x = 508, clear of the key.
  const double length = tangentDistanceOfAngle(bar->lengthDeg) * plotSize / (2 * field.halfWidth);
  constexpr double y = 794;
  setColour(cr, ink);
  cairo_set_line_width(cr, 1.5);
  cairo_move_to(cr, plotRight - length, y);
  cairo_line_to(cr, plotRight, y);
  cairo_move_to(cr, plotRight - length, y - 5);
  cairo_line_to(cr, plotRight - length, y + 5);
  cairo_move_to(cr, plotRight, y - 5);
  cairo_line_to(cr, plotRight, y + 5);
  cairo_stroke(cr);
  setFont(cr, 11);
  showText(cr, bar->label, plotRight - length / 2 - advanceOf(cr, bar->label) / 2, y + 20);
}

// North up and east to the left, above the plot's top right corner.
void drawCompass(cairo_t* cr) {
  constexpr double x = chartPageWidth - 26;
  constexpr double y = 50;
  constexpr double arm = 24;
  setColour(cr, ink);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, x, y - arm);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x - arm, y);
  cairo_stroke(cr);
  setFont(cr, 11);
  showText(cr, "N", x - advanceOf(cr, "N") / 2, y - arm - 4);
  showText(cr, "E", x - arm - 4 - advanceOf(cr, "E"), y + 4);
}

// Paints from back to front: paper, grid, outline, dots and star labels inside the clipped plot,
// then the frame and the texts. Moving a step changes what covers what.
void drawPage(cairo_t* cr, const ChartQuery& options, const std::vector<FoundStar>& stars,
              const ChartTexts& texts) {
  const ChartField field = chartFieldOf(options);
  // The page needs a ground of its own: a new RGB24 image is black, and SVG and PDF pages start
  // out empty.
  setColour(cr, paper);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

  std::vector<ChartedStar> charted;
  for (const FoundStar& star : stars) {
    const std::optional<TangentPoint> point =
        field.plane.project({raDegreesOf(star.record), decDegreesOf(star.record)});
    // A star with no place on the tangent plane is left off the page, yet it still counts in the
    // subtitle, which takes the number of stars given.
    if (!point) continue;
    charted.push_back(
        {&star, pagePointOf(field, *point), bandMagnitude(star.record, options.band)});
  }
  // Fainter dots come later and so lie on top, where a large bright dot cannot hide them. The
  // faint end, the labels and the key need this order as well.
  std::sort(charted.begin(), charted.end(), brighterFirst);
  std::optional<double> faintEnd;
  // Each magnitude replaces the one before, so the last and faintest remains, rounded up: 12.7
  // gives 13.
  for (const ChartedStar& star : charted) {
    if (star.magnitude) faintEnd = std::ceil(*star.magnitude);
  }
  // Stars from 8.2 to 9.1 would give a faint end of 10 and dots about 4.7 and 3.4 across. Raising
  // it to 8 + 6 = 14 makes them about 18.7 and 13.7.
  if (faintEnd) {
    // A few stars of much the same magnitude stay dots, not specks.
    faintEnd = std::max(*faintEnd, std::floor(*charted.front().magnitude) + dotRangeMagnitudes);
  }

  // Grid and outline pieces may reach beyond the field, up to 1.25 half-widths, and dots may
  // straddle its border; the clip cuts them at the plot's edge until cairo_restore.
  cairo_save(cr);
  cairo_rectangle(cr, plotLeft, plotTop, plotSize, plotSize);
  cairo_clip(cr);
  const std::vector<GridLine> grid = gridLines(field);
  setColour(cr, gridColour);
  cairo_set_line_width(cr, 0.6);
  for (const GridLine& line : grid) {
    for (const PlaneLine& piece : line.pieces) strokeLine(cr, field, piece);
  }
  setColour(cr, outlineColour);
  cairo_set_line_width(cr, 1.3);
  if (options.shape == SearchShape::cone) {
    // The cone is centred where the plane touches the sky, so its outline is a true circle there.
    // From 90 degrees up the rim has no finite place on the plane, and no circle is drawn.
    if (options.sizeDeg < 90) {
      const PagePoint centre = pagePointOf(field, {0, 0});
      cairo_new_sub_path(cr);
      cairo_arc(cr, centre.x, centre.y,
                tangentDistanceOfAngle(options.sizeDeg) * plotSize / (2 * field.halfWidth), 0,
                2 * std::numbers::pi);
      cairo_stroke(cr);
    }
  } else {
    // The same outline as chartFieldOf fits the field to, so the two must keep using the same
    // planBox arguments.
    for (const SkyLine& line :
         boxOutline(planBox(options.raHours, options.decDeg, options.sizeDeg))) {
      for (const PlaneLine& piece : visiblePieces(field, line)) strokeLine(cr, field, piece);
    }
  }
  for (const ChartedStar& star : charted) {
    // faintEnd is missing only when no star has a magnitude, and then drawDot does not use the 0.
    drawDot(cr, star.at, star.magnitude, faintEnd.value_or(0));
  }
  setFont(cr, 10);
  setColour(cr, starLabelColour);
  // A chartLabels of 0 or less labels nothing, and one larger than the number of stars stops at
  // the last star.
  for (std::size_t i = 0; i < charted.size() && static_cast<std::int64_t>(i) < options.chartLabels;
       ++i) {
    // Once one star lacks a magnitude, the rest do too. Past this check faintEnd is known to be
    // set.
    if (!charted[i].magnitude) break;
    const double radius = dotDiameter(*charted[i].magnitude, *faintEnd) / 2;
    showText(cr, magnitudeText(*charted[i].star, options.band), charted[i].at.x + radius + 1.5,
             charted[i].at.y - radius * 0.5 - 1.5);
  }
  cairo_restore(cr);

  // Drawn after the clip is lifted, which would otherwise cut off the outer half of the frame's
  // stroke. cairo_restore also brought back the earlier font, colour and line width, so they are
  // set anew.
  setColour(cr, ink);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, plotLeft, plotTop, plotSize, plotSize);
  cairo_stroke(cr);
  labelGrid(cr, field, grid);

  setColour(cr, ink);
  setFont(cr, 16, true);
  showText(cr, texts.title, plotLeft, 34);
  setFont(cr, 12);
  showText(cr, texts.subtitle, plotLeft, 58);
  drawCompass(cr);
  drawKey(cr, options.band, charted, faintEnd);
  drawScaleBar(cr, field);
}

// Covers what element text needs. Quotes are left as they are, so the result is not fit for an
// attribute value. Other bytes pass unchanged, which keeps UTF-8 intact.
std::string xmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Cairo draws an SVG file's text as glyph outlines; its title and
// description go in as elements, where readers (and searches) find them.
std::string withSvgTitle(const std::string& svg, const ChartTexts& texts) {
  const std::size_t element = svg.find("<svg");
  // The end of the opening svg tag; the two elements go right behind it, as its first children. If
  // no such tag is found, the file is returned as it was.
  const std::size_t end = element == std::string::npos ? element : svg.find('>', element);
  if (end == std::string::npos) return svg;
  return svg.substr(0, end + 1) + "\n<title>" + xmlEscaped(texts.title) + "</title>\n<desc>" +
         xmlEscaped(texts.subtitle) + "</desc>" + svg.substr(end + 1);
}

// The result is never empty, which matters because an empty text means success to the callers.
std::string failureOf(cairo_status_t status) {
  return "cannot be drawn (" + std::string(cairo_status_to_string(status)) + ")";
}

// The last name of a directory's full path ("." when it has none).
std::string catalogueName(const std::string& directory) {
  const std::string given = directory.empty() ? "." : directory;
  char resolved[PATH_MAX];
  // realpath fails for a directory that does not exist, for example; the path as given is then
  // used.
  std::string path = ::realpath(given.c_str(), resolved) != nullptr ? resolved : given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  // "/data/sample" gives "sample". For the root nothing follows the slash, and "/" itself is
  // returned.
  if (slash != std::string::npos && slash + 1 < path.size()) return path.substr(slash + 1);
  return path;
}

}  // namespace

std::optional<ChartFormat> chartFormatOfFileName(std::string_view fileName) {
  return kindOfFileName<ChartFormat>(chartFormatExtensions, fileName);
}

PagePoint pagePointOf(const ChartField& field, TangentPoint point) {
  // One scale for both axes, so circles stay round; halfWidth must not be 0. With a halfWidth of
  // 0.02 the scale is 16000, and the point xi 0.01, eta 0.005 lands at (380 - 160, 400 - 80) =
  // (220, 320).
  const double scale = plotSize / (2 * field.halfWidth);
  return {plotLeft + plotSize / 2 - point.xi * scale, plotTop + plotSize / 2 - point.eta * scale};
}

ChartField chartFieldOf(const ChartQuery& options) {
  const SkyPoint centre{options.raDeg, options.decDeg};
  if (options.shape == SearchShape::cone) return coneField(centre, options.sizeDeg);
  // The centre comes from raDeg and the box from raHours, so both must hold the same right
  // ascension.
  return boxField(centre, boxOutline(planBox(options.raHours, options.decDeg, options.sizeDeg)));
}

std::optional<double> bandMagnitude(const StarRecord& record, MagnitudeBand band) {
  std::optional<int> tenths;
  switch (band) {
    case MagnitudeBand::combined:
      // 994 eightieths are 12.425. A star without a combined value gets nothing here; its red or
      // blue one does not stand in.
      if (const std::optional<int> eightieths = combinedEightieths(record.magWord)) {
        return *eightieths / 80.0;
      }
      return std::nullopt;
    case MagnitudeBand::red:
      tenths = redTenths(record.magWord);
      break;
    case MagnitudeBand::blue:
      tenths = blueTenths(record.magWord);
      break;
    case MagnitudeBand::listing:
      tenths = redTenths(record.magWord);
      if (!tenths) tenths = blueTenths(record.magWord);
      break;
  }
  if (!tenths) return std::nullopt;
  return *tenths / 10.0;
}

double dotDiameter(double magnitude, double faintEnd) {
  // Halving the exponent makes the area, not the diameter, double with each magnitude. With a
  // faint end of 13, magnitude 9 gives 2.5 x 4 = 10 and magnitude 7 gives 20; magnitude 4 would
  // give about 57 and is held at 20.
  return std::clamp(faintDotDiameter * std::exp2((faintEnd - magnitude) / 2), faintDotDiameter,
                    brightDotDiameter);
}

ChartTexts chartTexts(const ChartQuery& options, std::size_t starCount) {
  // A degree is 240 seconds of time, or 24000 hundredths: 84 degrees give 2016000, which is 5h36m.
  // Rounding to whole units before the label is split up lets 59.999 seconds carry into the
  // minute.
  const auto centiseconds = static_cast<std::int64_t>(std::llround(options.raDeg * 24000));
  const auto tenths = static_cast<std::int64_t>(std::llround(options.decDeg * 36000));
  ChartTexts texts;
  texts.title =
      std::string(options.shape == SearchShape::cone ? "Cone of radius " : "Box of half-size ") +
      angleText(options.sizeDeg) + " around " + rightAscensionLabel(centiseconds, 1) + " " +
      declinationLabel(tenths, 1);
  texts.subtitle = "Catalogue " + catalogueName(options.catalogueDir) + " · " +
                   std::to_string(starCount) + (starCount == 1 ? " star" : " stars") + " · " +
                   bandPhrase(options.band);
  if (options.magLimit) {
    char limit[32];
    // The shortest text that reads back as the same number, such as 12.5, whatever the locale. A
    // double needs at most 24 characters in this form, so the buffer suffices.
    const std::to_chars_result end = std::to_chars(limit, limit + sizeof limit, *options.magLimit);
    texts.subtitle += " brighter than " + std::string(limit, end.ptr);
  }
  return texts;
}

namespace {

// Gives an empty text on success, else the cause. bytes is assigned only at the very end, so a
// failure leaves it as it was.
std::string drawChartFile(const ChartQuery& options, const std::vector<FoundStar>& stars,
                          ChartFormat format, std::string& bytes) {
  // Declared before surface and so destroyed after it: on an early return, destroying an SVG or
  // PDF surface can still write into this string.
  std::string written;
  const ChartTexts texts = chartTexts(options, stars.size());
  Surface surface;
  switch (format) {
    case ChartFormat::png:
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(chartPageWidth),
                                               static_cast<int>(chartPageHeight)));
      break;
    case ChartFormat::svg:
      surface.reset(cairo_svg_surface_create_for_stream(appendBytes, &written, chartPageWidth,
                                                        chartPageHeight));
      cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
      break;
    case ChartFormat::pdf:
      surface.reset(cairo_pdf_surface_create_for_stream(appendBytes, &written, chartPageWidth,
                                                        chartPageHeight));
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, texts.title.c_str());
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT,
                                     texts.subtitle.c_str());
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                     options.creator.c_str());
      break;
  }
  {
    // cairo_create does not return null. After a failed surface or drawing call the context keeps
    // the error and ignores further drawing, so the one check after drawPage covers them. The
    // block ends the context before the surface is finished.
    const Context context(cairo_create(surface.get()));
    drawPage(context.get(), options, stars, texts);
    if (const cairo_status_t status = cairo_status(context.get()); status != CAIRO_STATUS_SUCCESS) {
      return failureOf(status);
    }
  }
  if (format == ChartFormat::png) {
    // The image exists only in memory so far; pending drawing must reach its pixels before they
    // are encoded.
    cairo_surface_flush(surface.get());
    if (const cairo_status_t status =
            cairo_surface_write_to_png_stream(surface.get(), appendBytes, &written);
        status != CAIRO_STATUS_SUCCESS) {
      return failureOf(status);
    }
  }
  // SVG and PDF surfaces write the rest of their file here, so written is complete, and the
  // surface's status final, only after this call.
  cairo_surface_finish(surface.get());
  if (const cairo_status_t status = cairo_surface_status(surface.get());
      status != CAIRO_STATUS_SUCCESS) {
    return failureOf(status);
  }
  bytes = format == ChartFormat::svg ? withSvgTitle(written, texts) : std::move(written);
  return {};
}

}  // namespace

std::string drawChart(const ChartQuery& options, const std::vector<FoundStar>& stars,
                      ChartFormat format, std::string& bytes) {
  bytes.clear();
  // A function of its own, so that its surface and context are destroyed by the time cairo's
  // shared data is reset below.
  std::string cause = drawChartFile(options, stars, format, bytes);
  if (!cause.empty()) bytes.clear();
  // Cairo and fontconfig keep the fonts they load for the life of the
  // process. A run draws one chart: once every cairo object is gone, they
  // are let go (and loaded again should another chart follow).
  cairo_debug_reset_static_data();
  // After cairo's reset, since cairo's font caches hold fontconfig objects. Both calls act on the
  // whole process, so no other thread may be using cairo or fontconfig meanwhile.
  FcFini();
  return cause;
}

}  // namespace vesk
