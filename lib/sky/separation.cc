#include "sky/separation.h"

#include <erfa.h>
#include <erfam.h>

#include <cstdint>

namespace vesk {

Separation separationFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record) {
  // A unit is 0.01 arcsecond.
  const double unitToRad = ERFA_DAS2R / 100;
  const double starRa = record.ra * unitToRad;
  const double starDec =
      static_cast<double>(static_cast<std::int64_t>(record.spd) - equatorSpd) * unitToRad;
  const double centreRa = centreRaDeg * ERFA_DD2R;
  const double centreDec = centreDecDeg * ERFA_DD2R;
  const double dist = eraSeps(centreRa, centreDec, starRa, starDec);
  double paDeg = eraAnp(eraPas(centreRa, centreDec, starRa, starDec)) * ERFA_DR2D;
  // A bearing a hair west of north comes back from eraAnp as 2 pi.
  if (paDeg >= 360.0) paDeg = 0.0;
  return Separation{dist * ERFA_DR2AS, paDeg};
}

}  // namespace vesk
