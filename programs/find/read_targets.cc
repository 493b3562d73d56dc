#include "find/read_targets.h"

#include <unistd.h>

#include <algorithm>

#include "cli/program_frame.h"
#include "search/parallel_for.h"
#include "tablein/read_targets.h"

namespace vesk {

TargetTable readTargets(const TargetSource& source, int threads) {
  const ParallelRun run = [threads](std::size_t count,
                                    const std::function<void(std::size_t, std::size_t)>& work) {
    // The work comes as rows (many) or as parts of a block of text (a few
    // dozen): a few ranges a thread either way.
    const std::size_t grain = std::clamp<std::size_t>(
        count / (4 * static_cast<std::size_t>(std::max(threads, 1))), 1, 4096);
    parallelFor(threads, count, grain, work);
  };
  TargetRead read = readTargetTable(source, run);
  for (const std::string& note : read.notes) {
    (void)writeOut(STDERR_FILENO, "vesk-find: " + source.path + ": " + note + "\n");
  }
  if (read.failure) failRun(source.path + ": " + failureText(*read.failure), read.failure->status);
  return std::move(*read.table);
}

}  // namespace vesk
