#pragma once

#include <vector>

#include "cli/choices.h"
#include "find/search/found_star.h"

// Which of the stars found are listed, and in which order.

namespace vesk {

// The magnitude a limit is tested on.
enum class MagnitudeBand {
  red,
  blue,
  combined,  // red + 0.375 (blue - red), or the one magnitude present
  listing,   // vesk's own test: red, or blue when red is missing
};

// Whether the star is strictly brighter than limit in band; a star without
// that magnitude is not. The magnitudes are taken exactly as their tenths
// (red, blue) and eightieths (combined), so a star of 12.3 is not
// brighter than a limit of 12.3. The listing band is vesk's sexagesimal
// listing's test, made as vesk makes it in single precision with the limit
// rounded to single: red when both magnitudes are present or only red is,
// blue when only blue is, and never when neither is (or when a group of 990
// makes a magnitude neither present nor missing).
bool brighterThan(const StarRecord& record, MagnitudeBand band, double limit);

// The bands by their --band words.
inline constexpr Choice<MagnitudeBand> bandWords[] = {{"red", MagnitudeBand::red},
                                                      {"blue", MagnitudeBand::blue},
                                                      {"combined", MagnitudeBand::combined},
                                                      {"listing", MagnitudeBand::listing}};

enum class SortKey {
  catalogue,  // as found: zone band by zone band, segment by segment, file order
  distance,
  ra,
  dec,
  red,
  blue,
  combined,
};

// Sorts stars by key, ascending, a missing magnitude after every present
// one, ties in the order of their id. The catalogue order leaves them as
// they are.
void sortStars(std::vector<FoundStar>& stars, SortKey key);

// The sort keys by their --sort words.
inline constexpr Choice<SortKey> sortWords[] = {
    {"distance", SortKey::distance}, {"ra", SortKey::ra},     {"dec", SortKey::dec},
    {"red", SortKey::red},           {"blue", SortKey::blue}, {"combined", SortKey::combined}};

}  // namespace vesk
