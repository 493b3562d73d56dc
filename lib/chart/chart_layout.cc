/*
 * Lays out a star chart as a picture of named layers holding measured texts, paths and circles in
 * page units. chartFieldOf fits the sky projection into the plot, the part of the page inside
 * fixed margins, and layoutChart then projects the stars and fills the layers in order through a
 * Painter. The order matters beyond what covers what: dots are sized from the brightest and
 * faintest star found first, labels are placed around the finished dots and rings, and the
 * subtitle and key quote the counts gathered on the way. The smaller public functions fix the page
 * size, the field radius, the dot sizes and the texts.
 */
#include "chart/chart_layout.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <numbers>
#include <set>

#include "catalogue/star_values.h"
#include "chart/chart_labels.h"
#include "search/search_plan.h"
#include "table/star_columns.h"
#include "tableout/table_text.h"

namespace vesk {

namespace {

// The page around the plot: the title and the compass above it, the grid's
// declinations left and right of it, its right ascensions and then the key
// and the scale bar below it.
constexpr double plotMarginSide = 60;
// The compass depends on this margin: its base lies at y = 80 / 2 + 6 = 46 and its letters are
// centred 31 units out, so one pointing straight down is centred at 77, just above the plot. The
// title lines stand at fixed heights of 34 and 58 and don't move with it.
constexpr double plotMarginTop = 80;
// The caption, the dots and the magnitudes of the key stand 76, 46 and 16 units above the page's
// lower edge, so a smaller margin brings the plot down towards them without moving them.
constexpr double plotMarginBottom = 120;

// paletteOf fills this by position, so a colour added or moved here must be added or moved in each
// of its lists too. All the members have one type, and a slip would compile and just swap colours.
struct Palette {
  Colour paper;
  Colour ink;  // the stars, the frame, the title, the key
  Colour grid;
  Colour gridText;
  Colour outline;  // the cone's circle or the box's outline, the centre's mark, matched stars
  Colour label;
  Colour fov;
};

Palette paletteOf(ChartTheme theme) {
  switch (theme) {
    case ChartTheme::dark:
      return {{0.04, 0.05, 0.08}, {0.96, 0.96, 0.92}, {0.24, 0.30, 0.42}, {0.62, 0.68, 0.78},
              {0.95, 0.42, 0.32}, {1.00, 0.80, 0.45}, {0.35, 0.85, 0.70}};
    case ChartTheme::print:
      return {{1, 1, 1},          {0, 0, 0}, {0.72, 0.72, 0.72}, {0.25, 0.25, 0.25},
              {0.15, 0.15, 0.15}, {0, 0, 0}, {0.35, 0.35, 0.35}};
    // Light leaves the switch for the return below it, which also serves a value that matches no
    // case, so every path returns a palette.
    case ChartTheme::light:
      break;
  }
  return {{1, 1, 1},          {0, 0, 0},          {0.62, 0.69, 0.80}, {0.25, 0.30, 0.40},
          {0.80, 0.18, 0.12}, {0.10, 0.22, 0.60}, {0.00, 0.50, 0.40}};
}

// Writes the shortest text that reads back as the same double, whatever the locale: 7.0 gives "7"
// and 6.5 gives "6.5". The longest such text has 24 characters, so 32 are enough. to_chars writes
// no terminating null, hence the string is cut at end.ptr.
std::string decimalText(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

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
      // Chosen star by star, so labels on one chart may come from different columns.
      return cellOf(redTenths(star.record.magWord) ? Column::magRed : Column::magBlue, star).text;
  }
  return {};
}

// The last name of a directory's full path ("." when it has none).
std::string catalogueName(const std::string& directory) {
  // An empty name stands for the working directory. Resolving "." then gives that directory's full
  // path, so its real name can be shown. When realpath fails, as for a path that doesn't exist,
  // the name is taken from the text as given.
  const std::string given = directory.empty() ? "." : directory;
  char resolved[PATH_MAX];
  std::string path = ::realpath(given.c_str(), resolved) != nullptr ? resolved : given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // An unresolved "data/stars/" has lost its last slash by now and gives "stars". For "/" nothing
  // follows the slash, so the path is returned whole and not as an empty name.
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash + 1 < path.size()) return path.substr(slash + 1);
  return path;
}

std::string positionText(double raDeg, double decDeg) {
  // A degree of right ascension is 240 seconds of time, so 24000 hundredths: 15 degrees give
  // 360000, which is one hour.
  const auto centiseconds = static_cast<std::int64_t>(std::llround(raDeg * 24000));
  // A degree is 3600 arcseconds, so 36000 tenths; -0.5 degrees give -18000. Rounding to an integer
  // here, before the label is made, lets seconds carry into minutes and degrees.
  const auto tenths = static_cast<std::int64_t>(std::llround(decDeg * 36000));
  return rightAscensionLabel(centiseconds, 1) + " " + declinationLabel(tenths, 1);
}

// The measures count from the start of the text on its baseline, with y growing downwards, so
// inkTop is negative for ink above the baseline. A text anchored at its middle or end must have
// its start worked out before it comes here.
PageBox boxOf(const TextMeasure& measure, PagePoint baseline, double grow) {
  return {baseline.x + measure.inkLeft - grow, baseline.y + measure.inkTop - grow,
          baseline.x + measure.inkRight + grow, baseline.y + measure.inkBottom + grow};
}

