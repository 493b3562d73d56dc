#pragma once

#include <cstdint>
#include <vector>

#include "search/found_star.h"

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

// A star's place in the order of key as one number: stars ordered by
// (sortKeyOf, id) are in sortStars' order. distArcsec is the star's
// distance (only the distance key reads it: its bits, which order as the
// distances do, for 0 and above); a missing magnitude is the largest key;
// the catalogue order is 0 for every star.
std::uint64_t sortKeyOf(SortKey key, const StarRecord& record, double distArcsec);

}  // namespace vesk
