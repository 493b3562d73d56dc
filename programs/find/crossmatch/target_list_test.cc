// Target lists in CSV, TSV and FITS: the columns by name, the values, the
// names, and every way a list is refused.

#include "find/crossmatch/target_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

#include "find/crossmatch/read_targets.h"
#include "find/find_test_support.h"
#include "sky/position_text.h"
#include "text/text_test_support.h"

namespace vesk {
namespace {

using findtest::TempDir;

// What a reading came to: either a list, with an empty error and status 0, or no list and the text
// and status with which the run ended.
struct Read {
  std::optional<TargetList> list;
  std::string error;  // the whole text of a run that ended
  int status = 0;
};

Read readOf(const TargetSource& source, int threads = 1) {
  Read read;
  // When the reading ends the run, the assignment to read.list is not reached and the list stays
  // unset, which is what the tests' ASSERT_TRUE on it looks for.
  const std::optional<RunEnd> end = runEndOf([&] { read.list = readTargets(source, threads); });
  if (end) {
    read.error = end->text;
    read.status = end->status;
  }
  return read;
}

// The format comes from the file's name alone, so t.fits is read as FITS whatever its bytes are.
// The radius of one arcsecond serves the tests that have no radius column.
TargetSource sourceOf(const std::string& path) {
  TargetSource source;
  source.path = path;
  source.format = targetFormatOfFileName(path);
  source.radiusDeg = 1.0 / 3600;
  return source;
}

// Expected positions are worked out by the reader of position texts, so that the tests can ask for
// exactly equal doubles instead of repeating its arithmetic with a tolerance.
double raOf(const char* commandLine) {
  return readRightAscension(commandLine, false).degrees;
}
double decOf(const char* commandLine) {
  return readDeclination(commandLine).degrees;
}

TEST(TargetFormat, FromTheNameOrTheWord) {
  EXPECT_EQ(TargetFormat::tsv, targetFormatOfFileName("a/b.TSV"));
  EXPECT_EQ(TargetFormat::tsv, targetFormatOfFileName("b.tab"));
  EXPECT_EQ(TargetFormat::fits, targetFormatOfFileName("b.fits"));
  EXPECT_EQ(TargetFormat::fits, targetFormatOfFileName("b.FIT"));
  EXPECT_EQ(TargetFormat::fits, targetFormatOfFileName("b.fts"));
  EXPECT_EQ(TargetFormat::csv, targetFormatOfFileName("b.csv"));
  EXPECT_EQ(TargetFormat::csv, targetFormatOfFileName("b.txt"));
  // Only the file's own name counts, not an extension in its directory's.
  EXPECT_EQ(TargetFormat::csv, targetFormatOfFileName("dir.fits/b"));
  EXPECT_EQ(TargetFormat::fits, targetFormatNamed("fits"));
  // The format words are matched in their exact case, unlike the extensions above.
  EXPECT_EQ(std::nullopt, targetFormatNamed("FITS"));
}

TEST(CsvTargets, ColumnsByNameValuesAndNames) {
  TempDir dir;
  // The header has blanks around a name and other letter cases than the names asked for below.
  // Line ends of one and of two characters are mixed, and the last row leaves both its name and
  // its radius empty.
  dir.write("t.csv",
            "id, Name ,RA,DEC,r\r\n"
            "1,\"M 31, \"\"Andromeda\"\"\",10.6847,41.2687,5\r\n"
            "\r\n"
            "2,Vega,18:36:56.3,+38:47:01,30m\n"
            "3,,279.2346d,-0:30,\n");
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.nameColumn = "name";
  source.radiusColumn = "r";
  source.radiusDeg = 2.0;
  const Read read = readOf(source);
  ASSERT_TRUE(read.list) << read.error;
  const TargetList& list = *read.list;
  ASSERT_EQ(3u, list.size());
  // A plain number in the column is in degrees, as the same number with a d is.
  EXPECT_EQ(raOf("10.6847d"), list[0].raDeg);
  EXPECT_EQ(decOf("41.2687"), list[0].decDeg);
  // A plain number in a radius column is in arcseconds, so 5 equals 5s.
  EXPECT_EQ(readAngle("5s").degrees, list[0].radiusDeg);
  EXPECT_EQ("M 31, \"Andromeda\"", list.name(0));
  // The blank line is no data row.
  EXPECT_EQ(2, list[1].row);
  EXPECT_EQ(raOf("18:36:56.3"), list[1].raDeg);
  EXPECT_EQ(decOf("+38:47:01"), list[1].decDeg);
  // 30m is 30 arcminutes, half a degree.
  EXPECT_EQ(0.5, list[1].radiusDeg);
  EXPECT_EQ("Vega", list.name(1));
  EXPECT_EQ(raOf("279.2346d"), list[2].raDeg);
  EXPECT_EQ(decOf("-0:30"), list[2].decDeg);
  EXPECT_EQ(2.0, list[2].radiusDeg);  // an empty radius is --radius
  EXPECT_EQ("", list.name(2));
  // The length of M 31, "Andromeda" after unquoting: 6 characters up to the quote, 9 letters and 2
  // quotes. The outer quotes do not count, and a doubled quote counts once.
  EXPECT_EQ(17u, list.widestName());
  EXPECT_EQ(0, list.skippedRows);
}

TEST(CsvTargets, TabSeparated) {
  TempDir dir;
  // The comma in the name is no separator here. The last line holds only tabs: it is a record of
  // three empty fields, not a blank line, so it is refused for its first column.
  dir.write("t.tsv", "ra\tdec\tname\n10\t-20\tA, B\n\t\t\n");
  TargetSource source = sourceOf(dir.file("t.tsv"));
  source.nameColumn = "name";
  Read read = readOf(source);
  EXPECT_EQ("vesk-find: " + dir.file("t.tsv") + ": line 3, column ra: is empty\n", read.error);
  // The same file again, now with the bad row counted instead of ending the run.
  source.skipBadRows = true;
  read = readOf(source);
  ASSERT_TRUE(read.list) << read.error;
  ASSERT_EQ(1u, read.list->size());
  EXPECT_EQ(10.0, (*read.list)[0].raDeg);
  EXPECT_EQ("A, B", read.list->name(0));
  EXPECT_EQ(1, read.list->skippedRows);
}

TEST(CsvTargets, BadRowsNameTheLineAndTheColumn) {
  TempDir dir;
  const std::string path = dir.file("t.csv");
  // The tail of a message with a comma in it, kept apart from the table of cases for its length.
  const std::string raRange =
      "is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below 60)";
  struct Case {
    const char* text;
    std::string error;  // after "vesk-find: PATH: "
  };
  const Case cases[] = {
      {"", "holds no header line (the names of the columns)"},
      {"\n\n", "holds no header line (the names of the columns)"},
      {"name,RAdeg,DEdeg\n1,2,3\n",
       "line 1: no column 'ra' (the columns: name, RAdeg, DEdeg; name another with --ra-column)"},
      {"Ra,RA,dec\n",
       "line 1: no column 'ra' (the columns: Ra, RA, dec; name another with "
       "--ra-column)"},
      {"\n\"ra,dec\n", "line 2 (the header): a quoted field has no closing quote"},
      {"ra,dec\n1,2\n400,2\n", "line 3, column ra: '400' " + raRange},
      {"ra,dec\n1\n", "line 2, column dec: is missing (the line has 1 field)"},
      {"ra,dec\n\"1\"x,2\n", "line 2: text follows a closing quote"},
      {"ra,dec\n1,\"2\n", "line 2: a quoted field has no closing quote"},
      {"ra,dec\n1,-91\n",
       "line 2, column dec: '-91' is out of range (-90 to +90 degrees, arcminutes and arcseconds "
       "below 60)"},
  };
  // Every case writes the same file again, so that the path in the message stays the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("t.csv", c.text);
    const Read read = readOf(sourceOf(path));
    EXPECT_EQ(1, read.status);
    EXPECT_EQ("vesk-find: " + path + ": " + c.error + "\n", read.error);
  }
  EXPECT_EQ(
      "vesk-find: " + dir.file("none.csv") + ": cannot be opened (No such file or directory)\n",
      readOf(sourceOf(dir.file("none.csv"))).error);
  // Opening a directory for reading succeeds, so it is told apart by its type and not by an error
  // of open.
  EXPECT_EQ("vesk-find: " + dir.path() + ": is a directory\n", readOf(sourceOf(dir.path())).error);
}

TEST(CsvTargets, RadiusColumn) {
  TempDir dir;
  dir.write("t.csv", "ra,dec,radius\n1,2,\n");
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.radiusColumn = "radius";
  // Without --radius there is nothing for the empty cell to fall back on, so the row is bad. In
  // the first test the same empty cell takes the 2 degrees given there.
  source.radiusDeg.reset();
  EXPECT_EQ("vesk-find: " + dir.file("t.csv") + ": line 2, column radius: is empty\n",
            readOf(source).error);
  source.radiusColumn = "size";
  EXPECT_EQ("vesk-find: " + dir.file("t.csv") +
                ": line 1: no column 'size' (the columns: ra, dec, radius; name another with "
                "--radius-column)\n",
            readOf(source).error);
}

// Bad rows passed over keep their numbers, so the targets after them keep
// theirs; the first is told.
TEST(CsvTargets, BadRowsPassedOver) {
  TempDir dir;
  dir.write("t.csv", "ra,dec\n1,2\nx,2\n\n3,4\n1,100\n5,6\n");
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.skipBadRows = true;
  const Read read = readOf(source);
  ASSERT_TRUE(read.list) << read.error;
  ASSERT_EQ(3u, read.list->size());
  EXPECT_EQ(1, (*read.list)[0].row);
  EXPECT_EQ(3, (*read.list)[1].row);
  EXPECT_EQ(5, (*read.list)[2].row);
  EXPECT_EQ(2, read.list->skippedRows);
  // Both bad rows are counted, but only the first is described, with its line number (3) and not
  // its row number (2).
  EXPECT_EQ(
      "line 3, column ra: 'x' is not a right ascension (write 279.2346 for degrees, 18:36:56.3 or "
      "18h36m56.3s)",
      read.list->firstSkipped);
}

// A list longer than one read of the file, and longer than one batch of
// values: the same targets whatever the number of threads, the bad row
// found where it is.
TEST(CsvTargets, LongListsInPieces) {
  TempDir dir;
  std::string text = "dec,ra,name\n";
  const int rows = 300000;
  for (int i = 0; i < rows; ++i) {
    // Every name is quoted, so these rows go through the single scanner and not through
    // scanInParts; the threads share only the working out of the values, at most 65536 rows at a
    // time. The declinations run from -89.6 to 89.6, so no row is out of range.
    text += std::to_string(i % 179 - 89) + "." + std::to_string(i % 7) + "," +
            std::to_string(i % 360) + ".25,\"n" + std::to_string(i) + "\"\n";
  }
  dir.write("t.csv", text);
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.nameColumn = "name";
  const Read one = readOf(source, 1);
  const Read many = readOf(source, 7);
  ASSERT_TRUE(one.list && many.list) << one.error;
  ASSERT_EQ(static_cast<std::size_t>(rows), one.list->size());
  ASSERT_EQ(one.list->size(), many.list->size());
  for (std::size_t i = 0; i < one.list->size(); ++i) {
    const Target& a = (*one.list)[i];
    const Target& b = (*many.list)[i];
    // Rows count from 1 and carry on across the reads and batches, so target i is row i + 1.
    ASSERT_EQ(static_cast<std::int64_t>(i) + 1, a.row);
    ASSERT_TRUE(a.raDeg == b.raDeg && a.decDeg == b.decDeg && a.row == b.row);
    ASSERT_EQ(one.list->name(i), many.list->name(i));
  }
  // 119.25 and the numbers it is made from are exact in binary, so plain equality will do.
  EXPECT_EQ(299999.25 - 299880, (*one.list)[299999].raDeg);  // 299999 % 360 = 119
  EXPECT_EQ("n299999", one.list->name(299999));
  text += "1,x,last\n";
  dir.write("t.csv", text);
  EXPECT_EQ("vesk-find: " + dir.file("t.csv") + ": line " + std::to_string(rows + 2) +
                ", column ra: 'x' is not a right ascension (write 279.2346 for degrees, "
                "18:36:56.3 or 18h36m56.3s)\n",
            readOf(source, 7).error);
}

// A long list without quotes, read in parts on several threads: comments,
// blank lines and line ends of two characters among its rows, bad rows
// named by their lines as a reading from the top counts them.
TEST(CsvTargets, LongListsWithoutQuotes) {
  TempDir dir;
  std::string text = "\xEF\xBB\xBF# made by hand\r\nra,dec\r\n";
  std::int64_t line = 3;
  std::vector<std::int64_t> badLines;
  std::vector<double> ras;
  // Every turn adds exactly one line, whatever its kind, so turn i writes line i + 3.
  for (int i = 0; i < 400000; ++i, ++line) {
    if (i % 1000 == 999) {
      // The commas would make fields of a comment that was taken for a row, and the blanks before
      // the # must not keep it from being one.
      text += "  # a comment, 1,2\r\n";
      continue;
    }
    if (i % 777 == 0) {
      text += "\r\n";
      continue;
    }
    if (i == 130012 || i == 260025 || i == 399990) {
      text += "1x,2\r\n";
      badLines.push_back(line);
      continue;
    }
    text += std::to_string(i % 360) + ".5," + std::to_string(i % 90) + "\r\n";
    // Only the good rows, in the order in which the list must give them. Halves are exact in
    // binary, so they can be compared for equality.
    ras.push_back(i % 360 + 0.5);
  }
  dir.write("t.csv", text);
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.skipBadRows = true;
  // The text is about 3.8 million bytes, enough for 14 parts of 256 KiB, so scanInParts cuts it
  // into 7 for 7 threads, and leaves it whole for 1.
  for (const int threads : {1, 7}) {
    SCOPED_TRACE(threads);
    const Read read = readOf(source, threads);
    ASSERT_TRUE(read.list) << read.error;
    ASSERT_EQ(ras.size(), read.list->size());
    std::int64_t row = 0;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < ras.size(); ++i) {
      ASSERT_EQ(ras[i], (*read.list)[i].raDeg);
      // Rows count the bad ones too.
      ++row;
      // Steps over the bad rows that lie before this target: after row r and one bad row the next
      // target is r + 2, one from the step above and one from here. No more steps are taken than
      // there are bad rows, so any other gap fails the check below.
      while (bad < badLines.size() && (*read.list)[i].row > row) {
        ++row;
        ++bad;
      }
      ASSERT_EQ(row, (*read.list)[i].row);
    }
    EXPECT_EQ(static_cast<std::int64_t>(badLines.size()), read.list->skippedRows);
    EXPECT_EQ("line " + std::to_string(badLines.front()) +
                  ", column ra: '1x' is not a right ascension (write 279.2346 for degrees, "
                  "18:36:56.3 or 18h36m56.3s)",
              read.list->firstSkipped);
  }
  // Each bad row alone, the last of them in the second read of the file.
  source.skipBadRows = false;
  // Without skipBadRows the run ends at the first bad row, so the last one is reached only when
  // the others have been mended.
  for (const std::int64_t badLine : {badLines.front(), badLines.back()}) {
    std::string one;
    std::int64_t at = 1;
    for (std::size_t from = 0; from < text.size(); ++at) {
      // The text ends with a line end, so find succeeds from every start within it; otherwise npos
      // + 1 would be 0 and the loop would begin again.
      const std::size_t end = text.find('\n', from) + 1;
      const std::string_view row(text.data() + from, end - from);
      // A mended row keeps its line end, so the line numbers after it do not move.
      one += row.starts_with("1x,") && at != badLine ? "1,2\r\n" : std::string(row);
      from = end;
    }
    dir.write("t.csv", one);
    EXPECT_EQ("vesk-find: " + dir.file("t.csv") + ": line " + std::to_string(badLine) +
                  ", column ra: '1x' is not a right ascension (write 279.2346 for degrees, "
                  "18:36:56.3 or 18h36m56.3s)\n",
              readOf(source, 7).error);
  }
}

