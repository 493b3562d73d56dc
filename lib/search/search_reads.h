#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "catalogue/ra_search.h"
#include "catalogue/record_buffer.h"
#include "catalogue/record_select.h"
#include "catalogue/star_buffer.h"
#include "catalogue/star_file.h"
#include "search/catalogue.h"
#include "search/search_plan.h"
#include "search/search_status.h"

// How a search reads its pieces of the catalogue: the zones in the order
// their disks allow, each piece cut into parts of a few thousand records
// that threads read at once.

namespace vesk {

// Records of a part: the most one read takes, and the most stars of a batch
// that a part makes.
inline constexpr std::int64_t partRecords = 8192;

// A thread's room for reading one part: the part's records, where the
// system copies them fastest, and those of them inside the piece's box.
class PartBuffer {
 public:
  PartBuffer() : records_(partRecords), held_(new HeldRecord[partRecords]) {}
  const RecordBuffer& records() const { return records_; }
  HeldRecord* held() { return held_.get(); }

 private:
  RecordBuffer records_;
  std::unique_ptr<HeldRecord[]> held_;
};

// A part: count records of a piece's star file from first on (the records
// ahead of the first, from 0).
struct PartRead {
  std::size_t piece;
  std::int64_t first;
  std::int64_t count;
};

// The zones of a disk, read together after the disk is asked for.
struct ZoneGroup {
  std::int32_t disk;               // 0: no disk to ask for
  std::int32_t firstZone;          // the zone number of its first zone, for the request
  std::vector<std::size_t> zones;  // indices into the search's zones, in read order
};

class SearchReads {
 public:
  explicit SearchReads(const Catalogue& catalogue) : catalogue_(catalogue) {}
  ~SearchReads();
  SearchReads(const SearchReads&) = delete;
  SearchReads& operator=(const SearchReads&) = delete;

  // Takes the pieces of a query (cone: planCone's, whose segments that meet
  // in a record unit are made to meet in none, so that no star is read
  // twice) and looks up every zone's disk in vesk.cfg in the order the
  // pieces first touch them. Gives the first failure of vesk.cfg.
  SearchStatus plan(std::vector<ScanPiece> pieces, bool cone);

  // The zones in groups: those that need no disk first, then each disk's,
  // the disks in the order the pieces first need them; within a group the
  // zones in the order of the pieces.
  const std::vector<ZoneGroup>& groups() const { return groups_; }
  // Whether the groups read the zones in the order of the pieces.
  bool readsInPieceOrder() const { return inPieceOrder_; }
  std::size_t zoneCount() const { return zones_.size(); }

  // Loads the tables of a group's zones, opens their star files and appends
  // the parts of its pieces to parts, in the order of reading: zone by zone,
  // piece by piece, part by part. A piece's parts hold only the records of
  // its bins inside its right ascensions, found by a search of the star file
  // (which is sorted by right ascension) that reads a few records. Gives the
  // first failure in that order (a table, a star file that does not open, a
  // table whose counts add up to less than nothing, a star file shorter than
  // its table where the scan of a piece needs it, or a read of the search):
  // the parts before it are there to be read.
  SearchStatus open(const ZoneGroup& group, std::vector<PartRead>& parts);

  // Reads a part and hands each record inside its piece's box to
  // visit(record, zoneIndex, recordNumber), in file order: the record in
  // host order, its number in the star file (from 1, as the scan numbers
  // it). Gives the failure of a read in the words of the piece's scan.
  template <typename Visit>
  SearchStatus read(const PartRead& part, PartBuffer& buffer, Visit&& visit);

  // The zone index of a part.
  std::int32_t zoneOf(const PartRead& part) const { return pieces_[part.piece]->piece.zoneIndex; }
  // Bytes of the parts' records read so far (not counting the few records
  // that the searches for their ends read).
  std::int64_t bytesRead() const { return bytesRead_.load(); }

 private:
  struct ZoneRead {
    std::int32_t zoneIndex;
    std::int32_t disk;
    std::size_t diskOrder;
    AcceleratorTable table{};
    std::string starPath;
    StarFile file{};
  };
  struct PieceRead {
    ScanPiece piece;
    std::size_t zone;  // in zones_
    Box box;
    // The record number of the record at position p is p + numbering.
    std::int64_t numbering = 1;
  };

  SearchStatus readFailure(const PartRead& part) const;

  const Catalogue& catalogue_;
  std::vector<ZoneRead> zones_;
  std::vector<std::unique_ptr<PieceRead>> pieces_;
  std::vector<ZoneGroup> groups_;
  bool inPieceOrder_ = true;
  std::atomic<std::int64_t> bytesRead_{0};
};

template <typename Visit>
SearchStatus SearchReads::read(const PartRead& part, PartBuffer& buffer, Visit&& visit) {
  const PieceRead& piece = *pieces_[part.piece];
  const StarRecord* records =
      zones_[piece.zone].file.read(part.first, part.count, buffer.records());
  if (records == nullptr) return readFailure(part);
  bytesRead_.fetch_add(part.count * static_cast<std::int64_t>(recordBytes),
                       std::memory_order_relaxed);
  const RecordSelector selector(piece.box);
  std::int64_t heldCount = 0;
  (void)selector.select(records, part.count, 1, buffer.held(), heldCount);
  const HeldRecord* held = buffer.held();
  const std::int64_t numbering = part.first - 1 + piece.numbering;
  for (std::int64_t k = 0; k < heldCount; ++k) {
    visit(held[k].record, piece.piece.zoneIndex, numbering + held[k].index);
  }
  return {};
}

}  // namespace vesk
