/*
 * Runs numbered jobs on the calling thread, which is worker 0, and on helper threads numbered from
 * 1. One entry point just runs the jobs; the other has each job fill a batch and hands the batches
 * over on the calling thread, in job order. In both, jobs are taken in increasing order and a
 * failure lowers a shared limit, so the failure reported is the lowest-numbered one. A
 * std::bad_alloc leaves here only once the helpers are joined.
 */
#include "search/job_threads.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vesk {

namespace {

using Clock = std::chrono::steady_clock;
// Also the longest the calling thread sleeps before it looks at the cancel flag again.
constexpr auto idleEvery = std::chrono::milliseconds(100);

bool isSet(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Calls idle when it has not been called for a while.
class IdleCalls {
 public:
  explicit IdleCalls(const std::function<void()>& idle) : idle_(idle) {}
  void maybe() {
    if (!idle_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < idleEvery) return;
    last_ = now;
    idle_();
  }

 private:
  const std::function<void()>& idle_;
  Clock::time_point last_ = Clock::now();
};

// The first std::bad_alloc of the threads, kept to be thrown again.
class ThreadError {
 public:
  void keep() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::current_exception();
  }
  // Takes no lock, so the helpers must have been joined.
  void rethrow() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
};

// Helper threads, joined however the run ends: when it ends early (an
// exception on the calling thread), stop() is called first, so that they do
// not wait for work that will not come.
class Helpers {
 public:
  explicit Helpers(std::function<void()> stop) : stop_(std::move(stop)) {}
  // threads_ is empty after join(), so stop_ runs only when the run was left before that.
  ~Helpers() {
    if (!threads_.empty()) stop_();
    join();
  }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  template <typename Body>
  void start(int count, const Body& body) {
    threads_.reserve(static_cast<std::size_t>(count));
    for (int worker = 1; worker <= count; ++worker) {
      // body is held by reference and must outlive the threads.
      threads_.emplace_back([&body, worker] { body(worker); });
    }
  }
  // Waits for every helper to return.
  void join() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    threads_.clear();
  }

 private:
  std::function<void()> stop_;
  std::vector<std::thread> threads_;
};

// The calling thread counts as one: 8 threads for 3 jobs give 3, so 2 helpers; no jobs give 1, so
// none.
int workersFor(int threads, std::size_t count) {
  return static_cast<int>(
      std::clamp<std::size_t>(count, 1, static_cast<std::size_t>(std::max(threads, 1))));
}

}  // namespace

int coresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask holds only the processors this process may run on; hardware_concurrency may
  // give 0, hence the floor of 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

JobsEnding runJobs(int threads, std::size_t count,
                   const std::function<bool(int worker, std::size_t job)>& work,
                   const std::function<void()>& idle, const std::atomic<bool>* cancel) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> limit{count};  // no job from here on is taken
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
  ThreadError error;
  IdleCalls idleCalls(idle);
  const auto loop = [&](int worker) {
    try {
      while (!stop.load(std::memory_order_relaxed) && !isSet(cancel)) {
        const std::size_t job = next.fetch_add(1);
        if (job >= limit.load()) return;
        if (!work(worker, job)) {
          // Lowers limit to job unless it is lower already; a failed exchange reloads seen. If job
          // 7 fails while job 5 runs, limit becomes 7, then 5 if that fails too. Jobs below a
          // failed one were taken before it and run to their end.
          std::size_t seen = limit.load();
          while (job < seen && !limit.compare_exchange_weak(seen, job)) {
          }
          return;
        }
        done.fetch_add(1);
        if (worker == 0) idleCalls.maybe();
      }
    } catch (const std::bad_alloc&) {
      error.keep();
      stop = true;
    }
  };
  {
    Helpers helpers([&stop] { stop = true; });
    helpers.start(workersFor(threads, count) - 1, loop);
    loop(0);
    helpers.join();
  }
  error.rethrow();
  if (limit.load() < count) return {JobsEnding::failed, limit.load()};
  // Without a failure, only cancel leaves jobs undone; a cancel after the last job changes
  // nothing.
  if (done.load() < count) return {JobsEnding::cancelled, 0};
  return {};
}

