#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "tests/support/scratch.h"

namespace vesk::test {

// The bytes of records as a star file holds them: three big-endian words each.
std::string recordBytes(const std::vector<StarRecord>& records);

// Writes records as a star file at path (big-endian words).
void writeStarFile(const std::string& path, const std::vector<StarRecord>& records);

// An accelerator table whose bins hold the given counts (the rest none), each
// beginning right after the one before, from record 1.
AcceleratorTable tableOf(const std::vector<std::int32_t>& counts);

// A whole catalogue written byte by byte into directory, as the tools write
// one: vesk.cfg naming the catalogue directory prefix (relative to directory
// unless absolute) and every zone with its disk number, and for every zone,
// empty ones included, its star file (the zone's stars sorted by right
// ascension, equal ones in the given order) and its accelerator table. The
// zone of a star is that of its spd. Gives the path of the zone directory.
std::string writeCatalogue(const std::string& directory, const std::vector<StarRecord>& stars,
                           const std::string& prefix = "zones/",
                           const std::array<std::int32_t, zoneCount>& disks = {});

// A catalogue of some zones alone, written byte by byte into a directory: star files,
// accelerator files whose bins are derived from the stars, and a vesk.cfg
// naming every zone added, with disk number 0.
class TestCatalogue {
 public:
  explicit TestCatalogue(const ScratchDir& dir, std::string prefix = "cat/");
  // Adds stars to a zone (zone number 0 to 1725); they are sorted by ra,
  // equal ones keeping their order.
  void add(std::int32_t zone, std::vector<StarRecord> stars);
  // Writes every zone added and vesk.cfg, whose entries begin with
  // extraEntries.
  void write(const std::string& extraEntries = "") const;
  std::string starFile(std::int32_t zone) const { return prefix_ + starFileName(zone); }
  std::string accFile(std::int32_t zone) const { return prefix_ + acceleratorFileName(zone); }

 private:
  const ScratchDir& dir_;
  std::string prefix_;
  std::vector<std::pair<std::int32_t, std::vector<StarRecord>>> zones_;
};

}  // namespace vesk::test
