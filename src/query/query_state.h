#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "format/catalogue_format.h"

namespace vesk {

// Room in the plan: at most 2 segments are used; every one of the 24 zones can
// be a band, so boxes of any half-size fit.
constexpr int maxSegments = 10;
constexpr int maxBands = zoneCount;
// Records in one chunk of a star file: the most that the scan holds back.
constexpr std::int32_t chunkRecords = 640000;

// The style digit ('1' sexagesimal listing, '0' decimal lines) and the style
// letter ('R', 'B', 'V', or 'S' for the compact decimal line).
struct StyleCode {
  char digit = '1';
  char letter = 'R';
};

// A record that a scan holds back until its chunk has been read whole: in
// host order, with its index in the chunk (from 1).
struct HeldRecord {
  StarRecord record;
  std::int32_t index;
};

// The star buffer, allocated once for the run: a piece of a chunk as it is
// read, small enough to stay in the processor's cache while its records are
// tested, and room for every record of a chunk that the scan holds back.
// Only as much of the held records' room is touched as they fill.
class StarBuffer {
 public:
  // Records in a piece: 192 KB.
  static constexpr std::int64_t pieceRecords = 16384;

  StarBuffer();
  ~StarBuffer();
  StarBuffer(const StarBuffer&) = delete;
  StarBuffer& operator=(const StarBuffer&) = delete;

  StarRecord* piece() { return piece_.get(); }
  // Room for chunkRecords held records.
  HeldRecord* held() { return held_; }

 private:
  std::unique_ptr<StarRecord[]> piece_;
  HeldRecord* held_ = nullptr;
  void* mapping_ = nullptr;                      // the held records' own pages, or
  std::unique_ptr<HeldRecord[]> heldOnTheHeap_;  // where they could not be had
};

// What more than one routine of a run touches: the plan, the loaded
// accelerator table, the star buffer and the listing counter.
struct QueryState {
  std::array<double, maxSegments> raStart{};  // degrees
  std::array<double, maxSegments> raEnd{};
  std::array<double, maxBands> decLow{};  // degrees, clipped to the band's zone
  std::array<double, maxBands> decHigh{};
  std::int32_t segmentCount = 0;
  std::int32_t bandCount = 0;
  std::array<std::int32_t, maxBands> zoneNumber{};  // 75 x zone index
  AcceleratorTable table;                           // of the loaded zone
  std::int32_t loadedZone = -1;
  StarBuffer stars;  // a piece of a chunk and the records held back of it
  std::int32_t nsav = 0;
};

}  // namespace vesk
