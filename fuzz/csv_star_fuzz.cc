// Any bytes as a CSV of stars: the scanner must walk them to the end, give
// the same records when the text comes in two pieces, and every row it
// yields must either convert into a star inside the catalogue's ranges or
// say what is wrong with it.
//
// The first byte chooses how the text is read: its two low bits the
// delimiter (comma, semicolon, tab, blanks), bit 2 no comment lines, bits 3
// and 4 the columns of the star's values, bit 5 right ascensions in hours. The second byte says
// where the text is cut in two (0: at its start, 255: at its end).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mkcat/csv_star.h"
#include "tablein/delimited_reader.h"

namespace {

// A record as text, to compare two scans of the same input.
std::string shown(const vesk::CsvRecord& record) {
  std::string text = std::to_string(record.line) + ":" + std::to_string(record.fieldCount) +
                     (record.blank ? "b:" : ":") + std::string(record.error);
  for (const vesk::CsvField& field : record.allFields) {
    text += field.quoted ? "|\"" : "|";
    text += field.text;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  constexpr std::array<char, 4> delimiters = {',', ';', '\t', ' '};
  constexpr std::array<std::array<std::size_t, 4>, 4> layouts = {
      {{0, 1, 2, 3}, {2, 3, 4, 1}, {1, 0, 3, 2}, {0, 1, 5, 6}}};
  const vesk::CsvDialect dialect{delimiters[data[0] & 3u], true, (data[0] & 4u) != 0 ? '\0' : '#'};
  const std::array<std::size_t, 4>& layout = layouts[(data[0] >> 3) & 3u];
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t cut = text.size() * data[1] / 255;

  vesk::CsvScanner scanner(text, 1, true, dialect);
  vesk::CsvRecord record;
  vesk::StarCounts counts;
  vesk::StarColumns columns = vesk::starColumns(layout, {});
  columns.raHours = (data[0] & 32u) != 0;
  vesk::TableBatch batch;
  std::vector<std::string> whole;
  std::int64_t lastLine = 0;
  while (scanner.next(record)) {
    vesk::fuzz::check(record.line > lastLine, "record lines do not grow");
    lastLine = record.line;
    whole.push_back(shown(record));
    if (record.blank) continue;
    batch.clear();
    vesk::appendRecord(batch, record);
    const vesk::RowResult row = vesk::convertRow(batch, 0, columns, counts);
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

  // The same text in two pieces, as a long input is read.
  std::vector<std::string> pieces;
  vesk::CsvScanner first(text.substr(0, cut), 1, false, dialect);
  while (first.next(record)) pieces.push_back(shown(record));
  vesk::CsvScanner rest(text.substr(first.consumed()), first.line(), true, dialect);
  while (rest.next(record)) pieces.push_back(shown(record));
  vesk::fuzz::check(pieces == whole, "a text cut in two gives other records");
  return 0;
}