// Builds the layers of a picture, measuring every text as it goes.
class Painter {
 public:
  // Only references are kept, so the picture, the meter and the palette must outlive the painter.
  Painter(ChartPicture& picture, const TextMeter& meter, const Palette& palette)
      : picture_(picture), meter_(meter), palette_(palette) {
    // Room for every layer, so that a layer's reference outlives the next one's making.
    picture_.layers.reserve(16);
  }

  // Layers stay in the order they are asked for. layoutChart asks for 13 at most and holds on to
  // the references; going past the 16 reserved would move the vector's contents and leave those
  // references dangling.
  Layer& layer(const std::string& name, bool clipped = false) {
    picture_.layers.push_back({name, clipped, {}});
    return picture_.layers.back();
  }

  // A text at its anchor; its box as measured.
  TextShape text(const std::string& text, PagePoint at, double size, Colour colour,
                 TextAnchor anchor = TextAnchor::start, bool bold = false) const {
    TextShape shape;
    // Cleaned before it is measured, so the box belongs to the very bytes that the shape carries.
    shape.text = validUtf8(text);
    shape.size = size;
    shape.bold = bold;
    shape.colour = colour;
    shape.anchor = anchor;
    shape.at = at;
    const TextMeasure measure = meter_.measure(shape.text, size, bold);
    // The shape keeps the anchor point in at; only the box needs the true start. With an advance
    // of 40 and an anchor at x = 100, a middle anchor starts the text at 80 and an end anchor at
    // 60.
    PagePoint start = at;
    if (anchor == TextAnchor::middle) start.x -= measure.advance / 2;
    if (anchor == TextAnchor::end) start.x -= measure.advance;
    shape.box = boxOf(measure, start, 0);
    return shape;
  }

  // The same with a halo of the paper's colour.
  TextShape haloText(const std::string& text, PagePoint at, double size, Colour colour,
                     TextAnchor anchor = TextAnchor::start) const {
    // The halo is a stroke centred on the letters' edges, so half of its 3 units shows outside
    // them. The box grows by 1.5 on each side to take that in, and what is placed by this box
    // keeps clear of the halo as well.
    TextShape shape = this->text(text, at, size, colour, anchor);
    shape.halo = palette_.paper;
    shape.haloWidth = haloWidth;
    shape.box = {shape.box.left - haloWidth / 2, shape.box.top - haloWidth / 2,
                 shape.box.right + haloWidth / 2, shape.box.bottom + haloWidth / 2};
    return shape;
  }

  TextMeasure measure(const std::string& text, double size, bool bold = false) const {
    return meter_.measure(validUtf8(text), size, bold);
  }

  // The size, at most wanted, at which text is at most width across (at
  // least 8 units, however wide that leaves it).
  double fitted(const std::string& text, double wanted, double width, bool bold = false) const {
    // Takes the width to grow in proportion to the size. A text 800 wide at size 16 gets size 8
    // for a width of 400; one 1000 wide would need 6.4, is held at 8 and runs over.
    const double advance = measure(text, wanted, bold).advance;
    return advance <= width ? wanted : std::max(8.0, wanted * width / advance);
  }

  static constexpr double haloWidth = 3;

 private:
  ChartPicture& picture_;
  const TextMeter& meter_;
  const Palette& palette_;
};

PathShape line(std::vector<PagePoint> points, Stroke stroke, bool closed = false) {
  PathShape path;
  path.points = std::move(points);
  path.closed = closed;
  path.stroke = stroke;
  return path;
}

std::vector<PagePoint> pagePoints(const ChartField& field, const PlaneLine& piece) {
  std::vector<PagePoint> points;
  points.reserve(piece.size());
  for (const TangentPoint& point : piece) points.push_back(pagePointOf(field, point));
  return points;
}

// The points of a line that keep it within tolerance (page units) of where
// it runs: the ends, and between two kept points the one farthest from the
// straight piece between them while that is farther than tolerance.
std::vector<PagePoint> simplified(const std::vector<PagePoint>& points, double tolerance = 0.05) {
  // This is the Ramer-Douglas-Peucker method, with a stack of spans in place of recursion so that
  // a long line can't exhaust the call stack. Two points or fewer have nothing to drop, and the
  // early return also keeps front() and back() off an empty vector.
  if (points.size() <= 2) return points;
  std::vector<bool> keep(points.size(), false);
  keep.front() = true;
  keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> spans = {{0, points.size() - 1}};
  while (!spans.empty()) {
    const auto [from, to] = spans.back();
    spans.pop_back();
    const PagePoint& a = points[from];
    const PagePoint& b = points[to];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    double farthest = 0;
    // Only a placeholder. A span is split only when some point lies farther off than the
    // tolerance, and then at is strictly between from and to, so both halves are shorter and the
    // loop ends.
    std::size_t at = from;
    for (std::size_t i = from + 1; i < to; ++i) {
      // The cross product over the length is the distance from the line through a and b. From (0,
      // 0) to (10, 0), the point (4, 0.03) is 0.03 away and can go. When both ends coincide, as on
      // a closed circle, there is no such line and the distance from a is used.
      const double distance =
          length > 0 ? std::fabs(dx * (points[i].y - a.y) - dy * (points[i].x - a.x)) / length
                     : std::hypot(points[i].x - a.x, points[i].y - a.y);
      if (distance > farthest) {
        farthest = distance;
        at = i;
      }
    }
    if (farthest > tolerance) {
      keep[at] = true;
      spans.push_back({from, at});
      spans.push_back({at, to});
    }
  }
  std::vector<PagePoint> kept;
  // Spans are finished in no useful order, so the kept points are gathered by their flags, which
  // restores the order along the line.
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) kept.push_back(points[i]);
  }
  return kept;
}

