#include "serve/search_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace vesk {
namespace {

// Two threads and a queue of one: a third search waits, a fourth is refused
// while they are busy, and every search taken is run.
TEST(SearchPool, BoundedInThreadsAndQueue) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  const auto job = [&] {
    released.wait();
    ++ran;
  };
  {
    SearchPool pool(2, 1);
    EXPECT_TRUE(pool.submit(job));
    EXPECT_TRUE(pool.submit(job));
    while (pool.running() < 2) std::this_thread::yield();
    EXPECT_TRUE(pool.submit(job));
    EXPECT_EQ(1u, pool.waiting());
    EXPECT_FALSE(pool.submit(job));
    release.set_value();
  }
  EXPECT_EQ(3, ran);
}

}  // namespace
}  // namespace vesk
