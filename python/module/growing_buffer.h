#pragma once

#include <cstddef>

// A block of memory that grows at its end without copying what it holds
// (the pages are moved in the address space, not copied), for a column whose
// length is known only when the search ends.

namespace vesk {

class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  ~GrowingBuffer();
  GrowingBuffer(GrowingBuffer&& other) noexcept;
  GrowingBuffer& operator=(GrowingBuffer&&) = delete;
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  // Room for bytes more at the end: where they go. Throws std::bad_alloc
  // when the memory cannot be had.
  char* extend(std::size_t bytes);
  std::size_t size() const { return size_; }
  char* data() const { return data_; }

  // Gives up the memory, which release's caller frees with freeReleased.
  char* release();
  static void freeReleased(char* data);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vesk
