#include "catalogue/star_buffer.h"

#include <sys/mman.h>

namespace vesk {

namespace {

constexpr std::size_t heldBytes = sizeof(HeldRecord) * chunkRecords;

}  // namespace

StarBuffer::StarBuffer() : piece_(new StarRecord[pieceRecords]) {
  // Pages of their own for the held records, so that a small selection
  // touches only the pages it fills.
  mapping_ = ::mmap(nullptr, heldBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    heldOnTheHeap_.reset(new HeldRecord[chunkRecords]);
    held_ = heldOnTheHeap_.get();
    return;
  }
  held_ = static_cast<HeldRecord*>(mapping_);
}

StarBuffer::~StarBuffer() {
  if (mapping_ != nullptr) ::munmap(mapping_, heldBytes);
}

}  // namespace vesk
