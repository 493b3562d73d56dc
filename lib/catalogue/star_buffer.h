#pragma once

#include <cstdint>
#include <memory>

#include "catalogue/catalogue_format.h"

namespace vesk {

// Records in one chunk of a star file: the most that a scan holds back.
constexpr std::int32_t chunkRecords = 640000;

// A record that a scan holds back until its chunk has been read whole: in
// host order, with its index in the chunk (from 1).
struct HeldRecord {
  StarRecord record;
  std::int32_t index;
};

// The star buffer of a scan, allocated once: a piece of a chunk as it is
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

}  // namespace vesk
