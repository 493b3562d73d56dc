#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue_format.h"

namespace vesk {

// Room to read records of a star file into, placed at the same offset
// within a page as the records have in the file. The system copies a read
// out of its page cache about four times more slowly when the room begins
// 4 to 16 bytes past the file's offset within a page (a buffer from new
// lands 16 bytes past a page boundary); at the same offset the copy runs at
// full speed.
class RecordBuffer {
 public:
  // Room for capacity records (at least 1), in pages of its own. Throws
  // std::bad_alloc when the memory cannot be had; prints nothing.
  explicit RecordBuffer(std::int64_t capacity);
  ~RecordBuffer();
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;

  std::int64_t capacity() const { return capacity_; }

  // Room for capacity() records that lie in the file from position on
  // (position: the records ahead of the first, from 0).
  StarRecord* roomFor(std::int64_t position) const;

 private:
  std::int64_t capacity_;
  std::size_t bytes_;
  unsigned char* pages_;
};

}  // namespace vesk
