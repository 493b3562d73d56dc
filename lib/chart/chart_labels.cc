/*
 * Places text labels around dots greedily, in request order: a label once placed never moves, and
 * later ones must avoid both it and its leader. placeLabels builds candidate boxes, first close to
 * the dot and then further out with a leader, and takes the first that passes its tests. Two
 * CellIndex grids, one filled with the dots beforehand and one growing with each placed label,
 * narrow down what a candidate is compared with; the exact geometry helpers then decide. Leaders
 * are kept in a plain list and tested one by one.
 */
#include "chart/chart_labels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace vesk {

namespace {

// Dots and boxes by the cells of a square grid of the page that they
// cover, so that a label is tested against its neighbours only.
class CellIndex {
 public:
  explicit CellIndex(double cellSize) : cell_(cellSize) {}

  // Both ends are inclusive, so a box of zero width or height still visits a cell. With cells of
  // 24, a box from 20 to 50 across covers columns 0 to 2.
  template <typename Visit>
  void forCells(const PageBox& box, Visit visit) const {
    const long long x0 = cellOf(box.left);
    const long long x1 = cellOf(box.right);
    const long long y0 = cellOf(box.top);
    const long long y1 = cellOf(box.bottom);
    for (long long y = y0; y <= y1; ++y) {
      for (long long x = x0; x <= x1; ++x) visit(key(x, y));
    }
  }

  // The item goes into every cell its box covers, so a later query finds it by sharing just one of
  // them.
  void insert(const PageBox& box, std::size_t item) {
    forCells(box, [&](long long k) { cells_[k].push_back(item); });
  }

  // The items of the cells box covers (an item may come more than once).
  template <typename Test>
  bool any(const PageBox& box, Test test) const {
    // forCells cannot be stopped early; after a hit the flag turns the remaining visits into
    // no-ops.
    bool found = false;
    forCells(box, [&](long long k) {
      if (found) return;
      const auto at = cells_.find(k);
      if (at == cells_.end()) return;
      for (const std::size_t item : at->second) {
        if (test(item)) {
          found = true;
          return;
        }
      }
    });
    return found;
  }

 private:
  // Rounds down rather than toward 0, so that coordinates just below 0 get cell -1 instead of
  // doubling up in cell 0.
  long long cellOf(double value) const { return static_cast<long long>(std::floor(value / cell_)); }
  // Two cells share a key only if their rows differ by a multiple of 1000003. Such a clash merely
  // offers extra items, which the exact test passed to any sorts out.
  static long long key(long long x, long long y) { return x * 1000003LL + y; }

  double cell_;
  std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

PageBox boxAround(const Dot& dot, double grow) {
  const double r = dot.radius + grow;
  return {dot.at.x - r, dot.at.y - r, dot.at.x + r, dot.at.y + r};
}

PageBox grown(const PageBox& box, double by) {
  return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// The distance from a point to the straight piece between two points.
double segmentDistance(PagePoint from, PagePoint to, PagePoint point) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = 0;
  // If both ends coincide, t stays 0 and the result is the distance to that point, without a
  // division by zero.
  if (lengthSquared > 0) {
    t = std::clamp(((point.x - from.x) * dx + (point.y - from.y) * dy) / lengthSquared, 0.0, 1.0);
  }
  return std::hypot(point.x - (from.x + t * dx), point.y - (from.y + t * dy));
}

// Whether the straight piece between two points meets a box: clipped to
// the box's sides in turn, something of it is left.
bool segmentMeetsBox(PagePoint from, PagePoint to, const PageBox& box) {
  double low = 0;
  double high = 1;
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  // Narrows the range low to high of the piece's parameter to the inner side of one edge: p < 0
  // enters there, p > 0 leaves. From x = 0 to 10 against a box from 4 to 6, low becomes 0.4 and
  // high 0.6.
  const auto clip = [&low, &high](double p, double q) {
    // Parallel to this edge: the piece is wholly inside it or wholly outside.
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > high) return false;
      low = std::max(low, t);
    } else {
      if (t < low) return false;
      high = std::min(high, t);
    }
    return true;
  };
  return clip(-dx, from.x - box.left) && clip(dx, box.right - from.x) &&
         clip(-dy, from.y - box.top) && clip(dy, box.bottom - from.y) && low <= high;
}

}  // namespace

bool boxTouchesDot(const PageBox& box, const Dot& dot, double clearance) {
  // Each offset is 0 while the dot's centre lies between the two sides, so a centre inside the box
  // has distance 0.
  const double dx = std::max({box.left - dot.at.x, 0.0, dot.at.x - box.right});
  const double dy = std::max({box.top - dot.at.y, 0.0, dot.at.y - box.bottom});
  return std::hypot(dx, dy) < dot.radius + clearance;
}

