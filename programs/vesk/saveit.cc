#include "vesk/saveit.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_format.h"
#include "catalogue/magnitude_filter.h"
#include "catalogue/star_decoding.h"
#include "text/compiled_layout.h"
#include "text/layout_reader.h"
#include "text/layout_writer.h"
#include "text/run_end.h"

namespace vesk {

namespace {

constexpr Layout questionLayout("(' Enter Output File: ')");
constexpr Layout answerLayout("(A)");
constexpr Layout sexagesimalLayout(
    "(1X,I5.1,2I3.2,F7.3,1X,SP,I3.2,SS,I3.2,2F6.2,T40,A5,T46,A2,T48,2(1X,F5.2))");
constexpr Layout colourLayout("(SP,F5.2)");
constexpr Layout compactLayout("(F4.1,2F10.5)");
constexpr Layout plainLayout("(I10,2F12.5,5X,2F6.2)");

// Column 21 of a sexagesimal line holds the declination's sign.
constexpr std::size_t signColumn = 21;

// Opens the listing file without emptying it; gives false when it cannot be
// opened for writing (no name, a NUL in the name, a directory, no such
// folder) or is a file of the catalogue under whatever name, a link
// included: vesk.cfg, or a file of the zone directory (catalogueFiles),
// which is then left as it was, and not made when it is not there.
bool openListing(RunState& run, std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string path(name);
  const std::vector<std::string> catalogue =
      catalogueFiles(std::string(configurationFileName), run.cataloguePrefix);
  if (isOneOfFiles(path, catalogue)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat info {};
  // The name may have come to name a file of the catalogue meanwhile.
  if (::fstat(fd, &info) == 0 && isOneOfFiles(info, catalogue)) {
    ::close(fd);
    return false;
  }
  const bool regular = S_ISREG(info.st_mode);
  run.listing =
      OutStream(fd, path, regular ? OutStream::Kind::regularFile : OutStream::Kind::stream,
                ::isatty(fd) == 1, true);
  return true;
}

void askForListingFile(RunState& run) {
  for (;;) {
    mustWrite(writeLine(run.output, questionLayout), run.output);
    flushOutputs(run);
    TextField<64> answer;
    const ReadTarget target = ReadTarget::of(answer);
    const ReadStatus status = readLayout(run.input, answerLayout, {&target, 1}, {true, true});
    if (status < 0) endRun(0);
    if (status == readOk && openListing(run, answer.trimmed())) {
      run.openfile = true;
      return;
    }
  }
}

// Appends the sexagesimal line of star, numbered number, to out (without its
// line end); gives false, appending nothing, when the star is not listed.
bool sexagesimalLine(LineBuffer& out, const StarRecord& star, std::int32_t number, float maglim) {
  const Magnitudes unpacked = unpackMagnitudes(star.magWord);
  const float magRed = markMissing(unpacked.magRed);
  const float magBlue = markMissing(unpacked.magBlue);
  const LineVariant variant = sexagesimalVariant(magRed, magBlue, maglim);
  if (variant == LineVariant::none) return false;
  const bool full = variant == LineVariant::full;
  const bool onlyBlue = variant == LineVariant::onlyBlue;
  const float shown = onlyBlue ? magBlue : magRed;

  const SexagesimalPosition pos = sexagesimalPosition(star.ra, star.spd);
  const std::int32_t signedDegrees = pos.decNegative ? -pos.decDegrees : pos.decDegrees;
  const std::size_t lineStart = out.size();
  if (full) {
    const ColourClass colour = colourAndClass(magRed, magBlue);
    TextField<5> colourText;
    writeCompiled<colourLayout>(colourText, colour.colourIndex);
    writeCompiled<sexagesimalLayout>(out, number, pos.raHours, pos.raMinutes, pos.raSeconds,
                                     signedDegrees, pos.decMinutes, pos.decSeconds, shown,
                                     colourText.view(), colour.spectralCode, magBlue,
                                     combinedMagnitude(magRed, magBlue));
  } else {
    writeCompiled<sexagesimalLayout>(
        out, number, pos.raHours, pos.raMinutes, pos.raSeconds, signedDegrees, pos.decMinutes,
        pos.decSeconds, shown, std::string_view(" "), std::string_view(onlyBlue ? "XB" : "XR"));
  }
  // A declination between -1 and 0 degrees writes "+00"; the sign column
  // follows decNegative all the same.
  if (pos.decNegative && pos.decDegrees == 0) out[lineStart + signColumn - 1] = '-';
  // The line ends at its last character that is not a blank.
  std::size_t lineEnd = out.size();
  while (lineEnd > lineStart && out[lineEnd - 1] == ' ') --lineEnd;
  out.resize(lineEnd);
  return true;
}

// Appends the decimal line of star to out (without its line end): the
// compact one for style letter "S", else the plain one, numbered number.
void decimalLine(LineBuffer& out, const StarRecord& star, std::int32_t number, char letter) {
  const DecimalPosition pos = decimalPosition(star.ra, star.spd);
  const Magnitudes unpacked = unpackMagnitudes(star.magWord);
  if (letter == 'S') {
    const float magCompact =
        compactMagnitude(markMissing(unpacked.magRed), markMissing(unpacked.magBlue));
    writeCompiled<compactLayout>(out, magCompact, pos.raDecimalDeg, pos.decDecimalDeg);
  } else {
    writeCompiled<plainLayout>(out, number, pos.raDecimalDeg, pos.decDecimalDeg, unpacked.magRed,
                               unpacked.magBlue);
  }
}

// The stream that a star's line goes to.
OutStream& destinationOf(RunState& run) {
  return run.vyp.digit == '1' && run.dialogueMode() ? run.listing : run.output;
}

// Whether the lines of the run's style take a number from nsav.
bool numbered(const StyleCode& vyp) {
  return vyp.digit == '1' || vyp.letter != 'S';
}

// Appends star's line, if it has one, with its line end to out; gives
// whether it had one.
bool appendLine(LineBuffer& out, const StarRecord& star, std::int32_t number, const RunState& run) {
  if (run.vyp.digit == '1') {
    if (!sexagesimalLine(out, star, number, run.maglim)) return false;
  } else {
    decimalLine(out, star, number, run.vyp.letter);
  }
  out.push_back('\n');
  return true;
}

// Whether the sexagesimal listing lists a star.
bool listed(const StarRecord& star, float maglim) {
  const Magnitudes m = unpackMagnitudes(star.magWord);
  return sexagesimalVariant(markMissing(m.magRed), markMissing(m.magBlue), maglim) !=
         LineVariant::none;
}

// A long run of stars is formatted in blocks on other threads while this one
// writes the finished blocks out in order; a few blocks per thread are in
// hand at any time.
constexpr std::int64_t blockRecords = 2048;
constexpr std::int64_t blocksPerWorker = 4;
constexpr int mostWorkers = 4;
// Fewer stars go on one thread: starting threads would cost more.
constexpr std::int64_t severalThreadsFrom = 8 * blockRecords;
// The longest line and its line end, and the field writers' room.
constexpr std::size_t blockBytes = blockRecords * 64 + 64;
// Finished blocks go out together up to about this many bytes.
constexpr std::size_t writeBytes = std::size_t{1} << 20;

// The cores this process may run on.
int usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return CPU_COUNT(&cores);
}

// The blocks of one run of stars: each formatted once, by whichever worker
// takes it, into one of the slots, which the writer hands back in order.
class BlockLister {
 public:
  BlockLister(const RunState& run, const HeldRecord* records, std::int64_t count,
              std::vector<std::int32_t> firstNumbers, int workers)
      : run_(run),
        records_(records),
        count_(count),
        blockCount_((count + blockRecords - 1) / blockRecords),
        firstNumbers_(std::move(firstNumbers)),
        slots_(static_cast<std::size_t>(workers * blocksPerWorker)) {
    for (Slot& slot : slots_) slot.text.reserve(blockBytes);
  }
  BlockLister(const BlockLister&) = delete;
  BlockLister& operator=(const BlockLister&) = delete;

