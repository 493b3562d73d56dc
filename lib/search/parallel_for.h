#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// Calls body(begin, end) for consecutive ranges of at most grain indices
// that together cover 0 to count - 1, on up to threads threads at once (the
// calling thread among them), and returns when every call has returned.
// Which thread takes which range is left to chance: body must give the same
// result for a range whichever thread calls it. The first exception that a
// call throws (memory that runs out) stops the ranges not yet begun and is
// thrown again here once every thread has ended; so is a failure to start a
// thread (std::system_error), after the threads already started have ended.
template <typename Body>
void parallelFor(int threads, std::size_t count, std::size_t grain, const Body& body) {
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t ranges = (count + grain - 1) / grain;
  const std::size_t helpers =
      std::min(ranges, static_cast<std::size_t>(std::max(threads, 1))) - (ranges > 0 ? 1 : 0);
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  const auto take = [&] {
    try {
      for (std::size_t r = next++; r < ranges; r = next++) {
        body(r * grain, std::min(count, (r + 1) * grain));
      }
    } catch (...) {
      next = ranges;
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) started.emplace_back(take);
  } catch (...) {
    next = ranges;
    for (std::thread& thread : started) thread.join();
    throw;
  }
  take();
  for (std::thread& thread : started) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vesk