// A point on an edge counts as inside. exitOf relies on that: a point that fails this test is
// strictly beyond at least one edge, so it has an edge to find.
bool inBox(const PagePoint& point, const PageBox& box) {
  return point.x >= box.left && point.x <= box.right && point.y >= box.top && point.y <= box.bottom;
}

enum class Edge { left, right, top, bottom };

struct Crossing {
  Edge edge;
  PagePoint at;
};

// Where the straight piece from a point inside the plot to one outside it
// leaves the plot.
Crossing exitOf(const PageBox& plot, const PagePoint& inside, const PagePoint& outside) {
  // The share of the way from inside (0) to outside (1). Where the far point is beyond two edges,
  // the smaller share is the edge met first. In a plot from 0 to 100 both ways, going from (90,
  // 50) to (110, 130) meets the right edge at 0.5 and the bottom at 0.625, so the line leaves at
  // (100, 90) on the right.
  double nearest = 1;
  Edge edge = Edge::left;
  const auto consider = [&nearest, &edge](double from, double to, double limit, Edge side) {
    if (to == from) return;
    const double t = (limit - from) / (to - from);
    if (t >= 0 && t < nearest) {
      nearest = t;
      edge = side;
    }
  };
  if (outside.x < plot.left) consider(inside.x, outside.x, plot.left, Edge::left);
  if (outside.x > plot.right) consider(inside.x, outside.x, plot.right, Edge::right);
  if (outside.y < plot.top) consider(inside.y, outside.y, plot.top, Edge::top);
  if (outside.y > plot.bottom) consider(inside.y, outside.y, plot.bottom, Edge::bottom);
  return {
      edge,
      {inside.x + (outside.x - inside.x) * nearest, inside.y + (outside.y - inside.y) * nearest}};
}

// The grid's labels, each on its own axis: a meridian's below the frame
// where it crosses the bottom edge, else above where it crosses the top; a
// parallel's left of the frame where it crosses the left edge, else right
// of it. A line that crosses neither of its edges is labelled inside the
// plot, with a halo: a parallel at its lowest point (a circle around a
// pole), a meridian just inside the left or right edge where it crosses
// one. A label that would come within 3 units of one already placed tries
// the line's other places, and is left out when none is free.
void labelGrid(Painter& painter, Layer& layer, const ChartField& field, const PageBox& plot,
               double pageWidth, const std::vector<GridLine>& lines, const Palette& palette) {
  constexpr double size = 10;
  constexpr double gap = 4;
  std::vector<PageBox> placed;
  // Lines are served in the order given, so an earlier line takes a place that a later one may
  // then find occupied.
  for (const GridLine& line : lines) {
    std::vector<Crossing> crossings;
    std::optional<PagePoint> lowest;
    for (const PlaneLine& piece : line.pieces) {
      const std::vector<PagePoint> points = pagePoints(field, piece);
      for (std::size_t i = 0; i < points.size(); ++i) {
        const bool inside = inBox(points[i], plot);
        // Page y grows downwards, so the lowest point has the greatest y.
        if (inside && (!lowest || points[i].y > lowest->y)) lowest = points[i];
        // Only a step with one end inside and one outside gives a crossing. exitOf needs the
        // inside end first, so the two are swapped for a line that is coming in.
        if (i == 0 || inBox(points[i - 1], plot) == inside) continue;
        crossings.push_back(inside ? exitOf(plot, points[i], points[i - 1])
                                   : exitOf(plot, points[i - 1], points[i]));
      }
    }
    // A line with no point inside the plot gets no label.
    if (!lowest) continue;
    const TextMeasure measure = painter.measure(line.label, size);
    // Taking this off a baseline centres the ink on a height. Ink from -7 to 0 gives -3.5, which
    // puts the baseline 3.5 below the crossing.
    const double halfHeight = (measure.inkTop + measure.inkBottom) / 2;  // negative
    std::vector<TextShape> candidates;
    // In order of preference: every crossing of the first edge is tried before those of the
    // second.
    const Edge own[] = {line.isMeridian ? Edge::bottom : Edge::left,
                        line.isMeridian ? Edge::top : Edge::right};
    for (const Edge edge : own) {
      for (const Crossing& crossing : crossings) {
        if (crossing.edge != edge) continue;
        switch (edge) {
          case Edge::bottom:
            // inkTop is negative, so subtracting it lowers the baseline until the top of the ink
            // is 4 units below the frame.
            candidates.push_back(painter.text(line.label,
                                              {crossing.at.x, plot.bottom + gap - measure.inkTop},
                                              size, palette.gridText, TextAnchor::middle));
            break;
          case Edge::top:
            candidates.push_back(painter.text(line.label,
                                              {crossing.at.x, plot.top - gap - measure.inkBottom},
                                              size, palette.gridText, TextAnchor::middle));
            break;
          case Edge::left:
            candidates.push_back(painter.text(line.label,
                                              {plot.left - gap, crossing.at.y - halfHeight}, size,
                                              palette.gridText, TextAnchor::end));
            break;
          case Edge::right:
            candidates.push_back(painter.text(line.label,
                                              {plot.right + gap, crossing.at.y - halfHeight}, size,
                                              palette.gridText));
            break;
        }
      }
    }
    // This asks whether the line crosses its own edges, not whether the places there are free. A
    // line whose outside places are all taken isn't moved into the plot.
    if (candidates.empty()) {
      if (!line.isMeridian) {
        candidates.push_back(painter.haloText(line.label, {lowest->x, lowest->y - 3}, size,
                                              palette.gridText, TextAnchor::middle));
      }
      // Adds something for meridians only: a parallel that crossed the left or right edge would
      // already have a candidate. The extra 6 units lift the text off the line that it names.
      for (const Crossing& crossing : crossings) {
        if (crossing.edge == Edge::left) {
          candidates.push_back(painter.haloText(line.label,
                                                {plot.left + gap, crossing.at.y - halfHeight - 6},
                                                size, palette.gridText));
        } else if (crossing.edge == Edge::right) {
          candidates.push_back(painter.haloText(line.label,
                                                {plot.right - gap, crossing.at.y - halfHeight - 6},
                                                size, palette.gridText, TextAnchor::end));
        }
      }
    }
    for (TextShape& candidate : candidates) {
      // Only the places inside the plot are made with haloText, so the halo tells them from those
      // in the margins.
      if (candidate.halo) {
        // A label inside the plot stays wholly inside it.
        const PageBox& ink = candidate.box;
        // Pushes right by what is missing on the left, or left by what is too much on the right.
        // With plot.left at 60 and ink starting at 55, dx is 7 and the ink then starts at 62.
        const double dx =
            std::max(0.0, plot.left + 2 - ink.left) - std::max(0.0, ink.right - (plot.right - 2));
        const double dy =
            std::max(0.0, plot.top + 2 - ink.top) - std::max(0.0, ink.bottom - (plot.bottom - 2));
        candidate.at = {candidate.at.x + dx, candidate.at.y + dy};
        // ink refers to the box being replaced. The new box is built in full from the old values
        // before it is assigned, so the order of its members does no harm.
        candidate.box = {ink.left + dx, ink.top + dy, ink.right + dx, ink.bottom + dy};
      }
      const PageBox& box = candidate.box;
      // A label beside the frame grows outwards into a margin of fixed width, so a long one could
      // run off the page; it is passed over.
      if (box.left < 0 || box.right > pageWidth) continue;
      if (std::any_of(placed.begin(), placed.end(),
                      [&box](const PageBox& other) { return box.overlaps(other, 1.5); })) {
        continue;
      }
      // The first place that fits ends the search, so a line gets one label at most.
      placed.push_back(box);
      layer.shapes.push_back(candidate);
      break;
    }
  }
}

