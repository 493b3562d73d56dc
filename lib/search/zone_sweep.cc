#include "search/zone_sweep.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "catalogue/cio.h"
#include "catalogue/record_lanes.h"

namespace vesk {

namespace {

constexpr std::int32_t always = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();

bool haveEightAtATime() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

ZoneSweep::ZoneSweep(std::int64_t bufferRecords, SweepMethod method)
    : buffer_(bufferRecords), eightAtATime_(method == SweepMethod::best && haveEightAtATime()) {}

std::int32_t ZoneSweep::wakeOf(std::int32_t stripe) const {
  const auto s = static_cast<std::size_t>(stripe);
  return zone_->fullStripeStart[s + 1] > zone_->fullStripeStart[s] ? always : never;
}

void ZoneSweep::enterZone(const ZonePlan& plan) {
  zone_ = &plan;
  const auto count = static_cast<std::size_t>(plan.stripes.count());
  wake_.resize(count);
  for (std::size_t s = 0; s < count; ++s) wake_[s] = wakeOf(static_cast<std::int32_t>(s));
  slotOf_.assign(count, -1);
  fullTall_.clear();
  for (const std::uint32_t f : plan.fullTall) {
    const Interval& interval = plan.full[f];
    fullTall_.push_back(
        {interval.raLow, interval.raHigh, interval.spdLow, interval.spdHigh, &interval});
  }
}

void ZoneSweep::enterPiece(const ZonePlan& plan, const MatchPiece& piece) {
  // Each interval in each of its stripes, the entries of a stripe together
  // and, as the intervals come, by raLow.
  tall_.clear();
  spans_.clear();
  std::int32_t low = plan.stripes.count();
  std::int32_t high = -1;
  for (std::size_t k = piece.intervalsBegin; k < piece.intervalsEnd; ++k) {
    const Interval& interval = plan.intervals[plan.pieceIntervals[k]];
    if (interval.spdHigh - interval.spdLow > plan.tallHeight) {
      tall_.push_back(
          {interval.raLow, interval.raHigh, interval.spdLow, interval.spdHigh, &interval});
      continue;
    }
    const Span span{&interval, plan.stripes.of(interval.spdLow), plan.stripes.of(interval.spdHigh)};
    low = std::min(low, span.first);
    high = std::max(high, span.last);
    spans_.push_back(span);
  }
  slots_.clear();
  slotStripes_.clear();
  entries_.clear();
  std::size_t total = 0;
  for (const Span& span : spans_) total += static_cast<std::size_t>(span.last - span.first) + 1;
  if (total * 8 < static_cast<std::size_t>(high - low + 1)) {
    // Few entries over many stripes: the stripes in use, sorted, rather
    // than a count for every stripe between.
    keyed_.clear();
    for (std::size_t k = 0; k < spans_.size(); ++k) {
      for (std::int32_t s = spans_[k].first; s <= spans_[k].last; ++s) {
        keyed_.push_back((std::uint64_t{static_cast<std::uint32_t>(s)} << 32) | k);
      }
    }
    std::sort(keyed_.begin(), keyed_.end());
    for (const std::uint64_t key : keyed_) {
      const auto stripe = static_cast<std::int32_t>(key >> 32);
      const Interval& interval = *spans_[static_cast<std::size_t>(key & 0xFFFFFFFFu)].interval;
      const auto at = static_cast<std::uint32_t>(entries_.size());
      if (slotStripes_.empty() || slotStripes_.back() != stripe) {
        slotOf_[static_cast<std::size_t>(stripe)] = static_cast<std::int32_t>(slots_.size());
        slots_.push_back({at, at, at, at});
        slotStripes_.push_back(stripe);
      }
      entries_.push_back(
          {interval.raLow, interval.raHigh, interval.spdLow, interval.spdHigh, &interval});
      slots_.back().end = at + 1;
    }
  } else if (high >= low) {
    starts_.assign(static_cast<std::size_t>(high - low) + 2, 0);
    for (const Span& span : spans_) {
      for (std::int32_t s = span.first; s <= span.last; ++s) {
        ++starts_[static_cast<std::size_t>(s - low) + 1];
      }
    }
    for (std::size_t s = 1; s < starts_.size(); ++s) starts_[s] += starts_[s - 1];
    entries_.resize(starts_.back());
    for (std::int32_t s = low; s <= high; ++s) {
      const std::uint32_t begin = starts_[static_cast<std::size_t>(s - low)];
      const std::uint32_t end = starts_[static_cast<std::size_t>(s - low) + 1];
      if (begin == end) continue;
      slotOf_[static_cast<std::size_t>(s)] = static_cast<std::int32_t>(slots_.size());
      slots_.push_back({begin, end, begin, begin});
      slotStripes_.push_back(s);
    }
    for (const Span& span : spans_) {
      const Interval& interval = *span.interval;
      const Entry entry{interval.raLow, interval.raHigh, interval.spdLow, interval.spdHigh,
                        &interval};
      for (std::int32_t s = span.first; s <= span.last; ++s) {
        entries_[starts_[static_cast<std::size_t>(s - low)]++] = entry;
      }
    }
  }
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    const auto s = static_cast<std::size_t>(slotStripes_[k]);
    wake_[s] = std::min(wake_[s], entries_[slots_[k].begin].raLow);
  }
  tallSlot_ = {0, static_cast<std::uint32_t>(tall_.size()), 0, 0};
  tallWake_ = !fullTall_.empty() ? always : tall_.empty() ? never : tall_.front().raLow;
  // Records can be passed over only where no full interval lies.
  skips_ = plan.full.empty();
  nextStart_ = piece.intervalsBegin;
  startsEnd_ = piece.intervalsEnd;
  reach_ = std::numeric_limits<std::int32_t>::min();
}

void ZoneSweep::leavePiece() {
  for (const std::int32_t stripe : slotStripes_) {
    const auto s = static_cast<std::size_t>(stripe);
    slotOf_[s] = -1;
    wake_[s] = wakeOf(stripe);
  }
}

void ZoneSweep::take(const Interval& interval, const Record& record) {
  // The cone search reads only the bins of the interval.
  if (bin_ < interval.binFirst || bin_ > interval.binLast) return;
  candidates_.push_back({&interval,
                         {record.ra, record.spd, fromDiskOrder(records_[record.index].magWord)},
                         firstNumber_ + record.index});
}

// Opens the entries that have begun, closes from the window's front those
// that have ended, and tries the record against the rest.
void ZoneSweep::tryEntries(const Record& record, Entry* entries, Slot& slot) {
  const std::int32_t ra = record.ra;
  const std::int32_t spd = record.spd;
  while (slot.next < slot.end && entries[slot.next].raLow <= ra) ++slot.next;
  while (slot.window < slot.next && entries[slot.window].raHigh < ra) ++slot.window;
  for (std::uint32_t k = slot.window; k < slot.next; ++k) {
    const Entry& entry = entries[k];
    if (entry.raHigh >= ra && spd >= entry.spdLow && spd <= entry.spdHigh) {
      take(*entry.interval, record);
    }
  }
}

void ZoneSweep::visit(const Record& record, std::int32_t stripe) {
  const auto s = static_cast<std::size_t>(stripe);
  const std::int32_t ra = record.ra;
  const std::int32_t spd = record.spd;
  if (ra >= wake_[s]) {
    const std::int32_t slotIndex = slotOf_[s];
    std::int32_t wake = wakeOf(stripe);
    if (slotIndex >= 0) {
      Slot& slot = slots_[static_cast<std::size_t>(slotIndex)];
      tryEntries(record, entries_.data(), slot);
      if (slot.window < slot.next) {
        wake = always;
      } else if (slot.next < slot.end) {
        wake = std::min(wake, entries_[slot.next].raLow);
      }
    }
    if (wake == always) {
      for (std::size_t k = zone_->fullStripeStart[s]; k < zone_->fullStripeStart[s + 1]; ++k) {
        const Interval& interval = zone_->full[zone_->fullInStripe[k]];
        if (spd >= interval.spdLow && spd <= interval.spdHigh && ra >= interval.raLow &&
            ra <= interval.raHigh) {
          take(interval, record);
        }
      }
    }
    wake_[s] = wake;
  }
  if (ra >= tallWake_) {
    tryEntries(record, tall_.data(), tallSlot_);
    for (const Entry& entry : fullTall_) {
      if (spd >= entry.spdLow && spd <= entry.spdHigh && ra >= entry.raLow && ra <= entry.raHigh) {
        take(*entry.interval, record);
      }
    }
    if (!fullTall_.empty() || tallSlot_.window < tallSlot_.next) {
      tallWake_ = always;
    } else {
      tallWake_ = tallSlot_.next < tallSlot_.end ? tall_[tallSlot_.next].raLow : never;
    }
  }
}

void ZoneSweep::sweepSingly(std::int64_t first, std::int64_t n) {
  for (std::int64_t i = first; i < n; ++i) {
    const Record record{i, fromDiskOrder(records_[i].ra), fromDiskOrder(records_[i].spd)};
    const std::int32_t stripe = zone_->stripes.of(record.spd);
    if (record.ra >= wake_[static_cast<std::size_t>(stripe)] || record.ra >= tallWake_) {
      visit(record, stripe);
    }
  }
}

#if defined(__x86_64__)
// Eight records at a time, straight from the records as read: their right
// ascensions and distances in lanes, their stripes worked out as
// Stripes::of does, each stripe's wake fetched, and only the records at or
// past theirs visited. A visit can lower a stripe's wake only for a record
// at or past it, so the records after it in the eight, at least as far on,
// are visited anyway. Looks at records from first on, eight at a time, and
// gives where it stopped: fewer than eight before n.
__attribute__((target("avx2"))) std::int64_t sweepEightAvx2(
    ZoneSweep& sweep, const StarRecord* records, std::int64_t first, std::int64_t n,
    const std::int32_t* wake, const std::int32_t& tallWake, const Stripes& stripes,
    void (*visit)(ZoneSweep&, std::int64_t, std::int32_t, std::int32_t, std::int32_t)) {
  const lanes::FieldShuffle raField = lanes::raShuffle();
  const lanes::FieldShuffle spdField = lanes::spdShuffle();
  const __m256i base = _mm256_set1_epi32(stripes.base());
  const __m256i top = _mm256_set1_epi32(stripes.base() + zoneHeight);
  const __m256 scale = _mm256_set1_ps(stripes.scale());
  const __m256i lastStripe = _mm256_set1_epi32(stripes.count() - 1);
  std::int64_t i = first;
  for (; i + 8 <= n; i += 8) {
    const lanes::EightRecords eight = lanes::loadEight(records + i);
    const __m256i r = lanes::gather(raField, eight);
    const __m256i d = lanes::gather(spdField, eight);
    const __m256i offset = _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(d, base), top), base);
    const __m256i stripe = _mm256_min_epi32(
        _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(offset), scale)), lastStripe);
    const __m256i w = _mm256_i32gather_epi32(wake, stripe, 4);
    // Not yet at the wake: wake > ra, both for the stripe and for the
    // tall intervals.
    const __m256i waiting = _mm256_and_si256(_mm256_cmpgt_epi32(w, r),
                                             _mm256_cmpgt_epi32(_mm256_set1_epi32(tallWake), r));
    auto due = static_cast<unsigned>(~_mm256_movemask_ps(_mm256_castsi256_ps(waiting))) & 0xFFu;
    if (due == 0) continue;
    alignas(32) std::int32_t stripeOf[8];
    alignas(32) std::int32_t raOf[8];
    alignas(32) std::int32_t spdOf[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(stripeOf), stripe);
    _mm256_store_si256(reinterpret_cast<__m256i*>(raOf), r);
    _mm256_store_si256(reinterpret_cast<__m256i*>(spdOf), d);
    while (due != 0) {
      const int j = std::countr_zero(due);
      due &= due - 1;
      visit(sweep, i + j, raOf[j], spdOf[j], stripeOf[j]);
    }
  }
  return i;
}
#endif

