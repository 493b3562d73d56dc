#include "query/query_state.h"

#include <sys/mman.h>

#include <memory>

namespace vesk {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t bufferBytes = sizeof(StarRecord) * chunkRecords;
constexpr std::size_t alignedBytes = (bufferBytes + hugePage - 1) / hugePage * hugePage;
// From about this size on a chunk reads faster into huge pages.
constexpr std::size_t hugePageChunk = std::size_t{1} << 19;

}  // namespace

StarBuffer::StarBuffer() {
  // Room for a buffer aligned to huge pages; its pages are touched only as
  // far as a chunk fills them.
  mappingBytes_ = alignedBytes + hugePage;
  mapping_ =
      ::mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    records_ = new StarRecord[chunkRecords];
    return;
  }
  void* aligned = mapping_;
  std::size_t space = mappingBytes_;
  std::align(hugePage, alignedBytes, aligned, space);
  records_ = static_cast<StarRecord*>(aligned);
}

void StarBuffer::prepare(std::size_t byteCount) {
  if (hugePagesAsked_ || mapping_ == nullptr || byteCount < hugePageChunk) return;
  (void)::madvise(records_, alignedBytes, MADV_HUGEPAGE);
  hugePagesAsked_ = true;
}

StarBuffer::~StarBuffer() {
  if (mapping_ != nullptr) {
    ::munmap(mapping_, mappingBytes_);
  } else {
    delete[] records_;
  }
}

}  // namespace vesk
