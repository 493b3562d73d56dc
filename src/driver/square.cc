/*
 * Runs one query from the dialogue to the exit status. runToEnd calls square, which asks for the
 * position and size, plans the box and scans it zone band by zone band. An early end arrives in
 * runToEnd as a thrown RunEnd, and both ways out pass through finishRun, which closes the listing,
 * flushes the output and gives the status.
 */
#include "driver/square.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "catalogue/eatit.h"
#include "listing/saveit.h"
#include "query/corner.h"
#include "query/gimme.h"
#include "query/pom.h"
#include "textfields/layout_writer.h"

namespace vesk {

namespace {

constexpr Layout illegalInputLayout("(' Illegal Input: R=',F10.6,'  D=',F10.6)");
constexpr Layout illegalSizeLayout("(' Illegal Size=',F10.6)");

// Plans the query; an illegal one ends the run with its line.
void plan(QueryState& query, double alpha, double delta, double size) {
  // The illegal cases need no break, since endRun does not return.
  switch (corner(query, alpha, delta, size)) {
    case PlanStatus::ok:
      return;
    case PlanStatus::illegalPosition:
      endRun(1, EndChannel::standardOutput, formatLine(illegalInputLayout, alpha, delta));
    case PlanStatus::illegalSize:
      endRun(1, EndChannel::standardOutput, formatLine(illegalSizeLayout, size));
  }
}

}  // namespace

// Has to run before other files are opened, or one of them could take number 0, 1 or 2 and receive
// text meant for a standard stream.
void reopenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open gives the lowest free number, which is fd itself.
      const int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) ::close(opened);
    }
  }
}

void square(RunState& run) {
  message(run, "VESK ver 1.3 normal");
  message(run, " ");
  QueryState& query = run.query;
  // Matches no zone, so the first band's table is read afresh.
  query.loadedZone = -1;
  double alpha = 0;
  double delta = 0;
  double size = 0;
  gimme(run, alpha, delta, size);
  plan(query, alpha, delta, size);
  query.nsav = 1;
  // Bands go outside because loadZoneTable reads a table only when the zone changes: two bands of
  // two segments give a, a, b, b, two loads instead of four.
  for (int i = 0; i < query.bandCount; ++i) {
    for (int j = 0; j < query.segmentCount; ++j) {
      eatit(run, query.raStart[j], query.raEnd[j], query.zoneNumber[i], query.decLow[i],
            query.decHigh[i]);
    }
  }
  closeListing(run);
}

// Writes a constant text straight to the descriptor, since building a string could run out of
// memory again.
int outOfMemory() {
  static constexpr std::string_view text = "vesk: out of memory\n";
  (void)writeFully(STDERR_FILENO, text.data(), text.size());
  return 1;
}

int runToEnd(RunState& run) {
  RunEnd end{0, EndChannel::none, {}};
  bool memoryRanOut = false;
  try {
    square(run);
  } catch (RunEnd& early) {
    end = std::move(early);
  } catch (const std::bad_alloc&) {
    memoryRanOut = true;
    end = RunEnd{1, EndChannel::none, {}};
  }
  int status = 1;
  try {
    status = finishRun(run, std::move(end));
  } catch (const std::bad_alloc&) {
    memoryRanOut = true;
  }
  return memoryRanOut ? outOfMemory() : status;
}

// The order matters: a listing that fails to close replaces end before its channel is tested, so
// the earlier text is dropped and the status becomes 1.
int finishRun(RunState& run, RunEnd end) {
  const auto failedWrite = [&end](const OutStream& stream) {
    end = RunEnd{1, EndChannel::errorStream, " Fatal Error Writing " + stream.name() + "\n"};
  };
  if (run.listing.isOpen() && !run.listing.close()) failedWrite(run.listing);
  if (end.channel == EndChannel::standardOutput) run.output.buffer().append(end.text);
  if (!run.output.flush()) failedWrite(run.output);
  if (end.channel == EndChannel::errorStream) {
    (void)writeFully(STDERR_FILENO, end.text.data(), end.text.size());
  }
  if (run.consoleFd >= 0) ::close(run.consoleFd);
  run.consoleFd = -1;
  return end.status;
}

}  // namespace vesk
