/*
 * Turns a laid-out picture into the text of an SVG document. svgOfPicture writes the header, the
 * metadata, the clip path and the paper, then a group per layer, handing each shape to the write
 * overload for its type. Everything is appended to one string, and the order of the text is the
 * drawing order, later shapes covering earlier ones.
 */
#include "chart/chart_svg.h"

#include <cmath>
#include <cstdio>

#include "chart/chart_cairo.h"
#include "tableout/table_text.h"

namespace vesk {

namespace {

// A coordinate or a size to a hundredth, without trailing zeros.
std::string number(double value) {
  char text[48];
  // Rounding comes before the test for zero so that -0.001 is written as 0, not -0.
  const double rounded = std::round(value * 100) / 100;
  std::snprintf(text, sizeof text, "%.2f", rounded == 0 ? 0.0 : rounded);
  // The format always writes a decimal point, where the stripping of zeros stops: 12.50 becomes
  // 12.5, and 100.00 becomes 100 with its own zeros kept.
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string colourText(const Colour& colour) {
  // Clamping to 0 to 1 keeps each part within two hex digits, so the text fills the 8 characters
  // exactly with its terminator; 0.5 gives 128, written 80.
  const auto byte = [](double part) {
    return static_cast<unsigned>(std::lround(std::fmin(1.0, std::fmax(0.0, part)) * 255));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(colour.red), byte(colour.green),
                byte(colour.blue));
  return text;
}

std::string paint(const std::optional<Colour>& fill, const std::optional<Stroke>& stroke) {
  // SVG fills a shape with black when no fill is given, so its absence has to be spelled out as
  // none. A missing stroke needs no attribute.
  std::string out = " fill=\"" + (fill ? colourText(*fill) : std::string("none")) + '"';
  if (stroke) {
    out += " stroke=\"" + colourText(stroke->colour) + "\" stroke-width=\"" +
           number(stroke->width) + '"';
    // Dashes scale with the line: a width of 0.5 gives dashes of 2 and gaps of 1.5.
    if (stroke->dashed) {
      out += " stroke-dasharray=\"" + number(4 * stroke->width) + ' ' + number(3 * stroke->width) +
             '"';
    }
  }
  return out;
}

void write(std::string& out, const PathShape& path) {
  if (path.points.empty()) return;
  out += "<path d=\"M";
  // Pairs after the L continue as line ends without a letter of their own: (0,0), (10,0), (10,5),
  // closed, gives M0 0L10 0 10 5Z.
  for (std::size_t i = 0; i < path.points.size(); ++i) {
    if (i == 1) out += 'L';
    if (i > 1) out += ' ';
    out += number(path.points[i].x) + ' ' + number(path.points[i].y);
  }
  if (path.closed) out += 'Z';
  out += '"' + paint(path.fill, path.stroke) + "/>\n";
}

void write(std::string& out, const CircleShape& circle) {
  out += "<circle";
  if (!circle.id.empty()) out += " id=\"" + xmlEscaped(circle.id) + '"';
  out += " cx=\"" + number(circle.centre.x) + "\" cy=\"" + number(circle.centre.y) + "\" r=\"" +
         number(circle.radius) + '"' + paint(circle.fill, circle.stroke) + "/>\n";
}

void write(std::string& out, const TextShape& text) {
  out += "<text x=\"" + number(text.at.x) + "\" y=\"" + number(text.at.y) + "\" font-size=\"" +
         number(text.size) + '"';
  if (text.bold) out += " font-weight=\"bold\"";
  // The start anchor is SVG's default and is left out.
  if (text.anchor == TextAnchor::middle) out += " text-anchor=\"middle\"";
  if (text.anchor == TextAnchor::end) out += " text-anchor=\"end\"";
  out += " fill=\"" + colourText(text.colour) + '"';
  // By default a stroke is painted over the fill and would eat into the letters; paint-order puts
  // it beneath.
  if (text.halo) {
    out += " stroke=\"" + colourText(*text.halo) + "\" stroke-width=\"" + number(text.haloWidth) +
           "\" stroke-linejoin=\"round\" paint-order=\"stroke\"";
  }
  out += '>' + xmlEscaped(text.text) + "</text>\n";
}

}  // namespace

std::string svgOfPicture(const ChartPicture& picture) {
  const std::string width = number(picture.width);
  const std::string height = number(picture.height);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
         "\" viewBox=\"0 0 " + width + ' ' + height + "\" font-family=\"" + chartFontFamily +
         ", sans-serif\">\n";
  out += "<title>" + xmlEscaped(picture.title) + "</title>\n";
  out += "<desc>" + xmlEscaped(picture.subtitle) + "</desc>\n";
  // Clipped layers refer to this rectangle by the id plot, so the two must change together.
  const PageBox& plot = picture.plot;
  out += "<defs><clipPath id=\"plot\"><rect x=\"" + number(plot.left) + "\" y=\"" +
         number(plot.top) + "\" width=\"" + number(plot.right - plot.left) + "\" height=\"" +
         number(plot.bottom - plot.top) + "\"/></clipPath></defs>\n";
  out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" +
         colourText(picture.paper) + "\"/>\n";
  for (const Layer& layer : picture.layers) {
    out += "<g id=\"" + xmlEscaped(layer.name) + '"';
    if (layer.clipped) out += " clip-path=\"url(#plot)\"";
    out += ">\n";
    for (const Shape& shape : layer.shapes) {
      // A new alternative in Shape needs its own write overload, or this call does not compile.
      std::visit([&out](const auto& each) { write(out, each); }, shape);
    }
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace vesk
