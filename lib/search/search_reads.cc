/*
 * Turns the pieces of a query into reads of star files, in two steps that share zones_, pieces_
 * and groups_. plan gathers the pieces by zone and the zones by disk, asking the catalogue for
 * disks and paths; open then takes one group, loads its tables and cuts its pieces into parts that
 * refer back to them by index. readFailure words a failed read from the table that open loaded.
 */
#include "search/search_reads.h"

#include <algorithm>

#include "catalogue/star_scan.h"

namespace vesk {

SearchReads::~SearchReads() = default;

// Runs once per object, before open: it appends to the three lists and empties none.
SearchStatus SearchReads::plan(std::vector<ScanPiece> pieces, bool cone) {
  std::vector<std::int32_t> disks;
  for (const ScanPiece& piece : pieces) {
    auto zone = std::find_if(zones_.begin(), zones_.end(),
                             [&](const ZoneRead& z) { return z.zoneIndex == piece.zoneIndex; });
    if (zone == zones_.end()) {
      std::int32_t disk = 0;
      const SearchStatus looked = catalogue_.diskOf(zoneNumberOf(piece.zoneIndex), disk);
      if (!looked.ok()) return looked;
      // A negative disk counts as none, like 0.
      disk = std::max(disk, 0);
      std::size_t order = 0;
      // Disks are ranked from 1 as the pieces first need them, leaving 0 for no disk: zones on
      // disks 3, 0, 1, 3 get orders 1, 0, 2, 1.
      if (disk > 0) {
        const auto found = std::find(disks.begin(), disks.end(), disk);
        order = static_cast<std::size_t>(found - disks.begin()) + 1;
        if (found == disks.end()) disks.push_back(disk);
      }
      ZoneRead read{piece.zoneIndex, disk, order, {}, {}, {}};
      read.starPath = catalogue_.starPath(zoneNumberOf(piece.zoneIndex));
      zones_.push_back(std::move(read));
      // push_back may have moved the zones, which voids the old iterator.
      zone = zones_.end() - 1;
    }
    auto read = std::make_unique<PieceRead>();
    read->piece = piece;
    read->zone = static_cast<std::size_t>(zone - zones_.begin());
    read->box = boxLimits(piece.raStart, piece.raEnd, piece.decLow, piece.decHigh);
    // A cone's segments of a zone come in the file's order and may meet in
    // one record unit, whose stars the later one need not read again.
    if (cone && !pieces_.empty() && pieces_.back()->zone == read->zone &&
        read->box.raLow <= pieces_.back()->box.raHigh) {
      // Box limits are inclusive, hence the + 1: after a box that ends at 5000, one from 4990
      // starts at 5001.
      read->box.raLow = pieces_.back()->box.raHigh + 1;
    }
    pieces_.push_back(std::move(read));
  }

  std::vector<std::size_t> order(zones_.size());
  for (std::size_t z = 0; z < order.size(); ++z) order[z] = z;
  // The sort must be stable to keep zones of equal order as the pieces met them: orders 1, 0, 2, 1
  // read zones 1, 0, 3, 2, and inPieceOrder_ turns false.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return zones_[a].diskOrder < zones_[b].diskOrder;
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    const ZoneRead& zone = zones_[order[k]];
    if (order[k] != k) inPieceOrder_ = false;
    if (groups_.empty() || zones_[groups_.back().zones.front()].diskOrder != zone.diskOrder) {
      groups_.push_back({zone.disk, zoneNumberOf(zone.zoneIndex), {}});
    }
    groups_.back().zones.push_back(order[k]);
  }
  return {};
}

SearchStatus SearchReads::open(const ZoneGroup& group, std::vector<PartRead>& parts) {
  for (const std::size_t z : group.zones) {
    ZoneRead& zone = zones_[z];
    const std::int32_t zoneNumber = zoneNumberOf(zone.zoneIndex);
    const SearchStatus loaded = catalogue_.loadTable(zoneNumber, zone.table);
    if (!loaded.ok()) return loaded;
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
      PieceRead& piece = *pieces_[p];
      if (piece.zone != z) continue;
      const ScanPiece& at = piece.piece;
      const auto failed = [&](ScanStatus status) {
        return catalogue_.scanFailure(zoneNumber, zone.table, at.raStart, at.raEnd, status);
      };
      // The zone's first piece opens the file; later ones share it.
      if (zone.file.status() != ScanStatus::ok) {
        zone.file = StarFile(zone.starPath);
        if (zone.file.status() != ScanStatus::ok) return failed(ScanStatus::cannotOpen);
      }
      const BinSelection selection = selectBins(zone.table, at.raStart, at.raEnd);
      if (selection.totalRecords < 0) return failed(ScanStatus::cannotRead);
      RecordSpan span = binSpan(zone.table, selection.binFirst, selection.binLast);
      // For a span at position 500 whose first number is 501 this is 1, and read then numbers the
      // record at position 500 as 501.
      piece.numbering = span.firstNumber - span.position;
      if (span.position + span.count > zone.file.records()) {
        // A file shorter than its table fails the scan only where the scan
        // needs the missing records, which the scan of the piece itself
        // tells; what it does not need lies past the piece.
        StarBuffer buffer;
        const ScanStatus scanned =
            scanStars(zone.starPath, zone.table, at.raStart, at.raEnd, at.decLow, at.decHigh,
                      buffer, [](const StarRecord&, std::int32_t, std::int64_t) {});
        if (scanned != ScanStatus::ok) return failed(scanned);
        // With 1000 records in the file, a span of 200 from 900 keeps 100; one from 1200 keeps 0,
        // not -200.
        span.count = std::max<std::int64_t>(zone.file.records() - span.position, 0);
      }
      RecordSpan inside{};
      if (raPart(zone.file, span, piece.box.raLow, piece.box.raHigh, inside) != ScanStatus::ok) {
        return failed(ScanStatus::cannotRead);
      }
      const std::int64_t end = inside.position + inside.count;
      // 20000 records give parts of 8192, 8192 and 3616; an empty range gives none.
      for (std::int64_t first = inside.position; first < end; first += partRecords) {
        parts.push_back({p, first, std::min(partRecords, end - first)});
      }
    }
  }
  return {};
}

SearchStatus SearchReads::readFailure(const PartRead& part) const {
  const PieceRead& piece = *pieces_[part.piece];
  const ZoneRead& zone = zones_[piece.zone];
  return catalogue_.scanFailure(zoneNumberOf(zone.zoneIndex), zone.table, piece.piece.raStart,
                                piece.piece.raEnd, ScanStatus::cannotRead);
}

}  // namespace vesk
