/*
 * Builds one picture of two layers by hand and compares the whole SVG text that svgOfPicture gives
 * for it, byte for byte. A change in attribute order, number format or line breaks therefore fails
 * the test, even where the drawing would look the same.
 */
#include "chart/chart_svg.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// A picture of one shape of each kind, its texts to be escaped.
TEST(ChartSvg, ElementsAndEscapes) {
  ChartPicture picture;
  picture.width = 400;
  picture.height = 300;
  picture.paper = {1, 1, 1};
  // Left, top, right and bottom edges: the clip rectangle's width is 390 - 10 = 380 and its height
  // 280 - 20 = 260.
  picture.plot = {10, 20, 390, 280};
  picture.title = "A <b> & \"c\"";
  // Neither byte can stand in the XML, so each comes out as U+FFFD, the bytes EF BF BD.
  picture.subtitle = "bad \x01 and \xFF bytes";
  Layer stars{"stars", true, {}};
  stars.shapes.push_back(CircleShape{
      {100.004, 50.5}, 3.25, Colour{0, 0, 0}, Stroke{{1, 1, 1}, 0.6}, "star-7000000001"});
  stars.shapes.push_back(
      PathShape{{{1, 2}, {3.5, 4}, {5, 6}}, true, std::nullopt, Stroke{{1, 0, 0}, 1.5, true}});
  Layer labels{"labels", false, {}};
  TextShape text;
  text.text = "9.88 <&>";
  text.at = {12, 34.567};
  text.size = 10;
  // Channels scale by 255: 0.1 gives 25.5, rounded up to 1a, 0.2 gives 51 (33) and 0.6 gives 153
  // (99).
  text.colour = {0.1, 0.2, 0.6};
  text.halo = Colour{1, 1, 1};
  text.haloWidth = 3;
  text.anchor = TextAnchor::middle;
  labels.shapes.push_back(text);
  picture.layers = {stars, labels};
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 "
      "300\" font-family=\"DejaVu Sans, sans-serif\">\n"
      "<title>A &lt;b&gt; &amp; &quot;c&quot;</title>\n"
      "<desc>bad \xEF\xBF\xBD and \xEF\xBF\xBD bytes</desc>\n"
      "<defs><clipPath id=\"plot\"><rect x=\"10\" y=\"20\" width=\"380\" "
      "height=\"260\"/></clipPath></defs>\n"
      "<rect width=\"400\" height=\"300\" fill=\"#ffffff\"/>\n"
      "<g id=\"stars\" clip-path=\"url(#plot)\">\n"
      "<circle id=\"star-7000000001\" cx=\"100\" cy=\"50.5\" r=\"3.25\" fill=\"#000000\" "
      "stroke=\"#ffffff\" stroke-width=\"0.6\"/>\n"
      "<path d=\"M1 2L3.5 4 5 6Z\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1.5\" "
      "stroke-dasharray=\"6 4.5\"/>\n"
      "</g>\n"
      "<g id=\"labels\">\n"
      "<text x=\"12\" y=\"34.57\" font-size=\"10\" text-anchor=\"middle\" fill=\"#1a3399\" "
      "stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" "
      "paint-order=\"stroke\">9.88 &lt;&amp;&gt;</text>\n"
      "</g>\n"
      "</svg>\n";
  EXPECT_EQ(want, svgOfPicture(picture));
}

}  // namespace
}  // namespace vesk
