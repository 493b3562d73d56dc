#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue_format.h"
#include "catalogue/record_buffer.h"
#include "catalogue/star_scan.h"

namespace vesk {

// A zone's star file, open for reading records anywhere in it, from
// several threads at once: every read says where it begins, so that no
// position is shared. Closed when the object goes.
class StarFile {
 public:
  StarFile() = default;
  // Opens the file at path; status() says whether it did.
  explicit StarFile(const std::string& path);
  ~StarFile();
  StarFile(StarFile&& other) noexcept;
  StarFile& operator=(StarFile&& other) noexcept;
  StarFile(const StarFile&) = delete;
  StarFile& operator=(const StarFile&) = delete;

  // ok once open; cannotOpen when the file does not open, takes a standard
  // stream's place, or its size cannot be had (and for a StarFile made
  // without a path).
  ScanStatus status() const { return status_; }

  // The whole records the file held when it was opened.
  std::int64_t records() const { return records_; }

  // Reads count records from position on (the records ahead of the first,
  // from 0) into records, every word in disk order (fromDiskOrder turns
  // one). Gives true when all of them arrived; false for a read error, the
  // file's end, a negative position or count, or a file that is not open,
  // and then the records hold whatever came. Keeps reading while the system
  // delivers the bytes in parts or is interrupted by a signal.
  bool read(std::int64_t position, std::int64_t count, StarRecord* records) const;

  // The same into buffer (count at most its capacity), at the offset within
  // a page that makes the copy fast: gives where the records are, or null
  // when read would give false.
  const StarRecord* read(std::int64_t position, std::int64_t count,
                         const RecordBuffer& buffer) const;

 private:
  int fd_ = -1;
  ScanStatus status_ = ScanStatus::cannotOpen;
  std::int64_t records_ = 0;
};

}  // namespace vesk