// North and east as arrows from a point above the plot's top right corner,
// turned and mirrored as the plot is, within compassWidth of the corner.
constexpr double compassWidth = 70;
void drawCompass(Painter& painter, Layer& layer, const ChartField& field, const PageBox& plot,
                 const Palette& palette) {
  // Letters are centred 22 + 9 = 31 units from the base, and the base is 30 from the corner. One
  // pointing left is thus centred 61 from the corner, which leaves 9 of compassWidth for half a
  // letter.
  const PagePoint base{plot.right - 30, plotMarginTop / 2 + 6};
  constexpr double arm = 22;
  const Stroke stroke{palette.ink, 1.2};
  const auto pointer = [&](TangentPoint direction, const char* name) {
    const ViewPoint view = field.viewOf(direction);
    const double length = std::hypot(view.u, view.v);
    // Dividing by the length makes both arrows equally long whatever viewOf returns. The view's v
    // grows upwards and the page's y downwards, hence the minus sign.
    const double dx = view.u / length;
    const double dy = -view.v / length;
    layer.shapes.push_back(line({base, {base.x + arm * dx, base.y + arm * dy}}, stroke));
    const TextMeasure measure = painter.measure(name, 11);
    const double middle = (measure.inkTop + measure.inkBottom) / 2;
    layer.shapes.push_back(painter.text(name,
                                        {base.x + (arm + 9) * dx, base.y + (arm + 9) * dy - middle},
                                        11, palette.ink, TextAnchor::middle));
  };
  // On the tangent plane, north is the second axis and east the first.
  pointer({0, 1}, "N");
  pointer({1, 0}, "E");
}

// The largest of the scale bars that fits, at the bottom right.
void drawScaleBar(Painter& painter, Layer& layer, const ChartField& field, const PageBox& plot,
                  double y, const Palette& palette) {
  const std::optional<ScaleBar> bar = scaleBarOf(field);
  if (!bar) return;
  // Page units for one unit of the plane: halfWidth fills half of the plot's shorter side. With a
  // shorter side of 600 and a halfWidth of 0.01 it is 30000. layoutChart and drawFieldOfView work
  // it out the same way, and all three must stay in step with pagePointOf.
  const double scale = std::min(field.frame.width, field.frame.height) / (2 * field.halfWidth);
  // The length is that of an angle measured from the centre of the chart, so the bar is true
  // there.
  const double length = field.plane.distanceOfAngle(bar->lengthDeg) * scale;
  const Stroke stroke{palette.ink, 1.5};
  layer.shapes.push_back(line({{plot.right - length, y}, {plot.right, y}}, stroke));
  layer.shapes.push_back(
      line({{plot.right - length, y - 5}, {plot.right - length, y + 5}}, stroke));
  layer.shapes.push_back(line({{plot.right, y - 5}, {plot.right, y + 5}}, stroke));
  layer.shapes.push_back(painter.text(bar->label, {plot.right - length / 2, y + 20}, 11,
                                      palette.ink, TextAnchor::middle));
}

