#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "chart/chart_picture.h"

// Where a chart's labels go: beside their stars, clear of every dot and of
// each other.

namespace vesk {

// A star's dot on the page.
struct Dot {
  PagePoint at;
  double radius;
};

// A label of the dot dots[dot], its text's ink (halo included) as a box
// around the left end of its baseline: left of 0 by inkLeft, and so on.
struct LabelRequest {
  std::size_t dot;
  double inkLeft;    // the ink's left edge, from the baseline's start (may be negative)
  double inkRight;   // its right edge
  double inkTop;     // above the baseline (negative: y grows downward)
  double inkBottom;  // below it
};

// The left end of a label's baseline, and its box there; a label set off
// from its dot has a leader, a line from the dot's edge to the box.
struct LabelLeader {
  PagePoint from;
  PagePoint to;
};
struct LabelPlace {
  PagePoint baseline;
  PageBox box;
  std::optional<LabelLeader> leader;
};

// The clearance kept between a label's box and a dot or another label.
inline constexpr double labelClearance = 1;

// Places the labels in the order given (the first the most wanted): each at
// the first place that lies wholly in area and whose box, grown by
// labelClearance, touches no dot (nor its own), no label or leader placed
// before it and no box of keepClear. First the eight places beside the dot,
// gap beyond its edge: to the right, above right, below right, to the left,
// above left, below left, above and below; then, with a leader that comes
// within labelClearance of no other dot and crosses no label, the places
// 8 and then 16 units further out in sixteen directions, from the right
// round through above. Nothing for a label without a free place.
std::vector<std::optional<LabelPlace>> placeLabels(const std::vector<Dot>& dots,
                                                   const std::vector<LabelRequest>& requests,
                                                   const PageBox& area,
                                                   const std::vector<PageBox>& keepClear,
                                                   double gap = 2);

// Whether a box comes within clearance of a dot.
bool boxTouchesDot(const PageBox& box, const Dot& dot, double clearance);

}  // namespace vesk
