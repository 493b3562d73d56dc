/*
 * Opens a star file once, notes its length in whole records and serves reads with pread, which
 * leaves the descriptor's own offset alone. Both reads share one loop; the buffered one first
 * picks its destination. A move hands over the descriptor, so one object closes it.
 */
#include "catalogue/star_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "catalogue/cio.h"

namespace vesk {

StarFile::StarFile(const std::string& path) : fd_(c_roopen(path.c_str())) {
  // A descriptor of 2 or less took a standard stream's place.
  if (fd_ <= 2) return;
  struct stat info {};
  // On this failure status_ stays cannotOpen, but fd_ is kept for the destructor to close.
  if (::fstat(fd_, &info) != 0) return;
  // The division drops a partial last record: two and a half count as 2.
  records_ = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(recordBytes);
  status_ = ScanStatus::ok;
}

StarFile::~StarFile() {
  if (fd_ >= 0) (void)c_closer(fd_);
}

StarFile::StarFile(StarFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      status_(std::exchange(other.status_, ScanStatus::cannotOpen)),
      records_(std::exchange(other.records_, 0)) {}

StarFile& StarFile::operator=(StarFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep its number.
  if (this != &other) {
    if (fd_ >= 0) (void)c_closer(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = std::exchange(other.status_, ScanStatus::cannotOpen);
    records_ = std::exchange(other.records_, 0);
  }
  return *this;
}

bool StarFile::read(std::int64_t position, std::int64_t count, StarRecord* records) const {
  if (status_ != ScanStatus::ok || position < 0 || count < 0) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(records);
  auto left = static_cast<std::size_t>(count) * recordBytes;
  auto offset = static_cast<off_t>(position) * static_cast<off_t>(recordBytes);
  while (left > 0) {
    const ssize_t got = ::pread(fd_, bytes, left, offset);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the file's end, where looping on would never finish.
    if (got <= 0) return false;
    bytes += got;
    left -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

const StarRecord* StarFile::read(std::int64_t position, std::int64_t count,
                                 const RecordBuffer& buffer) const {
  // A negative count passes here and is refused by the read below.
  if (count > buffer.capacity()) return nullptr;
  StarRecord* const room = buffer.roomFor(position);
  return read(position, count, room) ? room : nullptr;
}

}  // namespace vesk
