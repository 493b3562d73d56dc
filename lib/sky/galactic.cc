/*
 * Turns a catalogue record's integer position into galactic degrees through ERFA.
 */
#include "sky/galactic.h"

#include <erfa.h>
#include <erfam.h>

#include <cstdint>

namespace vesk {

Galactic galacticOf(const StarRecord& record) {
  // A unit is 0.01 arcsecond.
  const double unitToRad = ERFA_DAS2R / 100;
  double lon = 0;
  double lat = 0;
  eraIcrs2g(record.ra * unitToRad,
            static_cast<double>(std::int64_t{record.spd} - equatorSpd) * unitToRad, &lon, &lat);
  const double lonDeg = lon * ERFA_DR2D;
  // A longitude that rounds up to 360 becomes 0, keeping the range half open.
  return Galactic{lonDeg >= 360.0 ? 0.0 : lonDeg, lat * ERFA_DR2D};
}

}  // namespace vesk