  // Starts up to workers threads; gives how many started.
  int start(int workers) {
    for (int w = 0; w < workers; ++w) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // the work goes on with the threads there are
      }
    }
    return static_cast<int>(threads_.size());
  }

  // Writes the blocks to destination in order as they are finished.
  // While the next block is not finished, this thread formats one itself
  // when there is one that nobody has taken and whose slot is free. The
  // finished blocks that follow it go out with it, in one write of up to
  // about a megabyte.
  void writeTo(OutStream& destination) {
    const auto slotCount = static_cast<std::int64_t>(slots_.size());
    std::int64_t block = 0;
    while (block < blockCount_) {
      Slot& slot = slotOf(block);
      for (std::int64_t ready = slot.ready.load(); ready != block + 1; ready = slot.ready.load()) {
        std::int64_t next = next_.load();
        if (next < blockCount_ && next - block < slotCount &&
            next_.compare_exchange_strong(next, next + 1)) {
          format(next);
        } else {
          slot.ready.wait(ready);
        }
      }
      std::array<LineBuffer*, OutStream::maxBlocks> texts{};
      std::size_t count = 0;
      std::size_t bytes = 0;
      std::int64_t end = block;
      do {
        LineBuffer& text = slotOf(end).text;
        texts[count++] = &text;
        bytes += text.size();
        ++end;
      } while (end < blockCount_ && count < texts.size() && bytes < writeBytes &&
               slotOf(end).ready.load() == end + 1);
      mustWrite(destination.writeLines({texts.data(), count}), destination);
      written_.store(end);
      written_.notify_all();
      block = end;
    }
  }

