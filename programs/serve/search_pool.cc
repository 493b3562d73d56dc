/*
 * Runs queued jobs on a fixed set of threads. submit puts a job in the queue and wakes a thread,
 * work takes it out and runs it, and both touch the queue, the running count and the ending flag
 * under one mutex. Once the flag is set no job is taken, but the threads leave only when the queue
 * is empty.
 */
#include "serve/search_pool.h"

namespace vesk {

SearchPool::SearchPool(int threads, int queue) : queueLimit_(static_cast<std::size_t>(queue)) {
  threads_.reserve(static_cast<std::size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    // Destroying a joinable std::thread ends the program, so those started are joined before the
    // exception goes on.
    for (std::thread& thread : threads_) thread.join();
    throw;
  }
}

SearchPool::~SearchPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool SearchPool::submit(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ending_) return false;
    // A free thread takes the job at once: it waits only when every thread
    // is busy.
    const std::size_t idle = threads_.size() - running_;
    // With 2 threads, 1 of them running, and a limit of 1, two jobs may be queued: one for the
    // idle thread and one that waits.
    if (jobs_.size() >= idle + queueLimit_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

std::size_t SearchPool::running() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::size_t SearchPool::waiting() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t idle = threads_.size() - running_;
  return jobs_.size() > idle ? jobs_.size() - idle : 0;
}

void SearchPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // ending, and nothing left to run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    // The job runs without the lock, so that other threads can submit and take jobs meanwhile.
    lock.unlock();
    job();
    lock.lock();
    --running_;
  }
}

}  // namespace vesk
