#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// The searches of the service: at most `threads` run at once, each on a
// thread of the pool, and at most `queue` more wait for one; a search beyond
// them is refused at once, so that a crowd of clients is told to come back
// rather than left waiting without end.
class SearchPool {
 public:
  // Starts the threads (std::system_error when one cannot be started, after
  // those started have ended).
  SearchPool(int threads, int queue);
  // Runs what is queued, then ends the threads.
  ~SearchPool();
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;

  // Queues job to run on one of the threads; false, and job not kept, when
  // the queue is full or the pool is ending. job must not throw.
  bool submit(std::function<void()> job);

  // Searches running and waiting now.
  std::size_t running() const;
  std::size_t waiting() const;

 private:
  void work();

  const std::size_t queueLimit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vesk
