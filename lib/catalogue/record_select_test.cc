/*
 * Checks RecordSelector against a plain reference that walks host-order records one at a time and
 * decodes the magnitudes of those inside the box. Both tests build host-order records and hand
 * them to one shared comparison, which makes a disk-order copy, runs the selector by each method
 * the processor can take, and compares the stop place, the count and the held records with the
 * reference. One test draws small random boxes and records; the other runs a million magnitude
 * words through one wide box, so that the filter alone decides.
 */
#include "catalogue/record_select.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "catalogue/cio.h"
#include "catalogue/star_decoding.h"

namespace vesk {
namespace {

// Runs the disk-to-host conversion the other way, so it relies on that conversion undoing itself
// when applied twice.
StarRecord inDiskOrder(const StarRecord& r) {
  return {fromDiskOrder(r.ra), fromDiskOrder(r.spd), fromDiskOrder(r.magWord)};
}

struct Selection {
  std::int64_t stop;
  std::vector<HeldRecord> held;
};

// The scan's own rule, one record at a time, on host-order values, with the
// listing test itself for the magnitudes.
Selection plainly(const std::vector<StarRecord>& host, const Box& box, const float* maglim,
                  std::int32_t firstIndex) {
  // Starts at the size, the answer when no record lies past raHigh; an empty list thus gives 0.
  Selection selection{static_cast<std::int64_t>(host.size()), {}};
  for (std::size_t i = 0; i < host.size(); ++i) {
    const StarRecord& r = host[i];
    if (r.ra < box.raLow) continue;
    if (r.ra > box.raHigh) {
      selection.stop = static_cast<std::int64_t>(i);
      break;
    }
    if (r.spd < box.spdLow || r.spd > box.spdHigh) continue;
    if (maglim != nullptr) {
      const Magnitudes m = unpackMagnitudes(r.magWord);
      // A group of 000 becomes 99.99 before the test: word 123 is judged as red 12.3 and blue
      // 99.99.
      if (sexagesimalVariant(markMissing(m.magRed), markMissing(m.magBlue), *maglim) ==
          LineVariant::none) {
        continue;
      }
    }
    selection.held.push_back({r, firstIndex + static_cast<std::int32_t>(i)});
  }
  return selection;
}

std::vector<SelectMethod> methods() {
  std::vector<SelectMethod> all = {SelectMethod::single, SelectMethod::best};
  if (__builtin_cpu_supports("avx2")) all.push_back(SelectMethod::eightAtATime);
  return all;
}

void expectSameSelection(const std::vector<StarRecord>& host, const Box& box, const float* maglim) {
  std::vector<StarRecord> disk;
  for (const StarRecord& r : host) disk.push_back(inDiskOrder(r));
  const std::vector<StarRecord> untouched = disk;
  constexpr std::int32_t firstIndex = 8193;
  const Selection want = plainly(host, box, maglim, firstIndex);
  // Made once, outside the loop, because each selector keeps only a pointer to it.
  const std::optional<MagnitudeFilter> filter =
      maglim != nullptr ? std::optional<MagnitudeFilter>(*maglim) : std::nullopt;
  for (const SelectMethod method : methods()) {
    SCOPED_TRACE(static_cast<int>(method));
    const RecordSelector selector(box, filter ? &*filter : nullptr, method);
    // One slot more than there are records, for the one already held; the selector's own picks
    // start at held[1].
    std::vector<HeldRecord> held(host.size() + 1);
    // Records held before stay.
    held[0] = {{1, 2, 3}, 4};
    std::int64_t heldCount = 1;
    const std::int64_t stop = selector.select(disk.data(), static_cast<std::int64_t>(disk.size()),
                                              firstIndex, held.data(), heldCount);
    EXPECT_EQ(want.stop, stop);
    // A wrong count ends the check here, since the loop below reads held by the expected count.
    ASSERT_EQ(static_cast<std::int64_t>(want.held.size()) + 1, heldCount);
    EXPECT_EQ(4, held[0].index);
    for (std::size_t k = 0; k < want.held.size(); ++k) {
      const HeldRecord& a = want.held[k];
      const HeldRecord& b = held[k + 1];
      if (a.index != b.index || a.record.ra != b.record.ra || a.record.spd != b.record.spd ||
          a.record.magWord != b.record.magWord) {
        FAIL() << "held record " << k << ": index " << b.index << " magWord " << b.record.magWord
               << " instead of index " << a.index << " magWord " << a.record.magWord;
      }
    }
    for (std::size_t k = 0; k < disk.size(); ++k) {
      if (untouched[k].magWord != disk[k].magWord) FAIL() << "record " << k << " was changed";
    }
  }
}

TEST(RecordSelect, PicksWhatTheScanPicksOneRecordAtATime) {
  std::mt19937 random(42);
  const float limits[] = {99.99f, 12.0f, 0.0f};
  for (int round = 0; round < 3000; ++round) {
    // Values near the limits, negative ones and both signs of large ones.
    std::uniform_int_distribution<std::int32_t> near(-50, 50);
    const Box box{1000 + near(random), 2000 + near(random), 500 + near(random), 600 + near(random)};
    std::vector<StarRecord> host(random() % 40);
    for (StarRecord& r : host) {
      const int kind = static_cast<int>(random() % 8);
      // ra is left unsorted, so a record inside the box may follow one past raHigh; neither side
      // may pick it.
      r.ra = kind == 0 ? static_cast<std::int32_t>(random())
                       : 990 + static_cast<std::int32_t>(random() % 1030);
      r.spd = kind == 1 ? static_cast<std::int32_t>(random())
                        : 480 + static_cast<std::int32_t>(random() % 140);
      r.magWord = static_cast<std::int32_t>(random());
      if (kind == 2) r.magWord = static_cast<std::int32_t>(random() % 1000000);
      // This value has no positive counterpart in 32 bits; taken as 2,147,483,648, its groups are
      // red 648 and blue 483.
      if (kind == 3) r.magWord = std::numeric_limits<std::int32_t>::min();
    }
    SCOPED_TRACE(round);
    expectSameSelection(host, box, nullptr);
    expectSameSelection(host, box, &limits[round % 3]);
  }
}

// Every pair of digit groups, all inside the box, with other millions and
// either sign: the filter's bounds, eight at a time, against the listing test.
TEST(RecordSelect, JudgesEveryPairOfDigitGroupsAsTheListingTest) {
  const Box box{0, 2'000'000'000, 0, 2'000'000'000};
  std::vector<StarRecord> host;
  for (std::int32_t blue = 0; blue < 1000; ++blue) {
    for (std::int32_t red = 0; red < 1000; ++red) {
      const std::int32_t millions = (7 * red + 13 * blue) % 2148;
      const std::int64_t magnitude = std::int64_t{millions} * 1'000'000 + blue * 1000 + red;
      // Millions of 2147 with groups above 483647 exceed 32 bits and become the lowest value.
      // Otherwise parity picks the sign: blue 1 and red 2 give millions 27 and the word -27001002.
      const std::int32_t word =
          magnitude > std::numeric_limits<std::int32_t>::max()
              ? std::numeric_limits<std::int32_t>::min()
              : static_cast<std::int32_t>((red + blue) % 2 == 0 ? magnitude : -magnitude);
      // ra rises with blue and stays below raHigh, so no record ends the scan early.
      host.push_back({1000 + blue, 1000 + red, word});
    }
  }
  for (const float maglim : {99.99f, 15.0f, 12.3f, 0.1f, 99.0f, 100.0f}) {
    SCOPED_TRACE(maglim);
    expectSameSelection(host, box, &maglim);
  }
}

}  // namespace
}  // namespace vesk
