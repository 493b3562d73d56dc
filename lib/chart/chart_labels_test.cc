#include "chart/chart_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace vesk {
namespace {

const PageBox area{0, 0, 400, 300};

// A label 20 units wide, its ink 7 above the baseline and 1 below.
LabelRequest labelOf(std::size_t dot) {
  return {dot, 0, 20, -7, 1};
}

double segmentDistance(PagePoint from, PagePoint to, PagePoint point) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double t = std::clamp(
      ((point.x - from.x) * dx + (point.y - from.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(point.x - from.x - t * dx, point.y - from.y - t * dy);
}

// Every label placed lies in the area, touches no dot and no other label,
// and its leader passes no other dot.
void expectClear(const std::vector<Dot>& dots, const std::vector<LabelRequest>& requests,
                 const std::vector<std::optional<LabelPlace>>& places) {
  ASSERT_EQ(requests.size(), places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!places[i]) continue;
    SCOPED_TRACE(i);
    const PageBox& box = places[i]->box;
    EXPECT_GE(box.left, area.left);
    EXPECT_LE(box.right, area.right);
    EXPECT_GE(box.top, area.top);
    EXPECT_LE(box.bottom, area.bottom);
    EXPECT_NEAR(20, box.right - box.left, 1e-9);
    EXPECT_NEAR(places[i]->baseline.y - 7, box.top, 1e-9);
    for (std::size_t d = 0; d < dots.size(); ++d) {
      EXPECT_FALSE(boxTouchesDot(box, dots[d], labelClearance)) << "dot " << d;
      if (places[i]->leader && d != requests[i].dot) {
        EXPECT_GE(segmentDistance(places[i]->leader->from, places[i]->leader->to, dots[d].at),
                  dots[d].radius + labelClearance)
            << "leader past dot " << d;
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (places[j]) {
        EXPECT_FALSE(box.overlaps(places[j]->box)) << "label " << j;
      }
    }
  }
}

TEST(ChartLabels, EachFindsTheFirstFreePlace) {
  struct Case {
    const char* what;
    std::vector<Dot> dots;  // the first one labelled
    std::vector<PageBox> keepClear;
    bool placed;
    double wantLeft;  // the box's left edge
    double wantTop;
  };
  const Case cases[] = {
      {"alone: to the right, level with the dot", {{{100, 100}, 3}}, {}, true, 105, 96},
      {"a neighbour on the right: above right",
       {{{100, 100}, 3}, {{115, 100}, 2}},
       {},
       true,
       100 + 5 * std::sqrt(0.5),
       100 - 5 * std::sqrt(0.5) - 8},
      {"at the area's right edge: to the left", {{{390, 100}, 3}}, {}, true, 365, 96},
      {"beside a box kept clear: to the left",
       {{{100, 100}, 3}},
       {{104, 80, 140, 120}},
       true,
       75,
       96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LabelRequest> requests = {labelOf(0)};
    const std::vector<std::optional<LabelPlace>> places =
        placeLabels(c.dots, requests, area, c.keepClear);
    ASSERT_EQ(c.placed, places[0].has_value());
    EXPECT_NEAR(c.wantLeft, places[0]->box.left, 1e-9);
    EXPECT_NEAR(c.wantTop, places[0]->box.top, 1e-9);
    EXPECT_FALSE(places[0]->leader.has_value());
    expectClear(c.dots, requests, places);
  }
}

// Two stars 6 units apart, both labelled: the labels part, neither over the
// other's dot.
TEST(ChartLabels, ADoubleStar) {
  const std::vector<Dot> dots = {{{200, 150}, 4}, {{206, 150}, 3}};
  const std::vector<LabelRequest> requests = {labelOf(0), labelOf(1)};
  const std::vector<std::optional<LabelPlace>> places = placeLabels(dots, requests, area, {});
  ASSERT_TRUE(places[0].has_value());
  ASSERT_TRUE(places[1].has_value());
  expectClear(dots, requests, places);
}

// A dot hemmed in by a close ring of others: its label stands off, with a
// leader through a gap of the ring; with no gap, no label.
TEST(ChartLabels, OffWithALeaderOrNotAtAll) {
  for (const bool gap : {true, false}) {
    SCOPED_TRACE(gap);
    std::vector<Dot> dots = {{{200, 150}, 3}};
    for (int k = 0; k < 24; ++k) {
      if (gap && (k == 0 || k == 1 || k == 23)) continue;  // a gap to the right
      const double angle = 2 * std::numbers::pi * k / 24;
      dots.push_back({{200 + 9 * std::cos(angle), 150 - 9 * std::sin(angle)}, 1.5});
    }
    if (!gap) {
      // Beyond the ring, dots everywhere the label could stand off.
      for (double x = 150; x <= 250; x += 7) {
        for (double y = 110; y <= 190; y += 7) {
          if (std::hypot(x - 200, y - 150) > 14) dots.push_back({{x, y}, 1.5});
        }
      }
    }
    const std::vector<LabelRequest> requests = {labelOf(0)};
    const std::vector<std::optional<LabelPlace>> places = placeLabels(dots, requests, area, {});
    ASSERT_EQ(gap, places[0].has_value());
    if (!gap) continue;
    ASSERT_TRUE(places[0]->leader.has_value());
    EXPECT_GT(places[0]->box.left, 210);
    expectClear(dots, requests, places);
  }
}

// A crowd of dots of every size, most of them labelled: whatever is placed
// is clear of every dot and of every other label.
TEST(ChartLabels, ACrowd) {
  std::vector<Dot> dots;
  std::uint64_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 400; ++i) {
    dots.push_back({{next() * 400, next() * 300}, 1 + 6 * next() * next()});
  }
  std::vector<LabelRequest> requests;
  for (std::size_t i = 0; i < 300; ++i) requests.push_back(labelOf(i));
  const std::vector<std::optional<LabelPlace>> places = placeLabels(dots, requests, area, {});
  const auto placedCount = std::count_if(places.begin(), places.end(),
                                         [](const auto& place) { return place.has_value(); });
  EXPECT_GT(placedCount, 20);
  EXPECT_LT(placedCount, 300);
  expectClear(dots, requests, places);
}

}  // namespace
}  // namespace vesk
