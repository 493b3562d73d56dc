// Writes a test catalogue with the tests' one writer of catalogues, for the
// Python module's tests: reads records from standard input as three 32-bit
// words each in the machine's order (ra and spd in units of 1/360000 degree,
// the magnitude word), and writes them byte by byte into DIR.
//   write_test_catalogue DIR [PREFIX [DISK0,DISK1,...,DISK23]]
// PREFIX is the catalogue directory that vesk.cfg names (default zones/),
// the disks those of the 24 zones (default all 0).

#include <array>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_catalogue.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: write_test_catalogue DIR [PREFIX [DISKS]] < records\n";
    return 2;
  }
  std::vector<vesk::StarRecord> stars;
  vesk::StarRecord star{};
  while (std::cin.read(reinterpret_cast<char*>(&star), sizeof star)) stars.push_back(star);
  std::array<std::int32_t, vesk::zoneCount> disks{};
  if (argc == 4) {
    std::istringstream list(argv[3]);
    std::string disk;
    for (std::size_t k = 0; k < disks.size() && std::getline(list, disk, ','); ++k) {
      disks[k] = std::stoi(disk);
    }
  }
  vesk::test::writeCatalogue(argv[1], stars, argc >= 3 ? argv[2] : "zones/", disks);
  return 0;
}