// A FITS file written byte by byte: a primary header without data, then a
// binary table.
struct FitsColumn {
  std::string name;
  char type;              // 'D' double, 'E' float, 'J' 32-bit integer, 'A' text
  std::size_t width = 0;  // 'A': characters
  std::string unit;
  // One value a row: numbers for the types D, E and J, texts for A; the other vector stays empty.
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

// A header card has 80 characters: the keyword padded to 8, then "= " and the value from column
// 11. Without a value it is the keyword alone, as END is.
std::string card(const std::string& keyword, const std::string& value) {
  std::string line = keyword;
  line.resize(8, ' ');
  if (!value.empty()) line += "= " + value;
  line.resize(80, ' ');
  return line;
}
std::string quotedValue(const std::string& text) {
  std::string value = "'" + text;
  // FITS wants at least 8 characters between the quotes of a fixed-format text: ra becomes 'ra
  // ', the 9 here counting the opening quote.
  if (value.size() < 9) value.resize(9, ' ');
  return value + "'";
}
// Right-aligned in 20 characters, so that with card the number ends in column 30, where the fixed
// format wants it. The longest long long, sign included, just fits.
std::string numberValue(long long n) {
  std::string text = std::to_string(n);
  return std::string(20 - text.size(), ' ') + text;
}
std::string block(std::string bytes, char fill) {
  // Rounds up to whole FITS blocks of 2880 bytes: the 5 cards of the primary header, 400 bytes,
  // become 2880, and nothing stays nothing. Headers are filled with blanks, table data with zero
  // bytes.
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, fill);
  return bytes;
}
void appendBigEndian(std::string& bytes, std::uint64_t value, int size) {
  // FITS stores the highest byte first. With size 4 the shifts are 24, 16, 8 and 0, so -999 is
  // written as FF FF FC 19.
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// Written as the TNULL of every J column, so a cell with this value is a null.
constexpr std::int32_t nullInteger = -999;

// Every column must have as many values as the longest one, since the data loop takes value r of
// each for every row.
std::string fitsFile(const std::vector<FitsColumn>& columns, bool withTable = true) {
  // A logical value stands in column 30 like the last digit of a number, so the T takes the place
  // of the 0.
  std::string primary = card("SIMPLE", numberValue(0).replace(19, 1, "T")) +
                        card("BITPIX", numberValue(8)) + card("NAXIS", numberValue(0)) +
                        card("EXTEND", numberValue(0).replace(19, 1, "T")) + card("END", "");
  std::string file = block(primary, ' ');
  if (!withTable) return file;
  std::size_t rowBytes = 0;
  std::size_t rows = 0;
  for (const FitsColumn& c : columns) {
    // The width of a row is the sum of its cells: the columns D, 12A, 8A, J and E of the test
    // below make 8 + 12 + 8 + 4 + 4 = 36 bytes, and NAXIS1 must say so for cfitsio to find the
    // rows.
    rowBytes += c.type == 'D' ? 8 : c.type == 'A' ? c.width : 4;
    rows = std::max(rows, c.type == 'A' ? c.texts.size() : c.numbers.size());
  }
  std::string header = card("XTENSION", quotedValue("BINTABLE")) + card("BITPIX", numberValue(8)) +
                       card("NAXIS", numberValue(2)) +
                       card("NAXIS1", numberValue(static_cast<long long>(rowBytes))) +
                       card("NAXIS2", numberValue(static_cast<long long>(rows))) +
                       card("PCOUNT", numberValue(0)) + card("GCOUNT", numberValue(1)) +
                       card("TFIELDS", numberValue(static_cast<long long>(columns.size())));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const FitsColumn& c = columns[i];
    const std::string n = std::to_string(i + 1);
    header += card("TTYPE" + n, quotedValue(c.name));
    header += card("TFORM" + n, quotedValue(c.type == 'A' ? std::to_string(c.width) + "A"
                                                          : std::string(1, c.type)));
    if (!c.unit.empty()) header += card("TUNIT" + n, quotedValue(c.unit));
    if (c.type == 'J') header += card("TNULL" + n, numberValue(nullInteger));
  }
  file += block(header + card("END", ""), ' ');
  std::string data;
  for (std::size_t r = 0; r < rows; ++r) {
    for (const FitsColumn& c : columns) {
      if (c.type == 'A') {
        std::string text = c.texts[r];
        // A short text is filled with zero bytes, which end it for cfitsio; one longer than the
        // column would be cut.
        text.resize(c.width, '\0');
        data += text;
      } else if (c.type == 'D') {
        std::uint64_t bits = 0;
        // Copies the bits of the double as they are; a cast would convert the number instead.
        std::memcpy(&bits, &c.numbers[r], 8);
        appendBigEndian(data, bits, 8);
      } else if (c.type == 'E') {
        const auto value = static_cast<float>(c.numbers[r]);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        appendBigEndian(data, bits, 4);
      } else {
        appendBigEndian(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(c.numbers[r])),
                        4);
      }
    }
  }
  return file + block(data, '\0');
}

