/*
 * Gathers rows in one buffer behind a mutex and cuts it back to the best count_ whenever the slack
 * fills. Each cut may lower the bound, which lets later rows be dropped by key alone; take makes
 * the last cut and sorts.
 */
#include "search/best_rows.h"

#include <algorithm>

namespace vesk {

BestRows::BestRows(std::uint64_t count)
    : count_(count),
      slack_(std::max<std::uint64_t>(count / 8, 16384)),
      bound_(count == 0 ? 0 : ~std::uint64_t{0}) {}

void BestRows::offer(std::vector<SortRow>& rows) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) {
    rows.clear();
    return;
  }
  if (held_.capacity() == 0) held_.reserve(count_ + slack_);
  std::uint64_t bound = bound_.load(std::memory_order_relaxed);
  for (const SortRow& row : rows) {
    // A key equal to the bound stays in, since trim ranks by SortRowBefore and not by key alone.
    if (row.key > bound) continue;
    held_.push_back(row);
    if (held_.size() >= count_ + slack_) {
      trim();
      bound = bound_.load(std::memory_order_relaxed);
    }
  }
  rows.clear();
}

void BestRows::trim() {
  // Also keeps last - 1 valid: with a count of 0 nothing is held, and this returns.
  if (held_.size() <= count_) return;
  const auto last = held_.begin() + static_cast<std::ptrdiff_t>(count_);
  std::nth_element(held_.begin(), last - 1, held_.end(), SortRowBefore{});
  // The count best are now before last, and last - 1 is the worst of them.
  const std::uint64_t bound = (last - 1)->key;
  held_.erase(last, held_.end());
  bound_.store(bound, std::memory_order_relaxed);
}

std::vector<SortRow> BestRows::take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  trim();
  std::sort(held_.begin(), held_.end(), SortRowBefore{});
  return std::move(held_);
}

}  // namespace vesk
