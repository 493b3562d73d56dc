/*
 * Maps private memory for a record buffer and finds the place in its first page that matches a
 * record's offset in the file.
 */
#include "catalogue/record_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace vesk {

namespace {

constexpr std::size_t pageBytes = 4096;

}  // namespace

RecordBuffer::RecordBuffer(std::int64_t capacity)
    : capacity_(std::max<std::int64_t>(capacity, 1)),
      // A page more than the records need: room for any offset within one.
      bytes_(static_cast<std::size_t>(capacity_) * recordBytes + pageBytes),
      pages_(nullptr) {
  void* mapping =
      ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  pages_ = static_cast<unsigned char*>(mapping);
}

RecordBuffer::~RecordBuffer() {
  ::munmap(pages_, bytes_);
}

StarRecord* RecordBuffer::roomFor(std::int64_t position) const {
  // Position 341 lies 4092 bytes into the file, so its room starts 4 bytes before the second page;
  // the spare page keeps capacity records inside the mapping.
  const auto offset = static_cast<std::size_t>(position) * recordBytes % pageBytes;
  return reinterpret_cast<StarRecord*>(pages_ + offset);
}

}  // namespace vesk
