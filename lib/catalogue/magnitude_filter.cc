/*
 * Decides whether a star gets a line in the sexagesimal listing, and which one. sexagesimalVariant
 * judges two magnitudes directly; the MagnitudeFilter constructor applies the same rules to each
 * digit group on its own and stores the outcome as bits, so that a lookup needs no floating-point
 * work. It then restates the tables as two bounds, kept only if they reproduce the tables exactly.
 */
#include "catalogue/magnitude_filter.h"

#include "catalogue/star_decoding.h"

namespace vesk {

namespace {

// A magnitude after markMissing: present below 99, absent above it; exactly
// 99.0 is neither.
bool present(float magnitude) {
  return magnitude < 99.0f;
}
bool absent(float magnitude) {
  return magnitude > 99.0f;
}

}  // namespace

LineVariant sexagesimalVariant(float magRed, float magBlue, float maglim) {
  if (present(magRed) && present(magBlue)) {
    return magRed < maglim ? LineVariant::full : LineVariant::none;
  }
  if (absent(magRed) && present(magBlue)) {
    return magBlue < maglim ? LineVariant::onlyBlue : LineVariant::none;
  }
  if (present(magRed) && absent(magBlue)) {
    return magRed < maglim ? LineVariant::onlyRed : LineVariant::none;
  }
  return LineVariant::none;
}

MagnitudeFilter::MagnitudeFilter(float maglim) {
  for (std::int32_t group = 0; group < magnitudeGroups; ++group) {
    const float magRed = markMissing(unpackMagnitudes(group).magRed);
    const float magBlue = markMissing(unpackMagnitudes(magWordOf(group, 0)).magBlue);
    const auto index = static_cast<std::size_t>(group);
    red_[index] = static_cast<std::uint8_t>((present(magRed) && magRed < maglim ? byRed : 0) |
                                            (absent(magRed) ? byBlue : 0));
    // A line that shows magRed needs magBlue only to be present or absent, so byRed is missing
    // here just for exactly 99.0.
    blue_[index] = static_cast<std::uint8_t>((present(magBlue) || absent(magBlue) ? byRed : 0) |
                                             (present(magBlue) && magBlue < maglim ? byBlue : 0));
  }
  // The first group from which a present magnitude is not below the limit.
  const auto firstNotBelow = [](const std::array<std::uint8_t, magnitudeGroups>& table,
                                std::uint8_t bit) {
    // Group 0 counts as missing, so the search starts at 1. If group 1 already fails the limit,
    // the bound is 1 and its range is empty.
    std::int32_t group = 1;
    while (group < neitherGroup && (table[static_cast<std::size_t>(group)] & bit) != 0) ++group;
    return group;
  };
  const Bounds bounds{firstNotBelow(red_, byRed), firstNotBelow(blue_, byBlue)};
  const auto flags = [](bool byRedLine, bool byBlueLine) {
    return static_cast<std::uint8_t>((byRedLine ? byRed : 0) | (byBlueLine ? byBlue : 0));
  };
  // Rebuilds both tables from the bounds; a single differing group leaves bounds_ empty.
  bool exact = true;
  for (std::int32_t group = 0; group < magnitudeGroups; ++group) {
    const auto index = static_cast<std::size_t>(group);
    const bool absentGroup = group == 0 || group > neitherGroup;
    exact = exact && red_[index] == flags(group >= 1 && group < bounds.redBelow, absentGroup) &&
            blue_[index] == flags(group != neitherGroup, group >= 1 && group < bounds.blueBelow);
  }
  if (exact) bounds_ = bounds;
}

}  // namespace vesk