  // Stops the workers (when the writer ended early, they are between
  // blocks or waiting for a slot) and waits for them.
  ~BlockLister() {
    stopped_.store(true);
    // No worker waits for a slot any longer.
    written_.store(blockCount_ + static_cast<std::int64_t>(slots_.size()));
    written_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  // Each slot, and each shared counter, in a cache line of its own: the
  // worker that fills a slot would otherwise slow down every other thread
  // that touches its line.
  struct alignas(64) Slot {
    LineBuffer text;
    std::atomic<std::int64_t> ready{0};  // the block it holds, plus one
  };

  Slot& slotOf(std::int64_t block) {
    return slots_[static_cast<std::size_t>(block % static_cast<std::int64_t>(slots_.size()))];
  }

  void work() {
    for (;;) {
      const std::int64_t block = next_.fetch_add(1);
      if (block >= blockCount_) return;
      // The slot is free once the writer is done with the block before it.
      const auto slotCount = static_cast<std::int64_t>(slots_.size());
      for (std::int64_t done = written_.load(); block - done >= slotCount; done = written_.load()) {
        if (stopped_.load()) return;
        written_.wait(done);
      }
      if (stopped_.load()) return;
      format(block);
    }
  }

  // Formats a block into its slot, which is free, and marks it finished.
  void format(std::int64_t block) {
    Slot& slot = slotOf(block);
    // Formatted into a buffer of this thread's own while it fills.
    LineBuffer text = std::move(slot.text);
    std::int32_t number = firstNumbers_[static_cast<std::size_t>(block)];
    const std::int64_t end = std::min(count_, (block + 1) * blockRecords);
    for (std::int64_t k = block * blockRecords; k < end; ++k) {
      if (appendLine(text, records_[k].record, number, run_) && numbered(run_.vyp)) ++number;
    }
    slot.text = std::move(text);
    slot.ready.store(block + 1);
    slot.ready.notify_all();
  }

  const RunState& run_;
  const HeldRecord* records_;
  std::int64_t count_;
  std::int64_t blockCount_;
  std::vector<std::int32_t> firstNumbers_;  // of each block
  std::vector<Slot> slots_;
  alignas(64) std::atomic<std::int64_t> next_{0};
  alignas(64) std::atomic<std::int64_t> written_{0};
  alignas(64) std::atomic<bool> stopped_{false};
  std::vector<std::thread> threads_;
};

// Lists a long run of stars on several threads; gives false, having listed
// nothing, when no thread could be started.
bool listOnSeveralThreads(RunState& run, OutStream& destination, const HeldRecord* records,
                          std::int64_t count, bool allListed, int workers) {
  // The first number of each block: as many lines come before it as its
  // predecessors list.
  const std::int64_t blockCount = (count + blockRecords - 1) / blockRecords;
  std::vector<std::int32_t> firstNumbers(static_cast<std::size_t>(blockCount));
  std::int32_t number = run.query.nsav;
  for (std::int64_t block = 0; block < blockCount; ++block) {
    firstNumbers[static_cast<std::size_t>(block)] = number;
    const std::int64_t end = std::min(count, (block + 1) * blockRecords);
    if (!numbered(run.vyp)) continue;
    if (run.vyp.digit == '1' && !allListed) {
      for (std::int64_t k = block * blockRecords; k < end; ++k) {
        if (listed(records[k].record, run.maglim)) ++number;
      }
    } else {
      number += static_cast<std::int32_t>(end - block * blockRecords);
    }
  }
  BlockLister lister(run, records, count, std::move(firstNumbers), workers);
  if (lister.start(workers) == 0) return false;
  lister.writeTo(destination);
  run.query.nsav = number;
  return true;
}

}  // namespace

void saveit(RunState& run, const StarRecord& star) {
  if (run.dialogueMode() && !run.openfile) askForListingFile(run);
  OutStream& destination = destinationOf(run);
  LineBuffer& out = destination.buffer();
  if (run.vyp.digit == '1') {
    if (!sexagesimalLine(out, star, run.query.nsav, run.maglim)) return;
  } else {
    decimalLine(out, star, run.query.nsav, run.vyp.letter);
  }
  if (numbered(run.vyp)) ++run.query.nsav;
  mustWrite(destination.endLine(), destination);
}

void listStars(RunState& run, const HeldRecord* records, std::int64_t count, bool allListed) {
  // The first star brings the listing-file question; a stream that shows
  // each line as it is written (a terminal) gets them one by one.
  const bool questionToCome = run.dialogueMode() && !run.openfile;
  if (!questionToCome && count >= severalThreadsFrom) {
    OutStream& destination = destinationOf(run);
    // One thread writing and one formatting gain less than handing the
    // blocks from one to the other costs: it takes two that format.
    const int workers = std::min(usableCores() - 1, mostWorkers);
    if (workers >= 2 && !destination.lineBuffered() &&
        listOnSeveralThreads(run, destination, records, count, allListed, workers)) {
      return;
    }
  }
  for (std::int64_t k = 0; k < count; ++k) saveit(run, records[k].record);
}

void closeListing(RunState& run) {
  if (run.listing.isOpen()) mustWrite(run.listing.close(), run.listing);
}

}  // namespace vesk
