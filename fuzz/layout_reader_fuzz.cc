// The two layout reads of the program on arbitrary text, compared read by read
// with a model of the rules: "(A)" into 64 characters (a dialogue answer, with
// an error path and an end path) and "(5X,2I12)" into two integers (an
// accelerator line, with neither path). The first byte chooses the layout.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "catalogue/catalogue_format.h"
#include "fuzz/fuzz_support.h"
#include "text/layout_reader.h"
#include "text/run_end.h"

namespace vesk::fuzz {
namespace {

constexpr Layout answerLayout("(A)");
// Bytes around the targets hold this value, so a stray write shows up as any byte that differs
// from it.
constexpr unsigned char guard = 0xA5;
// Caps the work on inputs with very many lines; most loops end sooner, at the end of input or at a
// RunEnd.
constexpr int maxReads = 300;

// All members are character arrays, so no padding separates them: a write one byte before or past
// value lands in a guard.
struct GuardedAnswer {
  unsigned char before[16];
  char value[64];
  unsigned char after[16];
};

// The 16 guard bytes between the integers keep count aligned without padding, so an overrun of
// first or an underrun of count hits between.
struct GuardedLine {
  unsigned char before[16];
  std::int32_t first;
  unsigned char between[16];
  std::int32_t count;
  unsigned char after[16];
};

// Overwrites the whole object, values included, so callers must set the values afterwards.
template <typename T>
void fillGuards(T& guarded) {
  std::memset(&guarded, guard, sizeof guarded);
}

bool intact(const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != guard) return false;
  }
  return true;
}

// Steps the reader and the model through the same input in lockstep, one read each per pass, so a
// difference is reported at the read where it arises.
void answers(std::string_view raw) {
  const int fd = memoryFile(raw);
  InStream stream(fd, 5, "");
  LineModel model(delivered(raw));
  for (int i = 0; i < maxReads; ++i) {
    GuardedAnswer answer;
    fillGuards(answer);
    // Runs from 0x80 to 0xBF and changes with each read. Both buffers start with it, so the later
    // comparison also proves that a read which stored nothing left the value untouched.
    const char pattern = static_cast<char>(0x80 + i % 64);
    std::memset(answer.value, pattern, sizeof answer.value);
    char want[64];
    std::memset(want, pattern, sizeof want);
    // Taken before the model reads, because that read may itself meet the end; the loop then still
    // makes one further read to test what happens after the end.
    const bool endBefore = model.endMet();
    const LineModel::Outcome outcome = model.readA64(want);

    bool stored = false;
    ReadTarget target{ReadTarget::Kind::chars, answer.value, sizeof answer.value, &stored};
    ReadStatus status = readOk;
    try {
      status = readLayout(stream, answerLayout, {&target, 1}, ReadPaths{true, true});
    } catch (const RunEnd&) {
      fail("(A) with both paths ended the run");
    }
    // Status and storage are separate: 64 characters with no line end after them are stored, yet
    // the status is -1.
    const bool valueStored =
        outcome == LineModel::Outcome::ok || outcome == LineModel::Outcome::end;
    const int wantStatus = outcome == LineModel::Outcome::ok ? 0 : -1;
    check(status == wantStatus, "(A) status " + std::to_string(status) + " at read " +
                                    std::to_string(i) + ", model " + std::to_string(wantStatus));
    check(intact(answer.before, sizeof answer.before) && intact(answer.after, sizeof answer.after),
          "(A) wrote outside its 64 characters");
    check(std::memcmp(answer.value, want, sizeof want) == 0, "(A) value differs from the model");
    check(stored == valueStored, "(A) stored flag differs from the model");
    check(stream.endMet() == model.endMet(), "(A) end-of-input flag differs from the model");
    if (endBefore) {
      check(status == readEnd, "(A) after the end gave a status other than -1");
      break;
    }
  }
  ::close(fd);
}

