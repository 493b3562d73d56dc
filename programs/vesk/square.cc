/*
 * Carries one query from its arguments to an exit status. square reads the query, plans it into
 * bands and segments and scans them, and anything that stops it early travels as a thrown RunEnd.
 * runToEnd catches that, or a failed allocation, and hands the outcome to finishRun, which writes
 * out what is still buffered before the closing text. The RunState is shared throughout: it holds
 * the query, the line counter and the open streams.
 */
#include "vesk/square.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "catalogue/magnitude_filter.h"
#include "cli/version.h"
#include "sky/corner.h"
#include "text/layout_writer.h"
#include "vesk/eatit.h"
#include "vesk/gimme.h"
#include "vesk/pom.h"
#include "vesk/saveit.h"

namespace vesk {

namespace {

constexpr Layout illegalInputLayout("(' Illegal Input: R=',F10.6,'  D=',F10.6)");
constexpr Layout illegalSizeLayout("(' Illegal Size=',F10.6)");

// square_test.cc checks the first and last lines of this text, so a change to either must be made
// there too.
constexpr std::string_view usage =
    "Usage: vesk ALPHA DELTA SIZE [LIMIT]\n"
    "       vesk ALPHA DELTA SIZE OPTION...\n"
    "       vesk [OPTION]\n"
    "Lists the stars of the box centred on right ascension ALPHA (hours) and\n"
    "declination DELTA (degrees) with half-size SIZE (degrees), one fixed-column\n"
    "line per star, from the catalogue that vesk.cfg in the working directory\n"
    "names. Values are sexagesimal (12:30:45.2, or \"12 30 45.2\" as one quoted\n"
    "argument) or decimal (12.5). With exactly four arguments the fourth is the\n"
    "magnitude limit: a star is listed when its magnitude is below it. A limit\n"
    "and an option word do not go together: with five arguments or more the\n"
    "fourth is not read as a limit.\n"
    "\n"
    "Every argument is also compared with the option words:\n"
    "  -1      the sexagesimal listing (the default)\n"
    "  -0      the decimal listing: every star, no magnitude limit\n"
    "  -s, -S  with -0: the compact line of one magnitude and the position\n"
    "  -r, -R, -b, -B, -v, -V  accepted; they change nothing\n"
    "\n"
    "With no argument, or one, vesk asks for the four values in a dialogue and,\n"
    "at the first star found, for the name of a listing file.\n"
    "\n"
    "vesk.cfg: the catalogue directory in quotes, ending in its separator\n"
    "('zones/'), then one line per zone: a disk number and the zone's\n"
    "accelerator file (0 zone0075.acc); a disk number above 0 makes vesk ask for\n"
    "that disk.\n"
    "\n"
    "Exit status: 0 when the listing is complete (or input ended in the\n"
    "dialogue), 1 when the run ended on a failure, which it names.\n"
    "\n"
    "See vesk(1).\n";

// Plans the query; an illegal one ends the run with its line.
void plan(QueryState& query, double alpha, double delta, double size) {
  // corner fills in the query as well as judging it. The two failing cases have no break because
  // endRun throws and does not come back.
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

void square(RunState& run) {
  // The conventions every user expects, before anything else.
  if (run.arguments.size() == 1 && run.arguments[0] == "--help") {
    endRun(0, EndChannel::standardOutput, std::string(usage));
  }
  if (run.arguments.size() == 1 && run.arguments[0] == "--version") {
    endRun(0, EndChannel::standardOutput, "vesk " + std::string(versionNumber) + "\n");
  }
  message(run, "VESK ver " + std::string(versionNumber) + " normal");
  message(run, " ");
  QueryState& query = run.query;
  query.loadedZone = -1;
  double alpha = 0;
  double delta = 0;
  double size = 0;
  // A size that was not given reaches plan as 0, which is illegal: the arguments 12 and 0 end with
  // " Illegal Size=   .000000".
  gimme(run, alpha, delta, size);
  plan(query, alpha, delta, size);
  // Set once before the scan, so numbers run on across zones and segments.
  query.nsav = 1;
  // The sexagesimal listing's test depends on the magnitude word and the
  // limit alone: worked out once, it lets the scan drop the stars it would
  // not list before any of them is decoded.
  const MagnitudeFilter prefilter(run.maglim);
  // Null means no filtering: style digit "0" lists stars whatever their magnitudes.
  const MagnitudeFilter* const magnitudes = run.vyp.digit == '1' ? &prefilter : nullptr;
  const auto bands = static_cast<std::size_t>(query.bandCount);
  const auto segments = static_cast<std::size_t>(query.segmentCount);
  // The loop order fixes the order and the numbers of the lines: one zone's segments are all
  // scanned before the next zone.
  for (std::size_t i = 0; i < bands; ++i) {
    for (std::size_t j = 0; j < segments; ++j) {
      eatit(run, query.raStart[j], query.raEnd[j], query.zoneNumber[i], query.decLow[i],
            query.decHigh[i], magnitudes);
    }
  }
  // Reached only after a complete scan; when an exception cuts it short, finishRun closes the
  // file.
  closeListing(run);
}

int outOfMemory() {
  static constexpr std::string_view text = "vesk: out of memory\n";
  (void)writeFully(STDERR_FILENO, text.data(), text.size());
  return 1;
}

// Other exception types pass through to the caller.
int runToEnd(RunState& run) {
  RunEnd end{0, EndChannel::none, {}};
  bool memoryRanOut = false;
  try {
    square(run);
  } catch (RunEnd& early) {
    end = std::move(early);
  } catch (const std::bad_alloc&) {
    memoryRanOut = true;
    // No text is stored here, since building a string could need memory again; outOfMemory writes
    // the line after finishRun has put out the listed ones.
    end = RunEnd{1, EndChannel::none, {}};
  }
  // Stays 1 if finishRun itself runs out of memory, which can happen while it appends or builds
  // text.
  int status = 1;
  try {
    status = finishRun(run, std::move(end));
  } catch (const std::bad_alloc&) {
    memoryRanOut = true;
  }
  return memoryRanOut ? outOfMemory() : status;
}

int finishRun(RunState& run, RunEnd end) {
  // Replaces the whole end, so a text meant for standard output is dropped once a write has
  // failed, and the later of two failures is the one reported.
  const auto failedWrite = [&end](const OutStream& stream) {
    end = RunEnd{1, EndChannel::errorStream, " Fatal Error Writing " + stream.name() + "\n"};
  };
  // Comes first because a failure here changes which text, if any, joins the output buffer below.
  if (run.listing.isOpen() && !run.listing.close()) failedWrite(run.listing);
  if (end.channel == EndChannel::standardOutput) run.output.buffer().append(end.text);
  if (!run.output.flush()) failedWrite(run.output);
  // Tested after both streams are done, so it also reports a failure that arose in the steps
  // above.
  if (end.channel == EndChannel::errorStream) {
    (void)writeFully(STDERR_FILENO, end.text.data(), end.text.size());
  }
  if (run.consoleFd >= 0) ::close(run.consoleFd);
  // Marks the console as closed, so that a descriptor number since reused is not closed by
  // mistake.
  run.consoleFd = -1;
  return end.status;
}

}  // namespace vesk
