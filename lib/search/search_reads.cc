#include "search/search_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "catalogue/cio.h"
#include "catalogue/star_scan.h"

namespace vesk {

namespace {

constexpr std::size_t pageBytes = 4096;
// A part's bytes and the page before its first record, which the read
// begins with.
constexpr std::size_t partBufferBytes = partRecords * recordBytes + pageBytes;

}  // namespace

PartBuffer::PartBuffer()
    : bytes_(static_cast<char*>(std::aligned_alloc(pageBytes, partBufferBytes))),
      held_(new HeldRecord[partRecords]) {
  if (bytes_ == nullptr) throw std::bad_alloc();
}

PartBuffer::~PartBuffer() {
  std::free(bytes_);
}

SearchReads::~SearchReads() {
  for (ZoneRead& zone : zones_) {
    if (zone.fd >= 0) (void)c_closer(zone.fd);
  }
}

SearchStatus SearchReads::plan(std::vector<ScanPiece> pieces, bool cone) {
  std::vector<std::int32_t> disks;
  for (const ScanPiece& piece : pieces) {
    auto zone = std::find_if(zones_.begin(), zones_.end(),
                             [&](const ZoneRead& z) { return z.zoneIndex == piece.zoneIndex; });
    if (zone == zones_.end()) {
      std::int32_t disk = 0;
      const SearchStatus looked = catalogue_.diskOf(zoneNumberOf(piece.zoneIndex), disk);
      if (!looked.ok()) return looked;
      disk = std::max(disk, 0);
      std::size_t order = 0;
      if (disk > 0) {
        const auto found = std::find(disks.begin(), disks.end(), disk);
        order = static_cast<std::size_t>(found - disks.begin()) + 1;
        if (found == disks.end()) disks.push_back(disk);
      }
      ZoneRead read{piece.zoneIndex, disk, order, {}, {}, -1, 0};
      read.starPath = catalogue_.starPath(zoneNumberOf(piece.zoneIndex));
      zones_.push_back(std::move(read));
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
      read->box.raLow = pieces_.back()->box.raHigh + 1;
    }
    pieces_.push_back(std::move(read));
  }

  std::vector<std::size_t> order(zones_.size());
  for (std::size_t z = 0; z < order.size(); ++z) order[z] = z;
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
      if (zone.fd < 0) {
        zone.fd = c_roopen(zone.starPath.c_str());
        // A descriptor of 2 or less took a standard stream's place.
        if (zone.fd <= 2) {
          if (zone.fd >= 0) (void)c_closer(zone.fd);
          zone.fd = -1;
          return failed(ScanStatus::cannotOpen);
        }
        struct stat info {};
        if (::fstat(zone.fd, &info) != 0) return failed(ScanStatus::cannotRead);
        zone.fileRecords = info.st_size / static_cast<off_t>(recordBytes);
      }
      const BinSelection selection = selectBins(zone.table, at.raStart, at.raEnd);
      if (selection.totalRecords < 0) return failed(ScanStatus::cannotRead);
      std::int64_t end = selection.recordBase + selection.totalRecords;
      if (end > zone.fileRecords) {
        // A file shorter than its table fails the scan only where the scan
        // needs the missing records, which the scan of the piece itself
        // tells; what it does not need lies past the piece.
        StarBuffer buffer;
        const ScanStatus scanned =
            scanStars(zone.starPath, zone.table, at.raStart, at.raEnd, at.decLow, at.decHigh,
                      buffer, [](const StarRecord&, std::int32_t, std::int64_t) {});
        if (scanned != ScanStatus::ok) return failed(scanned);
        end = zone.fileRecords;
      }
      for (std::int64_t first = selection.recordBase; first < end; first += partRecords) {
        parts.push_back({p, first, std::min(partRecords, end - first)});
      }
    }
  }
  return {};
}

const StarRecord* SearchReads::readPart(const PartRead& part, PartBuffer& buffer) {
  const ZoneRead& zone = zones_[pieces_[part.piece]->zone];
  const auto offset = static_cast<std::uint64_t>(part.first) * recordBytes;
  const std::uint64_t aligned = offset / pageBytes * pageBytes;
  const std::size_t skip = static_cast<std::size_t>(offset - aligned);
  std::size_t left = skip + static_cast<std::size_t>(part.count) * recordBytes;
  char* at = buffer.bytes();
  auto position = static_cast<off_t>(aligned);
  while (left > 0) {
    const ssize_t n = ::pread(zone.fd, at, left, position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nullptr;
    bytesRead_.fetch_add(n, std::memory_order_relaxed);
    at += n;
    left -= static_cast<std::size_t>(n);
    position += n;
  }
  return reinterpret_cast<const StarRecord*>(buffer.bytes() + skip);
}

SearchStatus SearchReads::readFailure(const PartRead& part) const {
  const PieceRead& piece = *pieces_[part.piece];
  const ZoneRead& zone = zones_[piece.zone];
  return catalogue_.scanFailure(zoneNumberOf(zone.zoneIndex), zone.table, piece.piece.raStart,
                                piece.piece.raEnd, ScanStatus::cannotRead);
}

}  // namespace vesk
