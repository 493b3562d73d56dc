/*
 * Reads the pieces in an order that keeps disk changes few, yet returns the stars in the order of
 * the pieces. gatherStars lists the distinct zones with their disks, sorts them by each disk's
 * first appearance, scans zone by zone into one list per piece, and joins the lists at the end.
 */
#include "find/search/star_search.h"

#include <algorithm>

#include "catalogue/star_buffer.h"
#include "catalogue/star_scan.h"

namespace vesk {

std::vector<FoundStar> gatherStars(const FindCatalogue& catalogue,
                                   const std::vector<ScanPiece>& pieces, const StarTest& keep) {
  // The zones in the order the pieces first touch them, with their disks.
  struct ZoneRead {
    std::int32_t zoneIndex;
    std::int32_t disk;
    std::size_t diskOrder;
  };
  std::vector<ZoneRead> zones;
  std::vector<std::int32_t> disks;
  for (const ScanPiece& piece : pieces) {
    const bool known = std::any_of(zones.begin(), zones.end(), [&](const ZoneRead& zone) {
      return zone.zoneIndex == piece.zoneIndex;
    });
    if (known) continue;
    std::int32_t disk = catalogue.diskOf(zoneNumberOf(piece.zoneIndex));
    if (disk < 0) disk = 0;
    // Order 0 puts zones without a disk first; disks count from 1. Zones A, B, C, D on disks 3,
    // none, 5, 3 get orders 1, 0, 2, 1 and are read as B, A, D, C.
    std::size_t order = 0;
    if (disk > 0) {
      const auto found = std::find(disks.begin(), disks.end(), disk);
      // For a new disk found is the end, which gives the next unused number.
      order = static_cast<std::size_t>(found - disks.begin()) + 1;
      if (found == disks.end()) disks.push_back(disk);
    }
    zones.push_back({piece.zoneIndex, disk, order});
  }
  // The sort must be stable, so that zones on one disk keep the order of the pieces.
  std::stable_sort(zones.begin(), zones.end(),
                   [](const ZoneRead& a, const ZoneRead& b) { return a.diskOrder < b.diskOrder; });

  std::vector<std::vector<FoundStar>> found(pieces.size());
  DiskRequests requests;
  StarBuffer buffer;
  for (const ZoneRead& zone : zones) {
    requests.request(zone.disk);
    const std::int32_t zoneNumber = zoneNumberOf(zone.zoneIndex);
    const AcceleratorTable table = catalogue.loadTable(zoneNumber);
    const std::string starPath = catalogue.starPath(zoneNumber);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const ScanPiece& piece = pieces[p];
      if (piece.zoneIndex != zone.zoneIndex) continue;
      std::vector<FoundStar>& stars = found[p];
      const auto visit = [&](const StarRecord& record, std::int32_t, std::int64_t recordNumber) {
        FoundStar star{record, zone.zoneIndex, recordNumber, 0, 0};
        if (keep(star)) stars.push_back(star);
      };
      const ScanStatus status = scanStars(starPath, table, piece.raStart, piece.raEnd, piece.decLow,
                                          piece.decHigh, buffer, visit);
      if (status != ScanStatus::ok) {
        catalogue.scanFailed(zoneNumber, table, piece.raStart, piece.raEnd, status);
      }
    }
  }

  std::vector<FoundStar> all;
  for (std::vector<FoundStar>& stars : found) all.insert(all.end(), stars.begin(), stars.end());
  return all;
}

}  // namespace vesk
