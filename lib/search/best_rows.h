#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "search/sort_row.h"

namespace vesk {

// The first count rows in SortRowBefore's order of all the rows offered,
// kept as they come: memory for count rows and an eighth as many again, however
// many are offered. Rows may be offered from several threads at once.
class BestRows {
 public:
  explicit BestRows(std::uint64_t count);

  // The largest key that a row can have and still be among the best so
  // far; a row with a larger one need not be offered.
  std::uint64_t bound() const { return bound_.load(std::memory_order_relaxed); }

  // Takes the rows (their order does not matter) and leaves rows empty.
  void offer(std::vector<SortRow>& rows);

  // The best rows, in order: count of them, or all when fewer were offered.
  // Once, after the last offer.
  std::vector<SortRow> take();

 private:
  // Keeps the count best rows held and lowers the bound to the key of the
  // last of them.
  void trim();

  std::uint64_t count_;
  std::uint64_t slack_;
  std::mutex mutex_;
  std::vector<SortRow> held_;
  std::atomic<std::uint64_t> bound_;
};

}  // namespace vesk
