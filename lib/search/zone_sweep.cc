#include "search/zone_sweep.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "catalogue/cio.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vesk {

namespace {

constexpr std::int32_t always = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();

// Records turned into right ascensions and distances at once: they stay in
// the processor's nearest cache while they are swept.
constexpr std::int64_t blockRecords = 2048;

bool haveEightAtATime() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

ZoneSweep::ZoneSweep(std::int64_t bufferRecords, SweepMethod method)
    : buffer_(bufferRecords),
      eightAtATime_(method == SweepMethod::best && haveEightAtATime()),
      ra_(blockRecords),
      spd_(blockRecords) {}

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
  if (high >= low) {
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
}

void ZoneSweep::leavePiece() {
  for (const std::int32_t stripe : slotStripes_) {
    const auto s = static_cast<std::size_t>(stripe);
    slotOf_[s] = -1;
    wake_[s] = wakeOf(stripe);
  }
}

void ZoneSweep::take(const Interval& interval, std::int64_t i) {
  // The cone search reads only the bins of the interval.
  if (bin_ < interval.binFirst || bin_ > interval.binLast) return;
  const StarRecord& record = records_[i];
  candidates_.push_back({&interval,
                         {ra_[static_cast<std::size_t>(i)], spd_[static_cast<std::size_t>(i)],
                          fromDiskOrder(record.magWord)},
                         firstNumber_ + i});
}

// Opens the entries that have begun, closes from the window's front those
// that have ended, and tries the record against the rest.
void ZoneSweep::tryEntries(std::int64_t i, Entry* entries, Slot& slot) {
  const std::int32_t ra = ra_[static_cast<std::size_t>(i)];
  const std::int32_t spd = spd_[static_cast<std::size_t>(i)];
  while (slot.next < slot.end && entries[slot.next].raLow <= ra) ++slot.next;
  while (slot.window < slot.next && entries[slot.window].raHigh < ra) ++slot.window;
  for (std::uint32_t k = slot.window; k < slot.next; ++k) {
    const Entry& entry = entries[k];
    if (entry.raHigh >= ra && spd >= entry.spdLow && spd <= entry.spdHigh) {
      take(*entry.interval, i);
    }
  }
}

void ZoneSweep::visit(std::int64_t i, std::int32_t stripe) {
  const auto s = static_cast<std::size_t>(stripe);
  const std::int32_t ra = ra_[static_cast<std::size_t>(i)];
  if (ra >= wake_[s]) {
    const std::int32_t slotIndex = slotOf_[s];
    std::int32_t wake = wakeOf(stripe);
    if (slotIndex >= 0) {
      Slot& slot = slots_[static_cast<std::size_t>(slotIndex)];
      tryEntries(i, entries_.data(), slot);
      if (slot.window < slot.next) {
        wake = always;
      } else if (slot.next < slot.end) {
        wake = std::min(wake, entries_[slot.next].raLow);
      }
    }
    if (wake == always) {
      const std::int32_t spd = spd_[static_cast<std::size_t>(i)];
      for (std::size_t k = zone_->fullStripeStart[s]; k < zone_->fullStripeStart[s + 1]; ++k) {
        const Interval& interval = zone_->full[zone_->fullInStripe[k]];
        if (spd >= interval.spdLow && spd <= interval.spdHigh && ra >= interval.raLow &&
            ra <= interval.raHigh) {
          take(interval, i);
        }
      }
    }
    wake_[s] = wake;
  }
  if (ra >= tallWake_) {
    tryEntries(i, tall_.data(), tallSlot_);
    const std::int32_t spd = spd_[static_cast<std::size_t>(i)];
    for (const Entry& entry : fullTall_) {
      if (spd >= entry.spdLow && spd <= entry.spdHigh && ra >= entry.raLow && ra <= entry.raHigh) {
        take(*entry.interval, i);
      }
    }
    if (!fullTall_.empty() || tallSlot_.window < tallSlot_.next) {
      tallWake_ = always;
    } else {
      tallWake_ = tallSlot_.next < tallSlot_.end ? tall_[tallSlot_.next].raLow : never;
    }
  }
}

void ZoneSweep::sweepSingly(std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int32_t stripe = zone_->stripes.of(spd_[static_cast<std::size_t>(i)]);
    const std::int32_t ra = ra_[static_cast<std::size_t>(i)];
    if (ra >= wake_[static_cast<std::size_t>(stripe)] || ra >= tallWake_) visit(i, stripe);
  }
}

#if defined(__x86_64__)
// Eight records at a time: their stripes worked out as Stripes::of does,
// each stripe's wake fetched, and only the records at or past theirs
// visited. A visit can lower a stripe's wake only for a record at or past
// it, so the records after it in the eight, at least as far on, are
// visited anyway.
__attribute__((target("avx2"))) void sweepEightAvx2(
    ZoneSweep& sweep, std::int64_t n, const std::int32_t* ra, const std::int32_t* spd,
    const std::int32_t* wake, const std::int32_t& tallWake, const Stripes& stripes,
    void (*visit)(ZoneSweep&, std::int64_t, std::int32_t)) {
  const __m256i base = _mm256_set1_epi32(stripes.base());
  const __m256i top = _mm256_set1_epi32(stripes.base() + zoneHeight);
  const __m256 scale = _mm256_set1_ps(stripes.scale());
  const __m256i lastStripe = _mm256_set1_epi32(stripes.count() - 1);
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spd + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ra + i));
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
    _mm256_store_si256(reinterpret_cast<__m256i*>(stripeOf), stripe);
    while (due != 0) {
      const int j = std::countr_zero(due);
      due &= due - 1;
      visit(sweep, i + j, stripeOf[j]);
    }
  }
  for (; i < n; ++i) {
    const std::int32_t s = stripes.of(spd[i]);
    if (ra[i] >= wake[s] || ra[i] >= tallWake) visit(sweep, i, s);
  }
}
#endif

void ZoneSweep::sweepEight(std::int64_t n) {
#if defined(__x86_64__)
  sweepEightAvx2(
      *this, n, ra_.data(), spd_.data(), wake_.data(), tallWake_, zone_->stripes,
      [](ZoneSweep& sweep, std::int64_t i, std::int32_t stripe) { sweep.visit(i, stripe); });
#else
  sweepSingly(n);
#endif
}

void ZoneSweep::sweep(const StarRecord* records, std::int64_t n, std::int32_t bin,
                      std::int64_t firstNumber) {
  bin_ = bin;
  for (std::int64_t first = 0; first < n; first += blockRecords) {
    const std::int64_t count = std::min(blockRecords, n - first);
    records_ = records + first;
    firstNumber_ = firstNumber + first;
    for (std::int64_t i = 0; i < count; ++i) {
      ra_[static_cast<std::size_t>(i)] = fromDiskOrder(records_[i].ra);
      spd_[static_cast<std::size_t>(i)] = fromDiskOrder(records_[i].spd);
    }
    if (eightAtATime_) {
      sweepEight(count);
    } else {
      sweepSingly(count);
    }
  }
}

}  // namespace vesk
