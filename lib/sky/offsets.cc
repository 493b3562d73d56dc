/*
 * Gives a star's offsets from a centre in arcseconds, after turning its record units into degrees.
 */
#include "sky/offsets.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace vesk {

StarOffsets offsetsFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record) {
  const double raDeg = record.ra / static_cast<double>(unitsPerDegree);
  const double decDeg = static_cast<double>(std::int64_t{record.spd} - equatorSpd) /
                        static_cast<double>(unitsPerDegree);
  double deltaDeg = raDeg - centreRaDeg;
  // Exactly 180 becomes -180. Across 0, 0.01 - 359.99 = -359.98 becomes 0.02.
  if (deltaDeg >= 180) deltaDeg -= 360;
  if (deltaDeg < -180) deltaDeg += 360;
  return StarOffsets{deltaDeg * std::cos(decDeg * (std::numbers::pi / 180)) * 3600,
                     (decDeg - centreDecDeg) * 3600};
}

}  // namespace vesk
