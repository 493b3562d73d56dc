// FITS headers checked before cfitsio reads them: each damage refused in
// words, the file that crashed cfitsio 4.2.0 among them, and a file cut at
// any length ends the reading cleanly.

#include "tablein/fits_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tablein/open_table.h"
#include "tests/support/scratch.h"
#include "tests/support/table_files.h"

namespace vesk {
namespace {

using test::fitsCard;
using test::fitsNumber;
using test::fitsText;

std::string checked(const std::string& bytes) {
  const FitsReadAt readAt = [&bytes](std::uint64_t offset, char* buffer, std::size_t size) {
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  };
  const FitsCheck check = checkFitsHeaders(readAt, bytes.size(), TableLimits{});
  return check.failure ? failureText(*check.failure)
                       : "table in header " + std::to_string(check.tableHdu);
}

// A small table, good as it is.
std::string goodFile() {
  return test::fitsFile({{"ra", 'D', 0, "deg", {10.5, 20.5}, {}},
                         {"dec", 'D', 0, "deg", {-1, 2}, {}},
                         {"name", 'A', 8, "", {}, {"a", "b"}}});
}

// goodFile with the card of keyword (which must be there) replaced.
std::string withCard(const std::string& keyword, const std::string& card) {
  std::string bytes = goodFile();
  const std::string start = (keyword + "        ").substr(0, 8) + "= ";
  for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
    if (bytes.compare(at, start.size(), start) == 0) {
      std::string line = card;
      line.resize(80, ' ');
      bytes.replace(at, 80, line);
      return bytes;
    }
  }
  ADD_FAILURE() << "no card " << keyword;
  return bytes;
}

TEST(FitsCheck, EveryDamageRefusedInWords) {
  EXPECT_EQ("table in header 2", checked(goodFile()));
  struct Case {
    std::string bytes;
    std::string failure;
  };
  const Case cases[] = {
      // What crashed cfitsio 4.2.0 ("buffer overflow detected" in ffgtbp):
      // a text value without its quotes.
      {withCard("TTYPE1", "TTYPE1  = " + std::string(70, 'x')),
       "header 2, card 9 (TTYPE1): its value 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' is "
       "neither a number, T, F nor a text in quotes"},
      {withCard("TTYPE1", "TTYPE1  = 'ra"),
       "header 2, card 9 (TTYPE1): its text value has no "
       "closing quote"},
      {withCard("TFORM3", "TFORM3  = '100000000000A'"),
       "header 2: column 3 holds texts of 100000000000 characters, more than 65536"},
      {withCard("TFORM3", "TFORM3  = '9A'"),
       "header 2: the columns' formats take more bytes a row than NAXIS1 (24)"},
      {withCard("TFORM1", "TFORM1  = '4D'"),
       "header 2: TFORM1 '4D' takes more bytes a row than NAXIS1 (24)"},
      {withCard("TFORM1", "TFORM1  = 'Z'"),
       "header 2: TFORM1 'Z' is not a binary table's format (rT, T one of L X B I J K A E D C M P "
       "Q)"},
      {withCard("NAXIS2", "NAXIS2  = " + fitsNumber(1000000000)),
       "header 2: its data (24000000000 bytes) run past the end of the file (8640 bytes)"},
      {withCard("NAXIS2", "NAXIS2  = " + fitsNumber(-1)),
       "header 2: NAXIS2 is not a whole number from 0 to 9223372036854775807"},
      {withCard("NAXIS1", "NAXIS1  = 99999999999999999999"),
       "header 2: NAXIS1 is not a whole number from 0 to 9223372036854775807"},
      {withCard("BITPIX", "BITPIX  = " + fitsNumber(7)),
       "header 1: BITPIX is 7, none of 8, 16, 32, 64, -32 and -64"},
      {withCard("TFIELDS", "TFIELDS = " + fitsNumber(1000)),
       "header 2: TFIELDS is not a whole number from 0 to 999"},
      {withCard("TUNIT1", "TUNIT1  = 12"), "header 2: TUNIT1 is not a text"},
      {withCard("PCOUNT", "GCOUNT  = " + fitsNumber(1)), "header 2: has no PCOUNT keyword"},
      {withCard("TTYPE2", "TTYPE2  = 'dec\x1B[2J'"),
       "header 2, card 12: holds the byte 0x1B, which a FITS header does not allow (printable "
       "ASCII only)"},
      {withCard("TTYPE2", "TT YPE2 = 'dec'"),
       "header 2, card 12 (TT YPE2): its keyword holds a character other than A-Z, 0-9, - and _"},
      {goodFile().substr(0, 2960), "header 2: is cut short: the file ends inside it"},
      {goodFile().substr(0, 2880), "holds no table"},
      {"SIMPLE  = " + std::string(100, ' '),
       "header 1: is cut short: the file ends before its END "
       "card"},
      {test::fitsFile({}, false), "holds no table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    EXPECT_EQ(c.failure, checked(c.bytes));
  }
}

// Cut at every length, the file is refused by the check or read by cfitsio
// to a clean end: no crash, no read past a buffer.
TEST(FitsCheck, AFileCutAtAnyLength) {
  const std::string whole = goodFile();
  // The table's data (2 rows of 24 bytes) end 48 bytes into its last block;
  // the padding after them may be missing.
  const std::size_t dataEnd = 2 * 2880 + 48;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const std::string result = checked(whole.substr(0, size));
    ASSERT_EQ(size >= dataEnd, result == "table in header 2") << size << ": " << result;
  }
  test::ScratchDir dir;
  for (std::size_t size = 0; size <= whole.size(); size += 80) {
    SCOPED_TRACE(size);
    dir.write("t.fits", whole.substr(0, size));
    TableSource source;
    source.path = dir.file("t.fits");
    OpenedTable opened = openTable(source);
    if (!opened.reader) continue;
    TableBatch batch;
    while (!opened.reader->next(batch) && batch.size() > 0) {
    }
  }
}

}  // namespace
}  // namespace vesk
