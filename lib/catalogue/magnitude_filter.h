#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "catalogue/catalogue_format.h"

namespace vesk {

// The line of the sexagesimal listing that a star gets, if any.
enum class LineVariant : std::uint8_t {
  none,      // not listed: a magnitude of exactly 99.0, both absent, or not below the limit
  full,      // both magnitudes present; listed when magRed < maglim
  onlyBlue,  // XB: magRed absent, magBlue present; listed when magBlue < maglim
  onlyRed,   // XR: magRed present, magBlue absent; listed when magRed < maglim
};

// The listing test of the sexagesimal listing, on two magnitudes after
// markMissing: a magnitude is present below 99 and absent above it (exactly
// 99.0 is neither); both present give the full line, one present and the
// other absent the XB or XR line, and the line is written only when the
// magnitude it shows is below maglim, compared strictly in single precision.
// Gives none otherwise (also for a maglim that is not a number).
LineVariant sexagesimalVariant(float magRed, float magBlue, float maglim);

// Whether the sexagesimal listing lists a star, from its magnitude word alone:
// the same answer as unpackMagnitudes, markMissing on both magnitudes and
// sexagesimalVariant, worked out once for one maglim over the two digit
// groups of the word (its units to hundreds and its thousands to
// hundred-thousands), so that a star is judged with two table lookups.
class MagnitudeFilter {
 public:
  explicit MagnitudeFilter(float maglim);

  // The same judgement as bounds on the two groups, for a scan that judges
  // several words at once: with r the red group and b the blue group, a word
  // is listed when 1 <= r < redBelow and b is not 990, or when r is absent
  // (0 or 991 to 999) and 1 <= b < blueBelow. Both bounds are at most 990.
  struct Bounds {
    std::int32_t redBelow;
    std::int32_t blueBelow;
  };
  // The bounds, or nothing when the table has another shape (the magnitudes
  // rise with their groups, so it never has; the constructor checks).
  const std::optional<Bounds>& bounds() const { return bounds_; }

  bool lists(std::int32_t magWord) const {
    return (red_[static_cast<std::size_t>(redGroupOf(magWord))] &
            blue_[static_cast<std::size_t>(blueGroupOf(magWord))]) != 0;
  }

 private:
  // Per digit group, the lines it can take part in, as bits: byRed, a line
  // whose shown magnitude is magRed (a red group present and below the
  // limit, a blue group present or absent), and byBlue, the XB line (a red
  // group absent, a blue group present and below the limit). A word is
  // listed when its two groups share a bit.
  static constexpr std::uint8_t byRed = 1;
  static constexpr std::uint8_t byBlue = 2;
  std::array<std::uint8_t, magnitudeGroups> red_{};
  std::array<std::uint8_t, magnitudeGroups> blue_{};
  std::optional<Bounds> bounds_;
};

}  // namespace vesk
