#pragma once

#include <functional>

// A search run on a thread of its own while the calling thread waits and
// looks, about ten times a second, whether it is to stop.

namespace vesk {

// Calls work on a new thread and returns once it has returned, calling poll
// on the calling thread every tenth of a second or so meanwhile (poll
// cancels the work as the work's caller has arranged, and the wait goes on
// until the work returns). An exception of work is thrown again here.
void runWhilePolling(const std::function<void()>& work, const std::function<void()>& poll);

}  // namespace vesk
