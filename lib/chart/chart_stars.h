#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "search/found_star.h"
#include "search/star_order.h"

// The stars a chart draws, chosen from those a query lists as they come,
// in memory bounded whatever the number listed.

namespace vesk {

// A star's magnitude in a band in eightieths (a tenth of red or blue is 8):
// red or blue from its tenths, combined from its eightieths, listing the red
// one, else the blue one; nothing when it has none.
std::optional<int> bandEightieths(const StarRecord& record, MagnitudeBand band);
// The same in magnitudes (eightieths / 80).
std::optional<double> bandMagnitude(const StarRecord& record, MagnitudeBand band);

// A chart draws about defaultChartStars stars unless --chart-limit says
// otherwise, and never more than mostChartStars.
inline constexpr std::size_t defaultChartStars = 2000;
inline constexpr std::size_t mostChartStars = 20000;

// What a chart draws of the stars it was given.
struct ChartSelection {
  // Brightest first (ties by id), those without the band's magnitude last
  // (by id).
  std::vector<FoundStar> stars;
  // The stars drawn are those strictly brighter than limit; nothing when
  // no limit was needed.
  std::optional<double> limit;
  std::int64_t given = 0;  // the stars given, drawn or not
};

// Takes the stars of a query one by one and keeps what the chart draws:
// - with a limit (--chart-limit), the stars brighter than it in the band
//   (brighterThan);
// - without one, every star when there are at most `most` of them (those
//   without the band's magnitude too), else those brighter than the
//   faintest limit in tenths of a magnitude that leaves at most `most`
//   (none without the magnitude; no limit when all with it are so few);
// and in either case at most mostChartStars: the limit is then made the
// faintest in tenths that leaves no more. Should a single tenth of a
// magnitude hold more, the brightest mostChartStars of it by id are drawn.
// Memory: mostChartStars stars, `most` stars without a magnitude and a
// count per magnitude.
class ChartStars {
 public:
  ChartStars(MagnitudeBand band, std::optional<double> limit, std::size_t most = defaultChartStars);

  void add(const FoundStar& star);

  // What the chart draws of every star added; once, at the end.
  ChartSelection select();

 private:
  struct Kept {
    int eightieths;
    FoundStar star;
  };
  static bool brighter(const Kept& a, const Kept& b);
  // The faintest limit in tenths that leaves at most count stars; nothing
  // when every star with a magnitude is within count.
  std::optional<int> tenthsKeeping(std::size_t count) const;

  MagnitudeBand band_;
  std::optional<double> limit_;
  std::size_t most_;
  std::int64_t given_ = 0;
  std::int64_t withMagnitude_ = 0;
  std::vector<Kept> heap_;  // the brightest kept, the faintest of them first
  std::vector<FoundStar> without_;
  std::map<int, std::int64_t> counts_;  // stars by magnitude in eightieths
};

}  // namespace vesk