// The result has one entry per request, in the same order. Each request's dot must be a valid
// index into dots. With a gap below labelClearance, the label's own dot would rule out all eight
// near places.
std::vector<std::optional<LabelPlace>> placeLabels(const std::vector<Dot>& dots,
                                                   const std::vector<LabelRequest>& requests,
                                                   const PageBox& area,
                                                   const std::vector<PageBox>& keepClear,
                                                   double gap) {
  constexpr double cellSize = 24;
  CellIndex dotCells(cellSize);
  for (std::size_t i = 0; i < dots.size(); ++i) dotCells.insert(boxAround(dots[i], 0), i);
  CellIndex labelCells(cellSize);
  std::vector<PageBox> placed;
  std::vector<LabelLeader> leaders;

  std::vector<std::optional<LabelPlace>> places;
  places.reserve(requests.size());
  for (const LabelRequest& request : requests) {
    const Dot& dot = dots[request.dot];
    const double width = request.inkRight - request.inkLeft;
    const double height = request.inkBottom - request.inkTop;
    const double d = dot.radius + gap;
    // Puts the box's nearest corner at distance d from the centre on the diagonals too: radius 3
    // and gap 2 give d = 5 and 3.54 along each axis.
    const double diagonal = d * std::numbers::sqrt2 / 2;
    const double x = dot.at.x;
    const double y = dot.at.y;
    // The ink's box at each place, as its left and top edges.
    const PagePoint corners[] = {
        {x + d, y - height / 2},                        // right
        {x + diagonal, y - diagonal - height},          // above right
        {x + diagonal, y + diagonal},                   // below right
        {x - d - width, y - height / 2},                // left
        {x - diagonal - width, y - diagonal - height},  // above left
        {x - diagonal - width, y + diagonal},           // below left
        {x - width / 2, y - d - height},                // above
        {x - width / 2, y + d},                         // below
    };
    const auto isFree = [&](const PageBox& box) {
      if (box.left < area.left || box.right > area.right || box.top < area.top ||
          box.bottom > area.bottom) {
        return false;
      }
      // The dots are indexed by their bare boxes, so the query has to be grown by the clearance to
      // reach a dot just across a cell border.
      const PageBox clear = grown(box, labelClearance);
      if (dotCells.any(
              clear, [&](std::size_t i) { return boxTouchesDot(box, dots[i], labelClearance); })) {
        return false;
      }
      if (labelCells.any(
              clear, [&](std::size_t i) { return box.overlaps(placed[i], labelClearance / 2); })) {
        return false;
      }
      if (std::any_of(leaders.begin(), leaders.end(), [&](const LabelLeader& leader) {
            return segmentMeetsBox(leader.from, leader.to, grown(box, labelClearance));
          })) {
        return false;
      }
      return std::none_of(keepClear.begin(), keepClear.end(), [&](const PageBox& other) {
        return box.overlaps(other, labelClearance / 2);
      });
    };
    std::optional<LabelPlace> chosen;
    for (const PagePoint& corner : corners) {
      const PageBox box{corner.x, corner.y, corner.x + width, corner.y + height};
      if (!isFree(box)) continue;
      chosen = LabelPlace{{corner.x - request.inkLeft, corner.y - request.inkTop}, box, {}};
      break;
    }
    // Runs only if no near place was free; the nearest distance with a free direction wins.
    for (const double further : {8.0, 16.0, 24.0, 32.0}) {
      constexpr int directions = 16;
      for (int k = 0; k < directions && !chosen; ++k) {
        const double angle = 2 * std::numbers::pi * k / directions;
        const double dx = std::cos(angle);
        // Negated because y grows downward on the page: k = 4 points up.
        const double dy = -std::sin(angle);
        const PagePoint end{x + (d + further) * dx, y + (d + further) * dy};
        // The leader's end meets a corner of the box, or the middle of a side when the direction
        // is straight along an axis. Off the axes the smallest component is cos 67.5° = 0.38, so
        // 0.3 separates the cases despite rounding.
        const double left = dx > 0.3 ? end.x : dx < -0.3 ? end.x - width : end.x - width / 2;
        const double top = dy > 0.3 ? end.y : dy < -0.3 ? end.y - height : end.y - height / 2;
        const PageBox box{left, top, left + width, top + height};
        const LabelLeader leader{{x + (dot.radius + 1) * dx, y + (dot.radius + 1) * dy}, end};
        const PageBox span{
            std::min(leader.from.x, leader.to.x), std::min(leader.from.y, leader.to.y),
            std::max(leader.from.x, leader.to.x), std::max(leader.from.y, leader.to.y)};
        if (!isFree(box)) continue;
        if (dotCells.any(grown(span, labelClearance), [&](std::size_t i) {
              // The label's own dot is left out: the leader starts 1 beyond its edge, exactly at
              // the limit, where rounding could reject it.
              return i != request.dot && segmentDistance(leader.from, leader.to, dots[i].at) <
                                             dots[i].radius + labelClearance;
            })) {
          continue;
        }
        if (labelCells.any(grown(span, labelClearance), [&](std::size_t i) {
              return segmentMeetsBox(leader.from, leader.to, placed[i]);
            })) {
          continue;
        }
        chosen = LabelPlace{{left - request.inkLeft, top - request.inkTop}, box, leader};
      }
      if (chosen) break;
    }
    if (chosen && chosen->leader) leaders.push_back(*chosen->leader);
    if (chosen) {
      // Must come before the push_back, as placed.size() is the index the box is about to get.
      labelCells.insert(grown(chosen->box, labelClearance), placed.size());
      placed.push_back(chosen->box);
    }
    // An empty entry is stored too, which keeps places in step with requests.
    places.push_back(chosen);
  }
  return places;
}

}  // namespace vesk
