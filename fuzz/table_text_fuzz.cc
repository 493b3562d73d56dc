// Any bytes as a table of text or XML, read as vesk-mkcat and vesk-find read
// one: the first byte picks the format (CSV with the delimiter found, TSV,
// VOTable, ECSV) and the rule of the header line, the rest is the table,
// read to its end with small limits. A table is refused in words or read
// whole; every row's cells are texts, numbers or nulls, none past its end,
// and rows stand in order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tablein/open_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr vesk::TableKind kinds[] = {vesk::TableKind::csv, vesk::TableKind::tsv,
                                       vesk::TableKind::votable, vesk::TableKind::ecsv};
  constexpr vesk::HeaderRule rules[] = {vesk::HeaderRule::required, vesk::HeaderRule::detect,
                                        vesk::HeaderRule::present, vesk::HeaderRule::absent};
  vesk::TableSource source;
  source.path = "fuzz.table";
  source.kind = kinds[data[0] & 3u];
  source.header = rules[(data[0] >> 2) & 3u];
  source.limits.recordBytes = 512;
  source.nullTexts = {"N/A"};
  vesk::OpenedTable opened =
      vesk::openTableBytes(source, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!opened.reader) {
    vesk::fuzz::check(opened.failure.has_value() && !opened.failure->problem.empty(),
                      "no reader and no failure in words");
    return 0;
  }
  vesk::TableBatch batch;
  std::string scratch;
  std::int64_t last = 0;
  while (!opened.reader->next(batch) && batch.size() > 0) {
    for (std::size_t r = 0; r < batch.size(); ++r) {
      vesk::fuzz::check(batch.at(r) > last, "rows out of order");
      last = batch.at(r);
      const std::size_t count = batch.cellCount(r);
      vesk::fuzz::check(batch.cell(r, count).kind == vesk::TableCell::Kind::absent,
                        "a cell past the row's end");
      for (std::size_t c = 0; c < count; ++c) {
        const vesk::TableCell& cell = batch.cell(r, c);
        vesk::fuzz::check(cell.kind != vesk::TableCell::Kind::absent, "an absent cell in a row");
        if (cell.kind == vesk::TableCell::Kind::text) {
          vesk::fuzz::check(vesk::cellText(cell, scratch).size() <= size, "a text grew");
        }
      }
    }
  }
  return 0;
}
