/*
 * Checks RecordSkipper::firstToLookAt on random boxes and records against a one-record rule
 * applied to the host-order values. The skipper sees the same records in disk order and runs in
 * each way the processor can run. Its result must be right from both sides: no record before it
 * needs a look, and it does not stop early at a full group that could have been passed over.
 */
#include "catalogue/record_skip.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "catalogue/cio.h"

namespace vesk {
namespace {

// The scan's own rule, one record at a time, on host-order values.
bool needsLook(const StarRecord& r, const Box& box) {
  // The order matters: a record past raHigh needs a look whatever its spd, because it is what ends
  // the scan.
  if (r.ra < box.raLow) return false;
  if (r.ra > box.raHigh) return true;
  return r.spd >= box.spdLow && r.spd <= box.spdHigh;
}

StarRecord inDiskOrder(const StarRecord& r) {
  return {fromDiskOrder(r.ra), fromDiskOrder(r.spd), fromDiskOrder(r.magWord)};
}

TEST(RecordSkip, PassesOverExactlyTheGroupsThatNeedNoLook) {
  std::mt19937 random(42);
  std::vector<SkipMethod> methods = {SkipMethod::plain, SkipMethod::best};
  // The byte-shuffle way is forced only where the processor reports SSSE3; best has to choose for
  // itself.
  if (__builtin_cpu_supports("ssse3")) methods.push_back(SkipMethod::shuffled);
  for (int round = 0; round < 2000; ++round) {
    // Values near the limits, negative ones and both signs of large ones.
    std::uniform_int_distribution<std::int32_t> near(-50, 50);
    const Box box{1000 + near(random), 2000 + near(random), 500 + near(random), 600 + near(random)};
    const auto n = static_cast<std::int64_t>(random() % 40);
    std::vector<StarRecord> host(static_cast<std::size_t>(n));
    for (StarRecord& r : host) {
      const int kind = static_cast<int>(random() % 8);
      r.ra = kind == 0 ? static_cast<std::int32_t>(random())
                       : 990 + static_cast<std::int32_t>(random() % 1030);
      r.spd = kind == 1 ? static_cast<std::int32_t>(random())
                        : 480 + static_cast<std::int32_t>(random() % 140);
      r.magWord = static_cast<std::int32_t>(random());
      // Most records pass: only some stay in the declination band.
      if (random() % 4 != 0) r.spd += 200;
    }
    std::vector<StarRecord> disk;
    for (const StarRecord& r : host) disk.push_back(inDiskOrder(r));
    // Starting at 0 to 4 makes the groups of four begin at places other than multiples of four.
    const auto start = static_cast<std::int64_t>(random() % 5);
    if (start > n) continue;
    for (const SkipMethod method : methods) {
      SCOPED_TRACE(::testing::Message()
                   << "round " << round << " method " << static_cast<int>(method));
      const std::int64_t got = RecordSkipper(box, method).firstToLookAt(disk.data(), start, n);
      ASSERT_GE(got, start);
      ASSERT_EQ(0, (got - start) % 4);
      for (std::int64_t k = start; k < got; ++k) ASSERT_FALSE(needsLook(host[k], box)) << k;
      // Only a full group can be held against the skipper. With start 3 and n 12 it may pass 3 to
      // 6 and 7 to 10 and give 11; the single record left is the caller's, so nothing more is
      // asked.
      if (got + 4 <= n) {
        bool anyNeeds = false;
        for (std::int64_t k = got; k < got + 4; ++k) anyNeeds = anyNeeds || needsLook(host[k], box);
        ASSERT_TRUE(anyNeeds) << got;
      }
    }
    // The records stay in disk order, untouched.
    for (std::size_t k = 0; k < host.size(); ++k) ASSERT_EQ(inDiskOrder(host[k]).ra, disk[k].ra);
  }
}

}  // namespace
}  // namespace vesk
