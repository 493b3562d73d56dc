// Any bytes as a CSV of stars: the scanner must walk them to the end, and
// every row it yields must either convert into a star inside the catalogue's
// ranges or say what is wrong with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "csv_star.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vesk::CsvScanner scanner(text);
  vesk::CsvRecord record;
  vesk::StarCounts counts;
  std::int64_t lastLine = 0;
  while (scanner.next(record)) {
    vesk::fuzz::check(record.line > lastLine, "record lines do not grow");
    lastLine = record.line;
    if (record.blank) continue;
    const vesk::RowResult row = vesk::convertRow(record, counts);
    vesk::fuzz::check(row.star.has_value() != !row.error.empty(),
                      "a row gave a star and an error, or neither");
    if (!row.star) continue;
    const vesk::StarRecord& star = row.star->record;
    const int blue = star.magWord / 1000;
    const int red = star.magWord % 1000;
    if (star.ra < 0 || star.ra >= vesk::fullCircle || star.spd < 0 || star.spd > vesk::northPole ||
        row.star->zoneIndex != vesk::zoneIndexOfSpd(star.spd) || star.magWord < 0 || blue > 989 ||
        red > 989) {
      vesk::fuzz::fail("a converted star lies outside the catalogue's ranges");
    }
  }
  return 0;
}
