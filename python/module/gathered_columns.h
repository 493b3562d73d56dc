#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "python/module/column_buffers.h"
#include "python/module/growing_buffer.h"
#include "search/star_batch.h"

namespace vesk {

// A sink that gathers every row of a search into one growing buffer a
// column: each batch's values are written on the search's threads
// (prepare), and copied into the buffers in their turn by copying threads
// of the sink's own, so that neither the copy nor the first touch of the
// buffers' pages waits on one thread. The blocks copied go back to the
// batches, so that their memory is touched once.
class GatheredColumns : public StarSink {
 public:
  GatheredColumns(std::vector<ArrayColumn> columns, int copiers);
  ~GatheredColumns() override;
  GatheredColumns(const GatheredColumns&) = delete;
  GatheredColumns& operator=(const GatheredColumns&) = delete;

  void prepare(StarBatch& batch) override;
  bool take(StarBatch& batch) override;

  // Once the search has ended: waits for the copies. Throws what a copy
  // threw (std::bad_alloc).
  void finish();

  const std::vector<ArrayColumn>& columns() const { return columns_; }
  std::size_t rows() const { return rows_; }
  // After finish: column's values, rows() of them, in memory that the
  // caller frees with GrowingBuffer::freeReleased.
  char* release(std::size_t column) { return buffers_[column].release(); }

 private:
  struct Block {
    std::string bytes;
    std::size_t rows;
    std::size_t at;  // the row of the columns where it goes
  };
  // A copying thread's work: blocks into the buffers until the copiers
  // stop, once the queue is empty.
  void copy();
  void stopCopiers();

  std::vector<ArrayColumn> columns_;
  std::vector<GrowingBuffer> buffers_;
  std::shared_mutex buffersMutex_;  // the buffers move only while no copy runs
  std::size_t rows_ = 0;

  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::condition_variable queueRoom_;
  std::deque<Block> queue_;
  std::vector<std::string> spare_;  // blocks copied, for the batches to fill again
  bool finishing_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> copiers_;
};

}  // namespace vesk
