#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chart/chart_grid.h"

// A chart as a list of shapes on its page, in page units: what the SVG
// writer and cairo (PNG, PDF) both draw, so that every format shows the
// same chart.

namespace vesk {

struct Colour {
  double red;  // 0 to 1
  double green;
  double blue;
};

// A rectangle of the page, y growing downward.
struct PageBox {
  double left;
  double top;
  double right;
  double bottom;
  // Whether the boxes share a point, each grown by gap on every side.
  bool overlaps(const PageBox& other, double gap = 0) const {
    return left < other.right + 2 * gap && other.left < right + 2 * gap &&
           top < other.bottom + 2 * gap && other.top < bottom + 2 * gap;
  }
};

struct Stroke {
  Colour colour;
  double width;
  bool dashed = false;
};

// A line through points (straight pieces), closed back to its first point
// when closed.
struct PathShape {
  std::vector<PagePoint> points;
  bool closed = false;
  std::optional<Colour> fill;
  std::optional<Stroke> stroke;
};

// A circle; a star's carries the star's id, for a reader of the SVG.
struct CircleShape {
  PagePoint centre;
  double radius;
  std::optional<Colour> fill;
  std::optional<Stroke> stroke;
  std::string id;
};

enum class TextAnchor { start, middle, end };

// A line of text (well-formed UTF-8) on its baseline, at its anchor: the
// start, the middle or the end of its advance. A halo is the text's outline
// stroked haloWidth wide in the halo's colour under the text. box is where
// its ink lies, halo included, as the text was measured.
struct TextShape {
  std::string text;
  PagePoint at;
  TextAnchor anchor = TextAnchor::start;
  double size;
  bool bold = false;
  Colour colour;
  std::optional<Colour> halo;
  double haloWidth = 0;
  PageBox box;
};

using Shape = std::variant<PathShape, CircleShape, TextShape>;

// Shapes drawn together: name says what they are ("stars", "labels",
// "grid", ...), clipped keeps them inside the plot.
struct Layer {
  std::string name;
  bool clipped = false;
  std::vector<Shape> shapes;
};

struct ChartPicture {
  double width;  // the page, page units
  double height;
  Colour paper;
  PageBox plot;
  std::string title;  // for the file's metadata
  std::string subtitle;
  std::vector<Layer> layers;  // drawn in order

  // The layer of a name, nothing when there is none.
  const Layer* layer(const std::string& name) const {
    for (const Layer& each : layers) {
      if (each.name == name) return &each;
    }
    return nullptr;
  }
};

}  // namespace vesk