TEST(FitsTargets, NumbersTextsUnitsAndNulls) {
  TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Holds both kinds of column for a position, numbers with a unit and texts as in a CSV cell,
  // with a null integer, an empty name and a NaN among them.
  dir.write("t.fits", fitsFile({
                          {"RA", 'D', 0, "deg", {10.6847, 279.2346, 0}, {}},
                          {"dec_txt", 'A', 12, "", {}, {"+41:16:07", "38.7836", "-90"}},
                          {"NAME", 'A', 8, "", {}, {"M31", "Vega", ""}},
                          {"R", 'J', 0, "", {5, nullInteger, 2}, {}},
                          {"RAH", 'E', 0, "h", {1.5, 2, nan}, {}},
                      }));
  TargetSource source = sourceOf(dir.file("t.fits"));
  source.decColumn = "DEC_TXT";
  source.nameColumn = "name";
  source.radiusColumn = "r";
  source.radiusDeg = 3.0;
  const Read read = readOf(source);
  ASSERT_TRUE(read.list) << read.error;
  const TargetList& list = *read.list;
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(10.6847, list[0].raDeg);
  EXPECT_EQ(decOf("+41:16:07"), list[0].decDeg);
  // The column R has no unit, so its 5 is in arcseconds.
  EXPECT_EQ(5.0 / 3600, list[0].radiusDeg);
  EXPECT_EQ("M31", list.name(0));
  EXPECT_EQ(3.0, list[1].radiusDeg);  // a null radius is --radius
  EXPECT_EQ("Vega", list.name(1));
  EXPECT_EQ(-90.0, list[2].decDeg);
  EXPECT_EQ(3, list[2].row);

  // A right ascension in hours, by its unit; a null one is a bad row.
  source.raColumn = "rah";
  Read hours = readOf(source);
  // The message gives the column's name as the file writes it, RAH, not as it was asked for.
  EXPECT_EQ("vesk-find: " + dir.file("t.fits") + ": row 3, column RAH: is empty\n", hours.error);
  source.skipBadRows = true;
  hours = readOf(source);
  ASSERT_TRUE(hours.list) << hours.error;
  ASSERT_EQ(2u, hours.list->size());
  // Hours times 15: 1.5 gives 22.5 and 2 gives 30, both exact even from a float column.
  EXPECT_EQ(22.5, (*hours.list)[0].raDeg);
  EXPECT_EQ(30.0, (*hours.list)[1].raDeg);
}

