/*
 * Runs the work on a second thread while the caller alternates between waiting for done and
 * calling poll, then joins and rethrows.
 */
#include "python/module/search_thread.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vesk {

void runWhilePolling(const std::function<void()>& work, const std::function<void()>& poll) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
  std::thread thread([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
      // poll runs without the lock, so that a long poll does not keep the thread from setting
      // done.
      lock.unlock();
      poll();
      lock.lock();
    }
  }
  thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vesk