void ZoneSweep::sweepEight(std::int64_t first, std::int64_t n) {
  std::int64_t done = first;
#if defined(__x86_64__)
  done = sweepEightAvx2(
      *this, records_, first, n, wake_.data(), tallWake_, zone_->stripes,
      [](ZoneSweep& sweep, std::int64_t i, std::int32_t ra, std::int32_t spd, std::int32_t stripe) {
        sweep.visit({i, ra, spd}, stripe);
      });
#endif
  sweepSingly(done, n);
}

void ZoneSweep::sweepPart(std::int64_t first, std::int64_t end) {
  if (eightAtATime_) {
    sweepEight(first, end);
  } else {
    sweepSingly(first, end);
  }
}

void ZoneSweep::sweep(const StarRecord* records, std::int64_t n, std::int32_t bin,
                      std::int64_t firstNumber) {
  bin_ = bin;
  records_ = records;
  firstNumber_ = firstNumber;
  if (!skips_) {
    sweepPart(0, n);
    return;
  }
  const auto raAt = [records](std::int64_t i) { return fromDiskOrder(records[i].ra); };
  // The first record from i on whose right ascension is at least ra.
  const auto firstFrom = [records, n](std::int64_t i, std::int64_t ra) {
    return std::lower_bound(records + i, records + n, ra,
                            [](const StarRecord& r, std::int64_t value) {
                              return fromDiskOrder(r.ra) < value;
                            }) -
           records;
  };
  // The intervals by raLow: those before nextStart_ have begun by the
  // record in hand, and reach at most reach_. Records past every reach and
  // before the next start lie in no interval: they are passed over.
  const auto begin = [this](std::int32_t ra) {
    while (nextStart_ < startsEnd_ &&
           zone_->intervals[zone_->pieceIntervals[nextStart_]].raLow <= ra) {
      reach_ = std::max(reach_, zone_->intervals[zone_->pieceIntervals[nextStart_]].raHigh);
      ++nextStart_;
    }
  };
  std::int64_t i = 0;
  while (i < n) {
    begin(raAt(i));
    if (raAt(i) > reach_) {
      if (nextStart_ == startsEnd_) return;
      i = firstFrom(i, zone_->intervals[zone_->pieceIntervals[nextStart_]].raLow);
      continue;
    }
    // Up to the first record past every reach, counting the intervals that
    // begin on the way.
    std::int64_t end = firstFrom(i, std::int64_t{reach_} + 1);
    while (end < n) {
      begin(raAt(end));
      if (raAt(end) > reach_) break;
      end = firstFrom(end, std::int64_t{reach_} + 1);
    }
    sweepPart(i, end);
    i = end;
  }
}

}  // namespace vesk