TEST(FitsTargets, WhatIsRefused) {
  TempDir dir;
  const std::string path = dir.file("t.fits");
  const std::string prefix = "vesk-find: " + path + ": ";
  struct Case {
    std::string bytes;
    std::string error;  // after the prefix
  };
  // The messages about a column's name or unit carry no line or row, since they are found before
  // any row is read. The number 95 is quoted in its message as a text would be.
  const Case cases[] = {
      {fitsFile({}, false), "holds no table"},
      {fitsFile({{"ra", 'D', 0, "rad", {1}, {}}, {"dec", 'D', 0, "", {1}, {}}}),
       "column ra is in 'rad' (vesk-find reads deg, or h for a right ascension; arcsec, arcmin or "
       "deg for a radius)"},
      {fitsFile({{"ra", 'D', 0, "", {1}, {}}}),
       "no column 'dec' (the columns: ra; name another with --dec-column)"},
      {fitsFile({{"ra", 'D', 0, "", {1, 2}, {}}, {"dec", 'D', 0, "", {1, 95}, {}}}),
       "row 2, column dec: '95' is out of range (-90 to +90 degrees, arcminutes and arcseconds "
       "below 60)"},
      {fitsFile({{"ra", 'D', 0, "", {1}, {}}, {"dec", 'A', 4, "", {}, {"abc"}}}),
       "row 1, column dec: 'abc' is not a declination (write -5.39, +38:47:01 or 38d47m01s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    dir.write("t.fits", c.bytes);
    const Read read = readOf(sourceOf(path));
    EXPECT_EQ(1, read.status);
    EXPECT_EQ(prefix + c.error + "\n", read.error);
  }
  // CSV text under a FITS name goes to cfitsio all the same. The reason in brackets is the
  // library's own wording, so only what stands around it is compared.
  dir.write("t.fits", "ra,dec\n1,2\n");
  const Read notFits = readOf(sourceOf(path));
  EXPECT_EQ(0u, notFits.error.find(prefix + "is not a FITS file (cfitsio: ")) << notFits.error;
  EXPECT_EQ(")\n", notFits.error.substr(notFits.error.size() - 2));
  EXPECT_EQ(
      "vesk-find: " + dir.file("none.fits") + ": cannot be opened (No such file or directory)\n",
      readOf(sourceOf(dir.file("none.fits"))).error);
}

}  // namespace
}  // namespace vesk
