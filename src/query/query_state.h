#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/catalogue_format.h"

namespace vesk {

// Room in the plan: at most 2 segments are used; every one of the 24 zones can
// be a band, so boxes of any half-size fit.
constexpr int maxSegments = 10;
constexpr int maxBands = zoneCount;
// Records in one chunk of a star file: the star buffer holds one chunk.
constexpr std::int32_t chunkRecords = 640000;

// The style digit ('1' sexagesimal listing, '0' decimal lines) and the style
// letter ('R', 'B', 'V', or 'S' for the compact decimal line).
struct StyleCode {
  char digit = '1';
  char letter = 'R';
};

// The star buffer: chunkRecords records, allocated once for the run. A large
// chunk read into fresh small pages costs more in page faults and address
// translation than the read itself, and a small one into a fresh huge page
// costs the clearing of 2 MB: so the memory is asked for in huge pages, where
// the system gives them, once a chunk of at least half a megabyte is read.
class StarBuffer {
 public:
  StarBuffer();
  ~StarBuffer();
  StarBuffer(const StarBuffer&) = delete;
  StarBuffer& operator=(const StarBuffer&) = delete;

  StarRecord* get() { return records_; }
  // Readies the buffer for a chunk of byteCount bytes.
  void prepare(std::size_t byteCount);
  StarRecord& operator[](std::size_t i) { return records_[i]; }
  const StarRecord& operator[](std::size_t i) const { return records_[i]; }

 private:
  StarRecord* records_ = nullptr;
  void* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
  bool hugePagesAsked_ = false;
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
  StarBuffer stars;  // one chunk of a star file
  std::int32_t nsav = 0;
};

}  // namespace vesk
