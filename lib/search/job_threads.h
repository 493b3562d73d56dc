#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "search/star_batch.h"

// The threads of a search: jobs done on several threads, the calling thread
// among them (worker 0), and batches handed over in order.

namespace vesk {

// The number of processor cores this process may run on (at least 1).
int coresAvailable();

// How a run of jobs ended.
struct JobsEnding {
  enum Kind {
    done,       // every job done (and every batch handed over)
    failed,     // job failedJob gave false: the jobs before it are done
    stopped,    // a batch's handing over gave false
    cancelled,  // cancel was set
  };
  Kind kind = done;
  std::size_t failedJob = 0;
};

// Jobs 0 to count - 1, each done once by work(worker, job) on one of up to
// threads threads (worker 0 to threads - 1; 0 is the calling thread), taken
// in increasing order. A job that gives false fails: no later job is taken
// and the run ends once those taken are done. idle is called on the calling
// thread between its jobs, at most every 100 ms (for progress); cancel, when
// set, stops the taking of jobs. A std::bad_alloc in a job stops the others
// and is thrown again from here once every thread has stopped.
JobsEnding runJobs(int threads, std::size_t count,
                   const std::function<bool(int worker, std::size_t job)>& work,
                   const std::function<void()>& idle, const std::atomic<bool>* cancel);

// Jobs 0 to count - 1 that each make one batch, handed over in job order:
// fill(worker, job, batch) makes job's batch (on any thread; with
// serialFill one job at a time, in job order) and gives false when the job
// fails; prepare(batch) then runs on the same thread; deliver(batch) takes
// the batches in job order on the calling thread, and gives false to stop.
// At most window batches are made and not yet delivered at once, so memory
// stays bounded. The calling thread makes batches itself while the next to
// deliver is not ready. A failed job ends the run after the batches before
// it are delivered. idle, cancel and std::bad_alloc as for runJobs.
struct BatchJobs {
  std::size_t count = 0;
  bool serialFill = false;
  std::function<bool(int worker, std::size_t job, StarBatch& batch)> fill;
  std::function<void(StarBatch& batch)> prepare;
  std::function<bool(StarBatch& batch)> deliver;
  std::function<void()> idle;
  const std::atomic<bool>* cancel = nullptr;
};
JobsEnding runBatchJobs(int threads, std::size_t window, const BatchJobs& jobs);

}  // namespace vesk
