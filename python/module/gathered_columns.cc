/*
 * Passes blocks of prepared rows through a bounded queue to copying threads, which write them into
 * one buffer a column. take makes room in every buffer before it queues a block and gives the
 * block its first row, so blocks can be copied in any order without overlapping. queueMutex_
 * guards the queue and the spare blocks, while buffersMutex_ keeps the buffers in place during
 * copies.
 */
#include "python/module/gathered_columns.h"

#include <algorithm>
#include <utility>

namespace vesk {

GatheredColumns::GatheredColumns(std::vector<ArrayColumn> columns, int copiers)
    : columns_(std::move(columns)), buffers_(columns_.size()) {
  // At least one copier must run: with none, take's limit of 4 * copiers_.size() would be 0 and
  // its wait would not end.
  for (int i = 0; i < std::max(copiers, 1); ++i) copiers_.emplace_back([this] { copy(); });
}

GatheredColumns::~GatheredColumns() {
  stopCopiers();
}

void GatheredColumns::stopCopiers() {
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    finishing_ = true;
    queued_.notify_all();
  }
  for (std::thread& copier : copiers_) {
    if (copier.joinable()) copier.join();
  }
}

void GatheredColumns::prepare(StarBatch& batch) {
  writeColumns(columns_, batch, batch.prepared);
}

bool GatheredColumns::take(StarBatch& batch) {
  const std::size_t rows = batch.size();
  {
    // Growing may move a buffer, so the exclusive lock waits until no copier holds pointers into
    // one.
    const std::unique_lock<std::shared_mutex> moving(buffersMutex_);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      (void)buffers_[c].extend(rows * columns_[c].itemBytes);
    }
  }
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueRoom_.wait(lock, [&] { return queue_.size() < 4 * copiers_.size(); });
  queue_.push_back({std::move(batch.prepared), rows, rows_});
  batch.prepared = std::string();
  if (!spare_.empty()) {
    batch.prepared = std::move(spare_.back());
    spare_.pop_back();
  }
  rows_ += rows;
  queued_.notify_one();
  return true;
}

void GatheredColumns::copy() {
  for (;;) {
    Block block;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      queued_.wait(lock, [&] { return !queue_.empty() || finishing_; });
      // Stops only on an empty queue, so blocks queued before finishing_ was set are still copied.
      if (queue_.empty()) return;
      block = std::move(queue_.front());
      queue_.pop_front();
      queueRoom_.notify_one();
    }
    try {
      {
        const std::shared_lock<std::shared_mutex> copying(buffersMutex_);
        std::vector<char*> arrays;
        for (const GrowingBuffer& buffer : buffers_) arrays.push_back(buffer.data());
        copyRows(columns_, block.bytes, block.rows, 0, block.rows, arrays, block.at);
      }
      const std::lock_guard<std::mutex> lock(queueMutex_);
      spare_.push_back(std::move(block.bytes));
    } catch (...) {
      const std::lock_guard<std::mutex> lock(queueMutex_);
      // Keeps the first failure and goes on with the queue, so that take is not left waiting for
      // room.
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

void GatheredColumns::finish() {
  stopCopiers();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace vesk