// The magnitudes the key shows: every whole magnitude from the brightest
// to the faintest drawn (every second one past 8 of them), or the two ends
// to a tenth when fewer than two whole magnitudes lie between them (one when
// the stars are of one magnitude).
std::vector<double> keyMagnitudes(double brightest, double faintest) {
  std::vector<double> shown;
  const double first = std::ceil(brightest);
  const double last = std::floor(faintest);
  // From 2.3 to 7.8 the key shows 3, 4, 5, 6 and 7. From 1.2 to 11.5 the whole magnitudes run from
  // 2 to 11, so the step becomes 2 and it shows 2, 4, 6, 8 and 10, which keeps the row short.
  const double step = last - first >= 8 ? 2 : 1;
  for (double m = first; m <= last; m += step) shown.push_back(m);
  // A single whole magnitude is replaced, not added to: 6.25 to 7.5 holds only 7 and gives 6.2 and
  // 7.5. The ends are rounded outwards, and dotDiameter clamps them back to the drawn range.
  // Dividing by 10 yields the double nearest to 6.2, which decimalText writes as "6.2".
  if (shown.size() < 2) {
    shown = {std::floor(brightest * 10) / 10};
    if (faintest > brightest) shown.push_back(std::ceil(faintest * 10) / 10);
  }
  return shown;
}

constexpr double dotRing = 0.6;

CircleShape dotShape(PagePoint at, std::optional<double> diameter, const Palette& palette) {
  CircleShape circle;
  circle.centre = at;
  // A star without a magnitude has no size to show, so it is an open circle with no fill, which
  // can't be taken for a dot.
  if (!diameter) {
    circle.radius = missingDotDiameter / 2;
    circle.stroke = Stroke{palette.ink, 0.8};
    return circle;
  }
  // A thin ring of paper, 0.6 wide around the dot's ink, keeps a fainter
  // dot drawn over a brighter one apart from it.
  circle.radius = *diameter / 2 + dotRing / 2;
  // The ring's stroke is centred on the radius, so it begins where the ink should end. A diameter
  // of 4 gives a radius of 2.3 and a ring from 2.0 to 2.6, and the ink keeps its full 4.
  circle.fill = palette.ink;
  circle.stroke = Stroke{palette.paper, dotRing};
  return circle;
}

// The label's text of a star.
std::string labelText(const ChartPage& page, const FoundStar& star) {
  switch (page.query.settings.labelBy) {
    case LabelBy::id:
      return std::to_string(starId(star));
    case LabelBy::name:
      // The name is the target's, not the star's, so it is the same for each star that gets one;
      // layoutChart asks for it only for the target's matches. Without a target the magnitude is
      // written instead.
      if (page.target) {
        return page.target->name.empty() ? std::to_string(page.target->row) : page.target->name;
      }
      break;
    case LabelBy::magnitude:
      break;
  }
  return magnitudeText(star, page.query.band);
}

// The mark of a centre: a cross-hair whose arms leave a gap around it.
void drawCentreMark(Layer& layer, PagePoint at, const Palette& palette) {
  // Gap and arm together reach 16 units from the centre. layoutChart keeps labels out of a square
  // of that half-size, so the two must be changed together.
  constexpr double gap = 5;
  constexpr double arm = 11;
  const Stroke stroke{palette.outline, 1.5};
  for (const auto& [dx, dy] :
       {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    layer.shapes.push_back(line(
        {{at.x + dx * gap, at.y + dy * gap}, {at.x + dx * (gap + arm), at.y + dy * (gap + arm)}},
        stroke));
  }
}

void drawFieldOfView(Layer& layer, const ChartField& field, const FieldOfView& fov,
                     const Palette& palette) {
  const Stroke stroke{palette.fov, 1.3, true};
  const double scale = std::min(field.frame.width, field.frame.height) / (2 * field.halfWidth);
  const PagePoint centre = pagePointOf(field, {0, 0});
  if (fov.circle) {
    CircleShape circle;
    circle.centre = centre;
    // The angle is halved before it is projected, because distance on the plane doesn't grow
    // evenly with the angle.
    circle.radius = field.plane.distanceOfAngle(fov.widthDeg / 2) * scale;
    circle.stroke = stroke;
    layer.shapes.push_back(circle);
    return;
  }
  const double halfU = field.plane.distanceOfAngle(fov.widthDeg / 2) * scale;
  const double halfV = field.plane.distanceOfAngle(fov.heightDeg / 2) * scale;
  // The corners are set out along the page's axes, so the rectangle stays upright when the sky is
  // turned by the frame's rotation.
  layer.shapes.push_back(line({{centre.x - halfU, centre.y - halfV},
                               {centre.x + halfU, centre.y - halfV},
                               {centre.x + halfU, centre.y + halfV},
                               {centre.x - halfU, centre.y + halfV}},
                              stroke, true));
}

std::string fovText(const FieldOfView& fov) {
  if (fov.circle) return "field of view " + angleText(fov.widthDeg) + " across";
  return "field of view " + angleText(fov.widthDeg) + " × " + angleText(fov.heightDeg);
}

}  // namespace

double chartFieldRadiusDeg(double matchRadiusDeg, const std::optional<FieldOfView>& fov) {
  // At least 5 arcminutes, or four match radii if that is more. A match radius of 0.01 degrees
  // gives 0.04, so the floor of 0.083 holds.
  double radiusDeg = std::max(5.0 / 60, 4 * matchRadiusDeg);
  if (fov) {
    // A rectangle is measured by half its diagonal, so that its corners fit too. One of 1 by 1
    // degree reaches 0.707 from the centre, and with a quarter to spare the field becomes 0.884.
    const double outer =
        fov->circle ? fov->widthDeg / 2 : std::hypot(fov->widthDeg, fov->heightDeg) / 2;
    radiusDeg = std::max(radiusDeg, 1.25 * outer);
  }
  // 180 degrees around a point is the whole sky.
  return std::min(radiusDeg, 180.0);
}

