// Any bytes as a FITS table, read as vesk-mkcat and vesk-find read one: the
// headers checked, then the table read by cfitsio, every cell of every row
// taken. A file is refused in words or read to its end; a crash, a read
// past a buffer or an abort of cfitsio is a finding. The seeds hold the
// header that crashed cfitsio 4.2.0 (a TTYPE1 value of 70 characters
// without quotes).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tablein/open_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::TableSource source;
  source.path = "fuzz.fits";
  source.kind = vesk::TableKind::fits;
  source.limits.inMemoryBytes = 1 << 20;
  vesk::OpenedTable opened =
      vesk::openTableBytes(source, std::string(reinterpret_cast<const char*>(data), size));
  if (!opened.reader) {
    vesk::fuzz::check(opened.failure.has_value(), "no reader and no failure");
    vesk::fuzz::check(!opened.failure->problem.empty(), "a failure without words");
    return 0;
  }
  vesk::TableBatch batch;
  std::string scratch;
  std::size_t taken = 0;
  while (!opened.reader->next(batch) && batch.size() > 0) {
    for (std::size_t r = 0; r < batch.size(); ++r) {
      for (std::size_t c = 0; c < opened.reader->columns().size(); ++c) {
        const vesk::TableCell& cell = batch.cell(r, c);
        if (cell.kind == vesk::TableCell::Kind::text) taken += vesk::cellText(cell, scratch).size();
      }
    }
  }
  (void)taken;
  return 0;
}