JobsEnding runBatchJobs(int threads, std::size_t window, const BatchJobs& jobs) {
  window = std::max<std::size_t>(window, 1);
  struct Slot {
    StarBatch batch;
    bool ready = false;
  };
  // A ring: job j has slot j % window, and is taken only while less than window ahead of
  // delivered, so two jobs never share a slot at once. With window 4 and 5 delivered, jobs 5 to 8
  // have slots 1, 2, 3 and 0, and job 9 waits until job 5 is handed over.
  std::vector<Slot> slots(std::min(window, std::max<std::size_t>(jobs.count, 1)));
  window = slots.size();
  std::mutex mutex;
  std::condition_variable workReady;   // a job can be taken, or stop
  std::condition_variable batchReady;  // a batch is made
  std::mutex fillMutex;                // serialFill: taking and filling
  std::size_t next = 0;
  std::size_t delivered = 0;
  std::size_t limit = jobs.count;  // no job from here on is taken
  bool stop = false;
  ThreadError error;

  // Under mutex.
  const auto canTake = [&] { return !stop && next < limit && next < delivered + window; };
  // Makes the batch of job, then marks it ready (or the job failed).
  const auto make = [&](int worker, std::size_t job, std::unique_lock<std::mutex>* serial) {
    Slot& slot = slots[job % window];
    slot.batch.clear();
    const bool made = jobs.fill(worker, job, slot.batch);
    // The next job may now be taken: fills keep the order of the jobs, while prepare runs side by
    // side.
    if (serial != nullptr) serial->unlock();
    if (made && jobs.prepare) jobs.prepare(slot.batch);
    const std::lock_guard<std::mutex> lock(mutex);
    if (!made) limit = std::min(limit, job);
    slot.ready = true;
    batchReady.notify_all();
  };
  // Takes the next job and makes its batch; false when there was none to
  // take. With wait, waits for one until there will be none.
  const auto takeOne = [&](int worker, bool wait) {
    std::unique_lock<std::mutex> serial(fillMutex, std::defer_lock);
    if (jobs.serialFill) {
      // The calling thread must not block here: a helper may hold fillMutex while it waits for a
      // free slot, which only a delivery by the calling thread opens.
      if (wait) {
        serial.lock();
      } else if (!serial.try_lock()) {
        return false;
      }
    }
    std::size_t job = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (wait) workReady.wait(lock, [&] { return canTake() || stop || next >= limit; });
      if (!canTake()) return false;
      job = next++;
    }
    make(worker, job, jobs.serialFill ? &serial : nullptr);
    return true;
  };
  const auto helper = [&](int worker) {
    try {
      while (takeOne(worker, true)) {
      }
    } catch (const std::bad_alloc&) {
      error.keep();
      const std::lock_guard<std::mutex> lock(mutex);
      // The batch of the job that threw never becomes ready, so stop has to wake the calling
      // thread.
      stop = true;
      batchReady.notify_all();
      workReady.notify_all();
    }
  };
  const auto stopAll = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    workReady.notify_all();
  };

  JobsEnding ending;
  {
    Helpers helpers(stopAll);
    helpers.start(workersFor(threads, jobs.count) - 1, helper);
    IdleCalls idleCalls(jobs.idle);
    // Declared after helpers, so that an exception releases mutex before their destructor calls
    // stopAll, which locks it.
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop && delivered < limit) {
      if (isSet(jobs.cancel)) {
        ending.kind = JobsEnding::cancelled;
        break;
      }
      Slot& slot = slots[delivered % window];
      if (slot.ready) {
        lock.unlock();
        const bool go = jobs.deliver(slot.batch);
        lock.lock();
        slot.ready = false;
        ++delivered;
        workReady.notify_all();
        if (!go) {
          ending.kind = JobsEnding::stopped;
          break;
        }
        continue;
      }
      if (canTake()) {
        lock.unlock();
        const bool took = takeOne(0, false);
        idleCalls.maybe();
        lock.lock();
        if (took) continue;
      }
      batchReady.wait_for(lock, idleEvery, [&] { return slot.ready || stop; });
      lock.unlock();
      idleCalls.maybe();
      lock.lock();
    }
    stop = true;
    workReady.notify_all();
    lock.unlock();
    helpers.join();
  }
  error.rethrow();
  // A cancel or a refusal by deliver keeps its own ending; a failure is reported after the batches
  // ahead of it were handed over.
  if (ending.kind == JobsEnding::done && limit < jobs.count) {
    ending = {JobsEnding::failed, limit};
  }
  return ending;
}

}  // namespace vesk
