#include "catalogue/eatit.h"

#include "catalogue/star_scan.h"
#include "catalogue/zone_table.h"

namespace vesk {

void eatit(RunState& run, double raStart, double raEnd, std::int32_t zone, double decLow,
           double decHigh) {
  // vesk.cfg stays open for the whole call and closes when it returns.
  InStream configuration;
  const bool justLoaded = loadZoneTable(run, zone, configuration);
  scanStars(run, justLoaded, raStart, raEnd, decLow, decHigh);
}

}  // namespace vesk
