/*
 * Keeps a growing run of bytes in an anonymous memory mapping. extend maps on first use and later
 * remaps to at least twice the capacity, which may move the data, so a pointer it gave holds only
 * until the next call. release hands the mapping over and leaves the buffer empty, ready to be
 * extended again.
 */
#include "python/module/growing_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vesk {

namespace {

constexpr std::size_t firstCapacity = std::size_t{1} << 20;

// Each mapping begins with its length, so that it can be freed from its data
// alone; the data begin a page after it to keep them aligned.
constexpr std::size_t headerBytes = 4096;

char* mapped(std::size_t capacity) {
  void* base = ::mmap(nullptr, capacity + headerBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  std::memcpy(base, &capacity, sizeof capacity);
  return static_cast<char*>(base) + headerBytes;
}

void unmapped(char* data) {
  if (data == nullptr) return;
  char* base = data - headerBytes;
  std::size_t capacity = 0;
  std::memcpy(&capacity, base, sizeof capacity);
  ::munmap(base, capacity + headerBytes);
}

}  // namespace

GrowingBuffer::~GrowingBuffer() {
  unmapped(data_);
}

GrowingBuffer::GrowingBuffer(GrowingBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

char* GrowingBuffer::extend(std::size_t bytes) {
  if (data_ == nullptr) {
    capacity_ = std::max(firstCapacity, bytes);
    data_ = mapped(capacity_);
  } else if (size_ + bytes > capacity_) {
    // With 1048576 bytes mapped, 1000000 used and 100000 more asked for, the 1100000 needed are
    // fewer than twice the capacity, so it becomes 2097152.
    const std::size_t capacity = std::max(2 * capacity_, size_ + bytes);
    void* base = ::mremap(data_ - headerBytes, capacity_ + headerBytes, capacity + headerBytes,
                          MREMAP_MAYMOVE);
    if (base == MAP_FAILED) throw std::bad_alloc();
    // The header moved along with the old capacity in it; left so, unmapped would free too little.
    std::memcpy(base, &capacity, sizeof capacity);
    data_ = static_cast<char*>(base) + headerBytes;
    capacity_ = capacity;
  }
  char* at = data_ + size_;
  size_ += bytes;
  return at;
}

char* GrowingBuffer::release() {
  // A buffer that was never extended still gives its caller a pointer that is not null.
  if (data_ == nullptr) data_ = mapped(firstCapacity);
  size_ = 0;
  capacity_ = 0;
  return std::exchange(data_, nullptr);
}

void GrowingBuffer::freeReleased(char* data) {
  unmapped(data);
}

}  // namespace vesk