// With neither path given, an end inside an item or a bad character must throw RunEnd, while an
// end met after both integers were stored still returns -1.
void acceleratorLines(std::string_view raw) {
  const int fd = memoryFile(raw);
  InStream stream(fd, 1, "cat/zone0075.acc");
  LineModel model(delivered(raw));
  for (int i = 0; i < maxReads; ++i) {
    GuardedLine line;
    fillGuards(line);
    // The two start values differ from each other and from read to read, so a swapped, stale or
    // missing store shows up against the model, which starts from the same pair.
    const std::int32_t firstBefore = 0x5A5A0000 + i;
    const std::int32_t countBefore = 0x3C3C0000 + i;
    line.first = firstBefore;
    line.count = countBefore;
    std::int32_t wantFirst = firstBefore;
    std::int32_t wantCount = countBefore;
    int storedByModel = 0;
    const LineModel::Outcome outcome = model.readAccLine(wantFirst, wantCount, storedByModel);

    bool firstStored = false;
    bool countStored = false;
    const ReadTarget targets[] = {
        {ReadTarget::Kind::integer, &line.first, 0, &firstStored},
        {ReadTarget::Kind::integer, &line.count, 0, &countStored},
    };
    bool ended = false;
    ReadStatus status = readOk;
    try {
      status = readLayout(stream, acceleratorLineLayout, targets, ReadPaths{});
    } catch (const RunEnd& end) {
      ended = true;
      check(end.status == 1 && end.channel == EndChannel::errorStream,
            "(5X,2I12) ended the run with the wrong status or channel");
      // The context tells the cases apart: "read start" when the input had already ended, "fmt"
      // when the failure came inside an item.
      std::string want;
      if (outcome == LineModel::Outcome::startEnd) {
        want = diagnostic("read start", "end of file", "1 named cat/zone0075.acc", "(5X,2I12)");
      } else if (outcome == LineModel::Outcome::itemEnd) {
        want = diagnostic("fmt", "end of file", "1 named cat/zone0075.acc", "(5X,2I12)");
      } else if (outcome == LineModel::Outcome::badChar) {
        want =
            diagnostic("fmt", "read unexpected character", "1 named cat/zone0075.acc", "(5X,2I12)");
      } else {
        fail("(5X,2I12) ended the run where the model reads on: read " + std::to_string(i));
      }
      check(end.text == want, "(5X,2I12) diagnostic differs:\n" + end.text + "model:\n" + want);
    }
    if (!ended) {
      check(outcome == LineModel::Outcome::ok || outcome == LineModel::Outcome::end,
            "(5X,2I12) returned where the model ends the run: read " + std::to_string(i));
      const int wantStatus = outcome == LineModel::Outcome::ok ? 0 : -1;
      check(status == wantStatus, "(5X,2I12) status differs from the model");
    }
    // These checks also run after a RunEnd, since earlier items may be stored by then. If the
    // input ends inside the second field, the model counts 1: first is stored and count keeps its
    // start value.
    check(intact(line.before, sizeof line.before) && intact(line.between, sizeof line.between) &&
              intact(line.after, sizeof line.after),
          "(5X,2I12) wrote outside its two integers");
    check(line.first == wantFirst && line.count == wantCount,
          "(5X,2I12) values differ from the model at read " + std::to_string(i) + ": " +
              std::to_string(line.first) + "," + std::to_string(line.count) + " model " +
              std::to_string(wantFirst) + "," + std::to_string(wantCount));
    check(firstStored == (storedByModel >= 1) && countStored == (storedByModel >= 2),
          "(5X,2I12) stored flags differ from the model");
    if (ended) break;
  }
  ::close(fd);
}

}  // namespace
}  // namespace vesk::fuzz

// The selector byte is not part of the text, so a one-byte input tests a read on empty input. An
// even byte such as 66 picks the answers, an odd one such as 65 the accelerator lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    vesk::fuzz::answers(raw);
  } else {
    vesk::fuzz::acceleratorLines(raw);
  }
  return 0;
}
