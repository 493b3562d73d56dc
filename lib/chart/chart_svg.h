#pragma once

#include <string>

#include "chart/chart_picture.h"

// Charts as SVG, written here rather than by cairo, whose SVG draws text as
// glyph outlines: every text is a <text> element that a reader can select
// and search.

namespace vesk {

// The SVG file of a picture: the page in pixels (its units), the title and
// subtitle as <title> and <desc>, each layer a <g> with the layer's name as
// its id (the plot's clip path on a clipped one), a star's circle with
// its id ("star-17000000535"), coordinates to a hundredth of a unit, every
// text escaped for XML and made well-formed UTF-8.
std::string svgOfPicture(const ChartPicture& picture);

}  // namespace vesk
