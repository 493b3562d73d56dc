#include "chart/chart_stars.h"

#include <algorithm>

#include "catalogue/star_values.h"

namespace vesk {

std::optional<int> bandEightieths(const StarRecord& record, MagnitudeBand band) {
  std::optional<int> tenths;
  switch (band) {
    case MagnitudeBand::combined:
      return combinedEightieths(record.magWord);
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
  return *tenths * 8;
}

std::optional<double> bandMagnitude(const StarRecord& record, MagnitudeBand band) {
  const std::optional<int> eightieths = bandEightieths(record, band);
  if (!eightieths) return std::nullopt;
  return *eightieths / 80.0;
}

ChartStars::ChartStars(MagnitudeBand band, std::optional<double> limit, std::size_t most)
    : band_(band), limit_(limit), most_(std::min(most, mostChartStars)) {}

bool ChartStars::brighter(const Kept& a, const Kept& b) {
  if (a.eightieths != b.eightieths) return a.eightieths < b.eightieths;
  return starId(a.star) < starId(b.star);
}

void ChartStars::add(const FoundStar& star) {
  ++given_;
  if (limit_ && !brighterThan(star.record, band_, *limit_)) return;
  const std::optional<int> eightieths = bandEightieths(star.record, band_);
  if (!eightieths) {
    // Drawn only when every star is: when there are at most most_.
    if (without_.size() <= most_) without_.push_back(star);
    return;
  }
  ++withMagnitude_;
  ++counts_[*eightieths];
  const Kept kept{*eightieths, star};
  if (heap_.size() == mostChartStars) {
    if (!brighter(kept, heap_.front())) return;
    std::pop_heap(heap_.begin(), heap_.end(), brighter);
    heap_.back() = kept;
  } else {
    heap_.push_back(kept);
  }
  std::push_heap(heap_.begin(), heap_.end(), brighter);
}

std::optional<int> ChartStars::tenthsKeeping(std::size_t count) const {
  if (static_cast<std::size_t>(withMagnitude_) <= count) return std::nullopt;
  // The first magnitude whose stars would make more than count: the limit
  // is the last tenth at or below it, which leaves out every star of it.
  std::int64_t sum = 0;
  for (const auto& [eightieths, stars] : counts_) {
    sum += stars;
    if (sum > static_cast<std::int64_t>(count)) {
      return eightieths >= 0 ? eightieths / 8 : -((-eightieths + 7) / 8);
    }
  }
  return std::nullopt;
}

ChartSelection ChartStars::select() {
  ChartSelection selection;
  selection.given = given_;
  std::sort_heap(heap_.begin(), heap_.end(), brighter);
  std::optional<int> tenths;
  if (limit_) {
    tenths = tenthsKeeping(mostChartStars);
  } else if (static_cast<std::size_t>(given_) > most_) {
    tenths = tenthsKeeping(most_);
  }
  std::size_t drawn = heap_.size();
  if (tenths) {
    drawn = static_cast<std::size_t>(
        std::partition_point(heap_.begin(), heap_.end(),
                             [&](const Kept& kept) { return kept.eightieths < *tenths * 8; }) -
        heap_.begin());
    if (drawn == 0) {
      // One tenth of a magnitude holds more than the chart may draw: the
      // brightest of it (by id), under the limit of the tenth above.
      ++*tenths;
      drawn = std::min(heap_.size(), most_);
    }
    selection.limit = *tenths / 10.0;
  } else if (limit_) {
    selection.limit = limit_;
  }
  if (selection.limit && limit_) selection.limit = std::min(*selection.limit, *limit_);
  // Stars without the band's magnitude only when every star is drawn.
  const bool withoutToo = !limit_ && static_cast<std::size_t>(given_) <= most_;
  selection.stars.reserve(drawn + (withoutToo ? without_.size() : 0));
  for (std::size_t i = 0; i < drawn; ++i) selection.stars.push_back(heap_[i].star);
  if (withoutToo) {
    std::sort(without_.begin(), without_.end(),
              [](const FoundStar& a, const FoundStar& b) { return starId(a) < starId(b); });
    selection.stars.insert(selection.stars.end(), without_.begin(), without_.end());
  }
  heap_.clear();
  without_.clear();
  return selection;
}

}  // namespace vesk