double dotDiameter(double magnitude, double brightest, double faintest) {
  // Written as a negation so that equal ends, which would divide by zero below, and a NaN both end
  // here. The result is the geometric mean, the same size that a star halfway along the range
  // gets.
  if (!(faintest > brightest)) return std::sqrt(faintDotDiameter * brightDotDiameter);
  // Smaller magnitudes are brighter, so the brightest star has a share of 1 and the faintest 0.
  // The clamp serves the key, whose rounded ends may lie just outside the range.
  const double share = std::clamp((faintest - magnitude) / (faintest - brightest), 0.0, 1.0);
  // The scale is geometric: equal steps in magnitude multiply the diameter by equal factors.
  return faintDotDiameter * std::pow(brightDotDiameter / faintDotDiameter, share);
}

ChartTexts chartTexts(const ChartPage& page, std::size_t drawn, Projection projection) {
  const ChartQuery& query = page.query;
  ChartTexts texts;
  if (page.target) {
    // Gives "Target 3, NAME, at ..." with a name and "Target 3 at ..." without one.
    texts.title = "Target " + std::to_string(page.target->row) +
                  (page.target->name.empty() ? std::string() : ", " + page.target->name + ",") +
                  " at " + positionText(query.raDeg, query.decDeg);
  } else {
    texts.title =
        std::string(query.shape == SearchShape::box ? "Box of half-size " : "Cone of radius ") +
        angleText(query.sizeDeg) + " around " + positionText(query.raDeg, query.decDeg);
  }
  texts.subtitle = "Catalogue " + catalogueName(query.catalogueDir) + " · ";
  if (page.target) {
    const std::size_t matches = page.target->matched.size();
    texts.subtitle += std::to_string(matches) + (matches == 1 ? " match" : " matches") +
                      " within " + angleText(page.target->radiusDeg) + " · ";
  }
  const auto given = static_cast<std::size_t>(page.stars.given);
  texts.subtitle += std::to_string(given) + (given == 1 ? " star" : " stars");
  // Says how many were drawn only when some of the given stars were not.
  if (drawn < given) texts.subtitle += ", " + std::to_string(drawn) + " drawn";
  texts.subtitle += " · " + bandPhrase(query.band);
  if (query.magLimit) texts.subtitle += " brighter than " + decimalText(*query.magLimit);
  if (projection == Projection::stereographic) texts.subtitle += " · stereographic projection";
  // Target names and directory names may hold any bytes. They are cleaned here because the picture
  // keeps these strings itself, besides the shapes made from them.
  texts.title = validUtf8(texts.title);
  texts.subtitle = validUtf8(texts.subtitle);
  return texts;
}

ChartSize chartPageSize(const ChartSettings& settings, ChartFormat format) {
  if (format == ChartFormat::pdf) {
    // For a PDF a size is in millimetres and is turned into points, 72 to the inch: 210 mm become
    // about 595.3. For other formats it is already in page units.
    const ChartSize mm = settings.size.value_or(defaultPdfSize);
    constexpr double pointsPerMm = 72 / 25.4;
    return {mm.width * pointsPerMm, mm.height * pointsPerMm};
  }
  return settings.size.value_or(defaultChartSize);
}

ChartField chartFieldOf(const ChartQuery& query, ChartSize size) {
  ChartFrame frame;
  frame.left = plotMarginSide;
  frame.top = plotMarginTop;
  // The margins take 120 across and 200 down, so a page of 800 by 800 leaves a plot of 680 by 600.
  // A page must be larger than the margins to leave any plot.
  frame.width = size.width - 2 * plotMarginSide;
  frame.height = size.height - plotMarginTop - plotMarginBottom;
  frame.flipped = query.settings.flip;
  frame.rotationDeg = query.settings.rotateDeg;
  const SkyPoint centre{query.raDeg, query.decDeg};
  if (query.shape != SearchShape::box) return coneField(centre, query.sizeDeg, frame);
  // planBox takes the right ascension in hours, unlike the centre just above, which is in degrees.
  return boxField(centre, boxOutline(planBox(query.raHours, query.decDeg, query.sizeDeg)), frame);
}

