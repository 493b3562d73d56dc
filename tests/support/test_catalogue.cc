/*
 * Builds star catalogues for tests in two ways: a whole one from a plain list of stars, split into
 * zones by spd, and a partial one from zones the caller picks. Both order a zone by ra and derive
 * its accelerator text from the same stars that go into its star file, so the two files agree. In
 * the class, adding only gathers zones in memory; nothing reaches the disk until write, which must
 * therefore follow the adds.
 */
#include "tests/support/test_catalogue.h"

#include <algorithm>
#include <fstream>

namespace vesk::test {

std::string recordBytes(const std::vector<StarRecord>& records) {
  std::string bytes;
  for (const StarRecord& star : records) {
    for (const std::int32_t word : {star.ra, star.spd, star.magWord}) {
      const auto u = static_cast<std::uint32_t>(word);
      // Highest byte first: 258 becomes 00 00 01 02.
      for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((u >> shift) & 0xFF));
      }
    }
  }
  return bytes;
}

void writeStarFile(const std::string& path, const std::vector<StarRecord>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << recordBytes(records);
}

AcceleratorTable tableOf(const std::vector<std::int32_t>& counts) {
  AcceleratorTable table;
  std::int32_t next = 1;
  // Counts {2, 0, 3} give firsts 1, 3, 3, then 6 for the rest: an empty bin shares its first with
  // the bin after it.
  for (std::size_t k = 0; k < table.accCount.size(); ++k) {
    table.accFirst[k] = next;
    table.accCount[k] = k < counts.size() ? counts[k] : 0;
    next += table.accCount[k];
  }
  return table;
}

std::string writeCatalogue(const std::string& directory, const std::vector<StarRecord>& stars,
                           const std::string& prefix,
                           const std::array<std::int32_t, zoneCount>& disks) {
  std::array<std::vector<StarRecord>, zoneCount> zones;
  for (const StarRecord& star : stars) {
    zones[static_cast<std::size_t>(zoneIndexOfSpd(star.spd))].push_back(star);
  }
  // File names are appended directly, so prefix has to end in a slash.
  const std::string zoneDirectory = prefix.starts_with('/') ? prefix : directory + "/" + prefix;
  for (int k = 0; k < zoneCount; ++k) {
    std::vector<StarRecord>& zone = zones[static_cast<std::size_t>(k)];
    std::stable_sort(zone.begin(), zone.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.ra < b.ra; });
    std::array<std::int64_t, binCount> counts{};
    for (const StarRecord& star : zone) {
      // The clamp keeps an ra outside the binned range in the first or last bin instead of
      // indexing past the array.
      ++counts[static_cast<std::size_t>(std::clamp(star.ra / binWidth, 0, binCount - 1))];
    }
    writeFile(zoneDirectory + starFileName(zoneNumberOf(k)), recordBytes(zone));
    writeFile(zoneDirectory + acceleratorFileName(zoneNumberOf(k)), acceleratorText(counts));
  }
  writeFile(directory + "/" + std::string(configurationFileName), configurationText(prefix, disks));
  return zoneDirectory;
}

// Keeps a reference to dir, which must outlive this object.
TestCatalogue::TestCatalogue(const ScratchDir& dir, std::string prefix)
    : dir_(dir), prefix_(std::move(prefix)) {}

void TestCatalogue::add(std::int32_t zone, std::vector<StarRecord> stars) {
  std::stable_sort(stars.begin(), stars.end(),
                   [](const StarRecord& a, const StarRecord& b) { return a.ra < b.ra; });
  zones_.emplace_back(zone, std::move(stars));
}

void TestCatalogue::write(const std::string& extraEntries) const {
  std::string entries = extraEntries;
  for (const auto& [zone, stars] : zones_) {
    std::array<std::int64_t, binCount> counts{};
    for (const StarRecord& star : stars) {
      const auto bin = std::clamp<std::int64_t>(star.ra / binWidth, 0, binCount - 1);
      ++counts[static_cast<std::size_t>(bin)];
    }
    dir_.write(starFile(zone), recordBytes(stars));
    dir_.write(accFile(zone), acceleratorText(counts));
    entries += "0 " + acceleratorFileName(zone) + "\n";
  }
  std::string config = configurationText(prefix_, {});
  // Needs a newline in the text: npos + 1 would wrap to 0 and erase everything.
  config.erase(config.find('\n') + 1);  // the directory line alone
  dir_.write(std::string(configurationFileName), config + entries);
}

}  // namespace vesk::test
