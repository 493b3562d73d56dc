/*
 * Tests stars against a magnitude limit and puts them in order. sortStars compares whole stars,
 * while sortKeyOf packs one star's key into an unsigned number, for rows compared by key and then
 * by id. Both take magnitudes through magnitudeKey and place a missing one last.
 */
#include "search/star_order.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "catalogue/star_decoding.h"
#include "catalogue/star_values.h"

namespace vesk {

namespace {

// Judges a star by red, or by blue when red is missing: under a limit of 14.5, red 15.0 with blue
// 14.2 fails, while blue 14.2 alone passes. With both missing it fails.
bool listedByVesk(std::int32_t magWord, float maglim) {
  const Magnitudes unpacked = unpackMagnitudes(magWord);
  const float red = markMissing(unpacked.magRed);
  const float blue = markMissing(unpacked.magBlue);
  // Below 99 a magnitude is present, above it missing; 99.0 is neither.
  const bool full = red < 99.0f && blue < 99.0f;
  const bool onlyBlue = red > 99.0f && blue < 99.0f;
  const bool onlyRed = red < 99.0f && blue > 99.0f;
  const float shown = onlyBlue ? blue : red;
  return (full || onlyBlue || onlyRed) && shown < maglim;
}

// The sort value of a magnitude key, nothing when it is missing.
std::optional<int> magnitudeKey(const FoundStar& star, SortKey key) {
  switch (key) {
    case SortKey::red:
      return redTenths(star.record.magWord);
    case SortKey::blue:
      return blueTenths(star.record.magWord);
    default:
      return combinedEightieths(star.record.magWord);
  }
}

}  // namespace

bool brighterThan(const StarRecord& record, MagnitudeBand band, double limit) {
  switch (band) {
    case MagnitudeBand::red: {
      const std::optional<int> tenths = redTenths(record.magWord);
      // A missing magnitude passes no limit, and the limit itself is left out: 123 tenths is 12.3,
      // not below 12.3.
      return tenths && *tenths / 10.0 < limit;
    }
    case MagnitudeBand::blue: {
      const std::optional<int> tenths = blueTenths(record.magWord);
      return tenths && *tenths / 10.0 < limit;
    }
    case MagnitudeBand::combined: {
      const std::optional<int> eightieths = combinedEightieths(record.magWord);
      return eightieths && *eightieths / 80.0 < limit;
    }
    case MagnitudeBand::listing:
      return listedByVesk(record.magWord, static_cast<float>(limit));
  }
  return false;
}

void sortStars(std::vector<FoundStar>& stars, SortKey key) {
  const auto byId = [](const FoundStar& a, const FoundStar& b) { return starId(a) < starId(b); };
  switch (key) {
    case SortKey::catalogue:
      return;
    case SortKey::distance:
      std::sort(stars.begin(), stars.end(), [&](const FoundStar& a, const FoundStar& b) {
        if (a.distArcsec != b.distArcsec) return a.distArcsec < b.distArcsec;
        return byId(a, b);
      });
      return;
    case SortKey::ra:
      std::sort(stars.begin(), stars.end(), [&](const FoundStar& a, const FoundStar& b) {
        if (a.record.ra != b.record.ra) return a.record.ra < b.record.ra;
        return byId(a, b);
      });
      return;
    case SortKey::dec:
      std::sort(stars.begin(), stars.end(), [&](const FoundStar& a, const FoundStar& b) {
        // spd is counted from the south pole, so this runs south to north.
        if (a.record.spd != b.record.spd) return a.record.spd < b.record.spd;
        return byId(a, b);
      });
      return;
    case SortKey::red:
    case SortKey::blue:
    case SortKey::combined:
      std::sort(stars.begin(), stars.end(), [&](const FoundStar& a, const FoundStar& b) {
        const std::optional<int> ka = magnitudeKey(a, key);
        const std::optional<int> kb = magnitudeKey(b, key);
        if (ka.has_value() != kb.has_value()) return ka.has_value();
        // Past the line above, both keys are there or neither is, so testing ka alone guards both
        // reads.
        if (ka && *ka != *kb) return *ka < *kb;
        return byId(a, b);
      });
      return;
  }
}

std::uint64_t sortKeyOf(SortKey key, const StarRecord& record, double distArcsec) {
  // Signed words in the order of unsigned ones.
  const auto ordered = [](std::int32_t value) {
    // -1 becomes 2147483647 and 0 becomes 2147483648; the largest result, 4294967295, stays below
    // missing.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value) + 2147483648LL);
  };
  constexpr std::uint64_t missing = ~std::uint64_t{0};
  switch (key) {
    case SortKey::catalogue:
      // Equal keys leave the order to the id alone.
      return 0;
    case SortKey::distance: {
      std::uint64_t bits = 0;
      // The bits of doubles that are not negative, read as an unsigned number, rise with the
      // value, so distArcsec must be neither negative nor NaN.
      std::memcpy(&bits, &distArcsec, sizeof bits);
      return bits;
    }
    case SortKey::ra:
      return ordered(record.ra);
    case SortKey::dec:
      return ordered(record.spd);
    case SortKey::red:
    case SortKey::blue:
    case SortKey::combined:
      break;
  }
  // magnitudeKey looks at the record's magWord alone, so the other fields can be 0.
  const FoundStar star{record, 0, 0, 0, 0};
  const std::optional<int> value = magnitudeKey(star, key);
  return value ? ordered(*value) : missing;
}

}  // namespace vesk