ChartLayout layoutChart(const ChartPage& page, ChartSize size, const TextMeter& meter) {
  const ChartQuery& query = page.query;
  const ChartSettings& settings = query.settings;
  const Palette palette = paletteOf(settings.theme);

  std::vector<SkyLine> outline;
  if (query.shape == SearchShape::box) {
    // Planned from the same three values as in chartFieldOf, so the outline drawn is the one that
    // the field was fitted to.
    outline = boxOutline(planBox(query.raHours, query.decDeg, query.sizeDeg));
  }
  ChartLayout layout{ChartPicture{}, chartFieldOf(query, size)};
  // These references point into layout, so the field and the picture being filled are the ones
  // returned.
  const ChartField& field = layout.field;
  ChartPicture& picture = layout.picture;
  picture.width = size.width;
  picture.height = size.height;
  picture.paper = palette.paper;
  const ChartFrame& frame = field.frame;
  const PageBox plot{frame.left, frame.top, frame.left + frame.width, frame.top + frame.height};
  picture.plot = plot;
  const double scale = std::min(frame.width, frame.height) / (2 * field.halfWidth);
  Painter painter(picture, meter, palette);

  // The stars in the plot (a dot's width beyond it at most), brightest first.
  struct Placed {
    const FoundStar* star;
    PagePoint at;
    std::optional<double> magnitude;
  };
  std::vector<Placed> placed;
  // A star centred just outside the plot can still show part of its dot inside. A whole largest
  // diameter is more than any dot reaches, and the clipped layer cuts off the rest.
  const PageBox reach{plot.left - brightDotDiameter, plot.top - brightDotDiameter,
                      plot.right + brightDotDiameter, plot.bottom + brightDotDiameter};
  for (const FoundStar& star : page.stars.stars) {
    const std::optional<TangentPoint> point =
        field.plane.project({raDegreesOf(star.record), decDegreesOf(star.record)});
    if (!point) continue;
    const PagePoint at = pagePointOf(field, *point);
    if (!inBox(at, reach)) continue;
    placed.push_back({&star, at, bandMagnitude(star.record, query.band)});
  }
  // Taken as the first and last magnitudes met, which holds only while page.stars.stars runs from
  // bright to faint in the query's band. Stars without a magnitude are passed over, so both are
  // set or neither is.
  std::optional<double> brightest;
  std::optional<double> faintest;
  for (const Placed& star : placed) {
    if (!star.magnitude) continue;
    if (!brightest) brightest = star.magnitude;
    faintest = star.magnitude;
  }

  // The grid.
  const std::vector<GridLine> grid = gridLines(field);
  Layer& gridLayer = painter.layer("grid", true);
  for (const GridLine& each : grid) {
    for (const PlaneLine& piece : each.pieces) {
      // Only the drawn path is thinned out; labelGrid later works on the full points of the same
      // lines.
      gridLayer.shapes.push_back(
          line(simplified(pagePoints(field, piece)), Stroke{palette.grid, 0.6}));
    }
  }

  // The query's outline, the field of view and the centre's mark.
  Layer& outlineLayer = painter.layer("outline", true);
  const Stroke outlineStroke{palette.outline, 1.3};
  if (query.shape == SearchShape::box) {
    for (const SkyLine& each : outline) {
      for (const PlaneLine& piece : visiblePieces(field, each)) {
        outlineLayer.shapes.push_back(line(simplified(pagePoints(field, piece)), outlineStroke));
      }
    }
  } else {
    // A cone's circle; on a target's page, the circle of its match radius.
    const double radiusDeg = page.target ? page.target->radiusDeg : query.sizeDeg;
    // A radius of 180 degrees takes in the whole sky and has no edge to draw.
    if (radiusDeg < 180) {
      CircleShape circle;
      circle.centre = pagePointOf(field, {0, 0});
      circle.radius = field.plane.distanceOfAngle(radiusDeg) * scale;
      circle.stroke = outlineStroke;
      outlineLayer.shapes.push_back(circle);
    }
  }
  if (settings.fov) {
    Layer& fovLayer = painter.layer("field-of-view", true);
    drawFieldOfView(fovLayer, field, *settings.fov, palette);
  }

  // The centre's mark (a target's), under the stars that it may cross.
  Layer& centreLayer = painter.layer("centre", true);
  const PagePoint centreAt = pagePointOf(field, {0, 0});
  drawCentreMark(centreLayer, centreAt, palette);

  // The dots.
  Layer& starLayer = painter.layer("stars", true);
  // Runs parallel to placed: dots[i] belongs to placed[i]. The rings and the label requests both
  // use that index, so a star must not be skipped here.
  std::vector<Dot> dots;
  dots.reserve(placed.size());
  for (const Placed& star : placed) {
    std::optional<double> diameter;
    // brightest and faintest are set whenever a placed star has a magnitude, so they can be read
    // here.
    if (star.magnitude) diameter = dotDiameter(*star.magnitude, *brightest, *faintest);
    CircleShape circle = dotShape(star.at, diameter, palette);
    circle.id = "star-" + std::to_string(starId(*star.star));
    // The radius out to the edge of the paint. A dot's ring adds 0.3 beyond the circle's radius,
    // and an open circle's 0.8 stroke adds 0.4.
    dots.push_back({star.at, circle.radius + (diameter ? dotRing / 2 : 0.4)});
    starLayer.shapes.push_back(std::move(circle));
    // Stars centred outside the plot may show a sliver but aren't counted, so the subtitle speaks
    // only of those centred inside.
    if (inBox(star.at, plot)) ++layout.drawn;
  }

  // The marks: a ring around each of a target's matches.
  Layer& markLayer = painter.layer("marks", true);
  std::vector<PageBox> keepClear = {
      {centreAt.x - 16, centreAt.y - 16, centreAt.x + 16, centreAt.y + 16}};
  if (page.target) {
    const std::set<std::int64_t> matched(page.target->matched.begin(), page.target->matched.end());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (!matched.contains(starId(*placed[i].star))) continue;
      CircleShape ring;
      ring.centre = placed[i].at;
      // Leaves 4 units between dot and ring. The 1.5 stroke adds 0.75 outside: a dot of radius 3
      // gets a ring of 7, and labels then treat it as 7.75.
      ring.radius = dots[i].radius + 4;
      ring.stroke = Stroke{palette.outline, 1.5};
      markLayer.shapes.push_back(ring);
      // The ring stands for the dot where labels are placed.
      dots[i].radius = ring.radius + 0.75;
    }
  }

  // The labels: the brightest stars first (or a target's matches), each
  // where it finds room.
  Layer& labelLayer = painter.layer("labels", true);
  std::vector<LabelRequest> requests;
  std::vector<TextShape> texts;
  const bool byName = settings.labelBy == LabelBy::name && page.target;
  // The limit counts requests, not labels that found room, so a star whose label is left out isn't
  // replaced by the next one. Stars skipped in the loop don't use up the limit.
  for (std::size_t i = 0;
       i < placed.size() && static_cast<std::int64_t>(requests.size()) < settings.labels; ++i) {
    if (!inBox(placed[i].at, plot)) continue;
    if (byName && std::find(page.target->matched.begin(), page.target->matched.end(),
                            starId(*placed[i].star)) == page.target->matched.end()) {
      continue;
    }
    if (!placed[i].magnitude && settings.labelBy == LabelBy::magnitude) continue;
    // Measured at the origin, so the box holds offsets from the baseline's start. The request
    // passes these on, and the real position replaces them once a place is found.
    TextShape text = painter.haloText(labelText(page, *placed[i].star), {0, 0}, 10, palette.label);
    requests.push_back({i, text.box.left, text.box.right, text.box.top, text.box.bottom});
    texts.push_back(std::move(text));
  }
  // Answers come one for each request and in the same order, so places[i] belongs to texts[i]. The
  // star is known by the index inside the request, which counts in dots and not in requests.
  const std::vector<std::optional<LabelPlace>> places =
      placeLabels(dots, requests, plot, keepClear);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!places[i]) {
      ++layout.unlabelled;
      continue;
    }
    if (places[i]->leader) {
      labelLayer.shapes.push_back(
          line({places[i]->leader->from, places[i]->leader->to}, Stroke{palette.label, 0.7}));
    }
    TextShape& text = texts[i];
    text.at = places[i]->baseline;
    text.box = places[i]->box;
    labelLayer.shapes.push_back(std::move(text));
    ++layout.labelled;
  }

  // The frame and the grid's labels.
  Layer& frameLayer = painter.layer("frame");
  frameLayer.shapes.push_back(line({{plot.left, plot.top},
                                    {plot.right, plot.top},
                                    {plot.right, plot.bottom},
                                    {plot.left, plot.bottom}},
                                   Stroke{palette.ink, 1}, true));
  Layer& gridLabels = painter.layer("grid-labels");
  labelGrid(painter, gridLabels, field, plot, size.width, grid, palette);

  // The title, the compass, the key and the scale bar.
  const ChartTexts titles = chartTexts(page, layout.drawn, field.plane.projection());
  picture.title = titles.title;
  picture.subtitle = titles.subtitle;
  Layer& titleLayer = painter.layer("title");
  // Clear of the compass, smaller when that needs it.
  const double titleWidth = plot.right - compassWidth - plot.left;
  titleLayer.shapes.push_back(painter.text(titles.title, {plot.left, 34},
                                           painter.fitted(titles.title, 16, titleWidth, true),
                                           palette.ink, TextAnchor::start, true));
  titleLayer.shapes.push_back(painter.text(titles.subtitle, {plot.left, 58},
                                           painter.fitted(titles.subtitle, 12, titleWidth),
                                           palette.ink));
  Layer& compassLayer = painter.layer("compass");
  drawCompass(painter, compassLayer, field, plot, palette);

  Layer& keyLayer = painter.layer("key");
  const double captionBaseline = size.height - 76;
  const double dotY = size.height - 46;
  const double magnitudeBaseline = size.height - 16;
  std::string caption = "Key: " + bandPhrase(query.band);
  if (page.stars.limit) caption += ", stars brighter than " + decimalText(*page.stars.limit);
  if (settings.fov) caption += " · " + fovText(*settings.fov);
  // Known only once the labels are placed, which is one reason why the key comes after them.
  if (layout.unlabelled > 0) {
    caption += " · " + std::to_string(layout.unlabelled) +
               (layout.unlabelled == 1 ? " label" : " labels") + " left out (no room)";
  }
  keyLayer.shapes.push_back(painter.text(caption, {plot.left, captionBaseline},
                                         painter.fitted(caption, 11, plot.right - plot.left),
                                         palette.ink));
  double x = plot.left + 12;
  constexpr double spacing = 36;
  if (brightest) {
    // Sized by dotDiameter with the same two ends as the stars, so a dot in the key matches a star
    // of that magnitude in the plot.
    for (const double m : keyMagnitudes(*brightest, *faintest)) {
      keyLayer.shapes.push_back(
          dotShape({x, dotY}, dotDiameter(m, *brightest, *faintest), palette));
      keyLayer.shapes.push_back(painter.text(decimalText(m), {x, magnitudeBaseline}, 10,
                                             palette.ink, TextAnchor::middle));
      x += spacing;
    }
  }
  // Takes the next free place in the row, or the first one when no star has a magnitude and the
  // loop above was skipped.
  if (std::any_of(placed.begin(), placed.end(), [](const Placed& s) { return !s.magnitude; })) {
    keyLayer.shapes.push_back(dotShape({x, dotY}, std::nullopt, palette));
    keyLayer.shapes.push_back(
        painter.text("none", {x, magnitudeBaseline}, 10, palette.ink, TextAnchor::middle));
  }
  Layer& scaleLayer = painter.layer("scale");
  // Shares the height of the key's dots: the key grows from the left and the bar ends at the
  // plot's right edge.
  drawScaleBar(painter, scaleLayer, field, plot, dotY, palette);
  return layout;
}

}  // namespace vesk
