// Target lists in CSV, TSV and FITS: the columns by name, the values, the
// names, and every way a list is refused.

#include "tablein/read_targets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

#include "sky/position_text.h"
#include "tablein/target_table.h"
#include "tests/support/scratch.h"
#include "tests/support/table_files.h"

namespace vesk {
namespace {

using TempDir = test::ScratchDir;
using test::FitsColumn;
using test::fitsFile;
using test::fitsNullInteger;

// What a test checks of a TargetRead, with the failure flattened: error is empty and status 0 when
// the list was read.
struct Read {
  std::optional<TargetTable> list;
  std::string error;  // the failure's whole text
  int status = 0;
  std::vector<std::string> notes;
};

// Reads the list with a run that hands out parts from the last to the first, all on the calling
// thread, so a result that leaned on the order of the parts would differ. threads only sets the
// size of a part: 10 rows and 3 threads give parts of 3, taken from 9, 6, 3 and 0.
Read readOf(const TargetSource& source, int threads = 1) {
  Read read;
  const ParallelRun run = [threads](std::size_t count,
                                    const std::function<void(std::size_t, std::size_t)>& work) {
    // Parts in a scrambled order, as threads would take them.
    const std::size_t part = std::max<std::size_t>(1, count / static_cast<std::size_t>(threads));
    // When count is a whole multiple of part the first begin equals count, and the check against
    // count skips that empty part. The break at 0 comes before begin -= part, which would wrap
    // round below zero. A part is at least 1, else fewer rows than threads would mean a division
    // by zero.
    for (std::size_t begin = (count / part) * part;; begin -= part) {
      if (begin < count) work(begin, std::min(count, begin + part));
      if (begin == 0) break;
    }
  };
  TargetRead result = readTargetTable(source, run);
  if (result.failure) {
    read.error = failureText(*result.failure);
    read.status = result.failure->status;
  }
  read.list = std::move(result.table);
  read.notes = std::move(result.notes);
  return read;
}

// One arcsecond stands as the radius, so a list without a radius column can be read without
// further settings.
TargetSource sourceOf(const std::string& path) {
  TargetSource source;
  source.path = path;
  source.radiusDeg = 1.0 / 3600;
  return source;
}

// Expected values are worked out by the position readers, not typed in, so the tests can ask for
// equal doubles and not just near ones.
double raOf(const char* commandLine) {
  return readRightAscension(commandLine, false).degrees;
}
double decOf(const char* commandLine) {
  return readDeclination(commandLine).degrees;
}

// Mixes both line ends, a quoted name with a comma and doubled quotes, a blank line, and headers
// in capitals or with spaces round them, which the lower-case names still find.
TEST(CsvTargets, ColumnsByNameValuesAndNames) {
  TempDir dir;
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
  source.radiusUnit = RadiusUnit::arcsec;
  const Read read = readOf(source);
  ASSERT_TRUE(read.list) << read.error;
  const TargetTable& list = *read.list;
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(raOf("10.6847d"), list[0].raDeg);
  EXPECT_EQ(decOf("41.2687"), list[0].decDeg);
  EXPECT_EQ(readAngle("5s").degrees, list[0].radiusDeg);
  EXPECT_EQ("M 31, \"Andromeda\"", list.name(0));
  // The blank line is no data row.
  EXPECT_EQ(2, list[1].row);
  EXPECT_EQ(raOf("18:36:56.3"), list[1].raDeg);
  EXPECT_EQ(decOf("+38:47:01"), list[1].decDeg);
  // The text 30m has its own unit, which wins over radiusUnit: 30 / 60 = 0.5 degrees.
  EXPECT_EQ(0.5, list[1].radiusDeg);
  EXPECT_EQ("Vega", list.name(1));
  EXPECT_EQ(raOf("279.2346d"), list[2].raDeg);
  EXPECT_EQ(decOf("-0:30"), list[2].decDeg);
  EXPECT_EQ(2.0, list[2].radiusDeg);  // an empty radius is --radius
  EXPECT_EQ("", list.name(2));
  EXPECT_EQ(0, list.skippedRows);
}

// The comma in A, B is plain content here. The last line holds two tabs, so it is a row of three
// empty fields and not a blank line; the right ascension is checked first and is the column named.
TEST(CsvTargets, TabSeparated) {
  TempDir dir;
  dir.write("t.tsv", "ra\tdec\tname\n10\t-20\tA, B\n\t\t\n");
  TargetSource source = sourceOf(dir.file("t.tsv"));
  source.nameColumn = "name";
  Read read = readOf(source);
  EXPECT_EQ("line 3, column ra: is empty", read.error);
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
  const std::string raRange =
      "is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below 60)";
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"", "holds no header line (the names of the columns)"},
      {"\n\n", "holds no header line (the names of the columns)"},
      {"name,x,y\n1,2,3\n",
       "line 1: no column is the right ascension by its UCD or its name (the columns: name, x, "
       "y; name it with --ra-column)"},
      {"ra,RA,dec\n",
       "line 1: two columns could be the right ascension: ra, RA (name it with --ra-column)"},
      {"RAJ2000,_RAJ2000,DEJ2000\n",
       "line 1: two columns could be the right ascension: RAJ2000, _RAJ2000 (name it with "
       "--ra-column)"},
      {"\n\"ra,dec\n",
       "line 2: a quoted field has no closing quote (it runs to the end of the input)"},
      {"\"ra\"x,dec\n", "line 1 (the header): text follows a closing quote"},
      {"ra,dec\n1,2\n400,2\n", "line 3, column ra: '400' " + raRange},
      {"ra,dec\n1\n", "line 2, column dec: is missing (the line has 1 field)"},
      {"ra,dec\n\"1\"x,2\n", "line 2: text follows a closing quote"},
      {"ra,dec\n1,\"2\n",
       "line 2: a quoted field has no closing quote (it runs to the end of the input)"},
      {"ra,dec\n1,NULL\n", "line 2, column dec: 'NULL' is a missing value"},
      {"ra,dec\n1,-91\n",
       "line 2, column dec: '-91' is out of range (-90 to +90 degrees, arcminutes and arcseconds "
       "below 60)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("t.csv", c.text);
    const Read read = readOf(sourceOf(dir.file("t.csv")));
    EXPECT_EQ(1, read.status);
    EXPECT_EQ(c.error, read.error);
  }
  EXPECT_EQ("cannot be opened (No such file or directory)",
            readOf(sourceOf(dir.file("none.csv"))).error);
  EXPECT_EQ("is a directory", readOf(sourceOf(dir.path())).error);
}

TEST(CsvTargets, RadiusColumn) {
  TempDir dir;
  dir.write("t.csv", "ra,dec,radius\n1,2,\n");
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.radiusColumn = "radius";
  // Without this fallback the empty cell is a bad row; with it the row would be a target of that
  // radius.
  source.radiusDeg.reset();
  EXPECT_EQ("line 2, column radius: is empty", readOf(source).error);
  source.radiusColumn = "size";
  EXPECT_EQ(
      "line 1: no column 'size' (the columns: ra, dec, radius; name another with "
      "--radius-column)",
      readOf(source).error);
  // A plain number without a unit stops the reading, whatever --skip-bad-rows
  // says: the command line must say what it is.
  dir.write("t.csv", "ra,dec,radius\n1,2,5s\n1,2,5\n");
  source.radiusColumn = "radius";
  source.skipBadRows = true;
  const Read plain = readOf(source);
  EXPECT_EQ(2, plain.status);
  EXPECT_EQ(
      "line 3, column radius: '5' is a radius without a unit (write 5s, 5m or 5d, or give "
      "--radius-unit s, m or d)",
      plain.error);
  source.radiusUnit = RadiusUnit::arcmin;
  const Read minutes = readOf(source);
  ASSERT_TRUE(minutes.list) << minutes.error;
  EXPECT_EQ(5.0 / 3600, (*minutes.list)[0].radiusDeg);
  EXPECT_EQ(readAngle("5m").degrees, (*minutes.list)[1].radiusDeg);
}

// A quote that runs to the end of the list is no bad row to pass over: the
// rows after it are not rows at all.
TEST(CsvTargets, AnUnclosedQuoteEndsTheReadingWhateverSkipBadRowsSays) {
  TempDir dir;
  std::string text = "ra,dec\n1,\"2\n";
  // These rows would be good if read alone. The open quote swallows them, so the failure comes
  // from the reader's next and does not go through bad, where skipBadRows is looked at.
  for (int i = 0; i < 11; ++i) text += "3,4\n";
  dir.write("t.csv", text);
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.skipBadRows = true;
  const Read read = readOf(source);
  EXPECT_EQ(1, read.status);
  EXPECT_EQ("line 2: a quoted field has no closing quote (it runs to the end of the input)",
            read.error);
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
  // Every value is in range: the declination is a whole number from -89 to 89 with one decimal
  // from 0 to 6, so it stays within 89.6 either way. The header puts dec before ra, so columns
  // taken by their place and not their name would come out swapped.
  for (int i = 0; i < rows; ++i) {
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
    const TargetRow& a = (*one.list)[i];
    const TargetRow& b = (*many.list)[i];
    ASSERT_EQ(static_cast<std::int64_t>(i) + 1, a.row);
    ASSERT_TRUE(a.raDeg == b.raDeg && a.decDeg == b.decDeg && a.row == b.row);
    ASSERT_EQ(one.list->name(i), many.list->name(i));
  }
  EXPECT_EQ(299999.25 - 299880, (*one.list)[299999].raDeg);  // 299999 % 360 = 119
  EXPECT_EQ("n299999", one.list->name(299999));
  text += "1,x,last\n";
  dir.write("t.csv", text);
  EXPECT_EQ("line " + std::to_string(rows + 2) +
                ", column ra: 'x' is not a right ascension (write 279.2346 for degrees, "
                "18:36:56.3 or 18h36m56.3s)",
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
  for (int i = 0; i < 400000; ++i, ++line) {
    if (i % 1000 == 999) {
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
    ras.push_back(i % 360 + 0.5);
  }
  dir.write("t.csv", text);
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.skipBadRows = true;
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
      // A gap in the numbers is allowed only for a bad row not yet met. Before the first bad row
      // target i has row i + 1, after it i + 2, and so on; comments and blank lines leave no gap.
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
  for (const std::int64_t badLine : {badLines.front(), badLines.back()}) {
    std::string one;
    std::int64_t at = 1;
    for (std::size_t from = 0; from < text.size(); ++at) {
      // text ends with a line end, so find always succeeds here; otherwise npos + 1 would be 0 and
      // the loop would start over without end.
      const std::size_t end = text.find('\n', from) + 1;
      const std::string_view row(text.data() + from, end - from);
      // The other bad rows become good ones of a single line, so the lines after them keep their
      // numbers.
      one += row.starts_with("1x,") && at != badLine ? "1,2\r\n" : std::string(row);
      from = end;
    }
    dir.write("t.csv", one);
    EXPECT_EQ("line " + std::to_string(badLine) +
                  ", column ra: '1x' is not a right ascension (write 279.2346 for degrees, "
                  "18:36:56.3 or 18h36m56.3s)",
              readOf(source, 7).error);
  }
}

// Every column of the list kept for the cross-match's table: its name,
// type, unit and UCD, and its value for each target read (a bad row passed
// over keeps none).
TEST(CsvTargets, EveryColumnKept) {
  TempDir dir;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: read through one it would end in
  // 992. The x makes the second row a bad one, so its id 2 and its empty note must not be kept.
  dir.write("t.vot", test::votableFile(
                         {{"id", "long", "", "", "meta.id", {"9007199254740993", "2", "3"}},
                          {"ra", "double", "", "deg", "pos.eq.ra;meta.main", {"10.5", "x", "20"}},
                          {"dec", "double", "", "deg", "pos.eq.dec;meta.main", {"1", "2", "3"}},
                          {"note", "char", "*", "", "", {"first", "", "third, \"quoted\""}}},
                         test::VotableEncoding::tabledata));
  TargetSource source = sourceOf(dir.file("t.vot"));
  source.keepColumns = true;
  source.skipBadRows = true;
  const Read read = readOf(source);
  ASSERT_TRUE(read.list) << read.error;
  const KeptColumns& kept = read.list->columns;
  ASSERT_EQ(4u, kept.columns().size());
  EXPECT_EQ("id", kept.columns()[0].name);
  // The type is the one the field declares, although the cell itself is kept as text.
  EXPECT_EQ(ColumnType::integer, kept.columns()[0].type);
  EXPECT_EQ("meta.id", kept.columns()[0].ucd);
  EXPECT_EQ("deg", kept.columns()[1].unit);
  EXPECT_EQ(ColumnType::text, kept.columns()[3].type);
  // cell takes the column, then the row: cell(0, 1) is the id of the second target, 3, since the
  // bad row between them left nothing.
  ASSERT_EQ(2u, kept.rows());
  // TABLEDATA gives texts; the digits of an id stay exact.
  EXPECT_EQ("9007199254740993", kept.cell(0, 0).text);
  EXPECT_EQ("3", kept.cell(0, 1).text);
  EXPECT_EQ("first", kept.cell(3, 0).text);
  EXPECT_EQ("third, \"quoted\"", kept.cell(3, 1).text);
  // A binary table's numbers stay numbers, a null a null.
  dir.write("b.vot", test::votableFile({{"id", "long", "", "", "", {"9007199254740993", "2"}},
                                        {"ra", "double", "", "deg", "", {"10.5", "20"}},
                                        {"dec", "double", "", "deg", "", {"1", ""}}},
                                       test::VotableEncoding::binary2));
  source = sourceOf(dir.file("b.vot"));
  source.keepColumns = true;
  source.skipBadRows = true;
  // The second row's empty dec is a null and so a bad row, which leaves one row.
  const Read binary = readOf(source);
  ASSERT_TRUE(binary.list) << binary.error;
  ASSERT_EQ(1u, binary.list->columns.rows());
  EXPECT_EQ(TableCell::Kind::integer, binary.list->columns.cell(0, 0).kind);
  EXPECT_EQ(9007199254740993, binary.list->columns.cell(0, 0).integer);
  EXPECT_EQ(10.5, binary.list->columns.cell(1, 0).real);
  // Without keepColumns nothing is kept.
  source.keepColumns = false;
  EXPECT_EQ(0u, readOf(source).list->columns.columns().size());
}

// Messages stay one line of bounded length: a list of columns is cut after
// thirty, a name's control characters are shown escaped.
TEST(CsvTargets, MessagesOfBoundedLength) {
  TempDir dir;
  std::string header;
  // The columns are c0 to c2999, of which the message shows thirty and counts the other 2970.
  for (int i = 0; i < 3000; ++i) header += (i == 0 ? "c" : ",c") + std::to_string(i);
  dir.write("t.csv", header + "\n1\n");
  const Read read = readOf(sourceOf(dir.file("t.csv")));
  EXPECT_EQ(
      "line 1: no column is the right ascension by its UCD or its name (the columns: c0, c1, c2, "
      "c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19, c20, c21, "
      "c22, "
      "c23, c24, c25, c26, c27, c28, c29, and 2970 more; name it with --ra-column)",
      read.error);
  // The name holds a real escape character. It must match the header as it is, yet appear in the
  // message as the four characters \x1B.
  dir.write("t.csv", "ra,\"dec\x1B[2J\"\n1,x\n");
  TargetSource source = sourceOf(dir.file("t.csv"));
  source.decColumn = "dec\x1B[2J";
  EXPECT_EQ(
      "line 2, column dec\\x1B[2J: 'x' is not a declination (write -5.39, +38:47:01 or "
      "38d47m01s)",
      readOf(source).error);
}

// One table serves two readings: RA in degrees with the declination as text, then RAH in hours.
// Names are found in another case, and ra finds RA, not RAH.
TEST(FitsTargets, NumbersTextsUnitsAndNulls) {
  TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  dir.write("t.fits", fitsFile({
                          {"RA", 'D', 0, "deg", {10.6847, 279.2346, 0}, {}},
                          {"dec_txt", 'A', 12, "", {}, {"+41:16:07", "38.7836", "-90"}},
                          {"NAME", 'A', 8, "", {}, {"M31", "Vega", ""}},
                          {"R", 'J', 0, "", {5, fitsNullInteger, 2}, {}},
                          {"RAH", 'E', 0, "h", {1.5, 2, nan}, {}},
                      }));
  TargetSource source = sourceOf(dir.file("t.fits"));
  source.raColumn = "ra";
  source.decColumn = "DEC_TXT";
  source.nameColumn = "name";
  source.radiusColumn = "r";
  source.radiusDeg = 3.0;
  // R is a column of numbers without a unit, so leaving this out would have the list refused with
  // status 2.
  source.radiusUnit = RadiusUnit::arcsec;
  const Read read = readOf(source);
  ASSERT_TRUE(read.list) << read.error;
  const TargetTable& list = *read.list;
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(10.6847, list[0].raDeg);
  EXPECT_EQ(decOf("+41:16:07"), list[0].decDeg);
  EXPECT_EQ(5.0 / 3600, list[0].radiusDeg);
  EXPECT_EQ("M31", list.name(0));
  EXPECT_EQ(3.0, list[1].radiusDeg);  // a null radius is --radius
  EXPECT_EQ("Vega", list.name(1));
  EXPECT_EQ(-90.0, list[2].decDeg);
  EXPECT_EQ(3, list[2].row);

  // A right ascension in hours, by its unit; a null one is a bad row.
  source.raColumn = "rah";
  Read hours = readOf(source);
  EXPECT_EQ("row 3, column RAH: is empty", hours.error);
  source.skipBadRows = true;
  hours = readOf(source);
  ASSERT_TRUE(hours.list) << hours.error;
  ASSERT_EQ(2u, hours.list->size());
  // An hour is 15 degrees: 1.5 h gives 22.5 and 2 h gives 30.
  EXPECT_EQ(22.5, (*hours.list)[0].raDeg);
  EXPECT_EQ(30.0, (*hours.list)[1].raDeg);
}

// A column that cannot be used is refused before any row is read, so its message has no place; a
// bad value names its row, counted from 1, because a binary table has no lines.
TEST(FitsTargets, WhatIsRefused) {
  TempDir dir;
  const std::string path = dir.file("t.fits");
  struct Case {
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {fitsFile({}, false), "holds no table"},
      {fitsFile({{"ra", 'D', 0, "rad", {1}, {}}, {"dec", 'D', 0, "", {1}, {}}}),
       "column ra is in 'rad' (a position is read in deg, or h for a right ascension; a radius in "
       "arcsec, arcmin or deg)"},
      {fitsFile({{"ra", 'D', 0, "", {1}, {}}}),
       "no column is the declination by its UCD or its name (the columns: ra; name it with "
       "--dec-column)"},
      {fitsFile({{"ra", 'D', 0, "", {1}, {}},
                 {"dec", 'D', 0, "", {-std::numeric_limits<double>::infinity()}, {}}}),
       "row 1, column dec: '-inf' is infinite"},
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
    EXPECT_EQ(c.error, read.error);
  }
  // The name's extension decides over the content, so CSV text under .fits goes to the FITS reader
  // and is refused rather than read as CSV.
  dir.write("t.fits", "ra,dec\n1,2\n");
  EXPECT_EQ("is not a FITS file (it does not begin with SIMPLE =)", readOf(sourceOf(path)).error);
  EXPECT_EQ("cannot be opened (No such file or directory)",
            readOf(sourceOf(dir.file("none.fits"))).error);
}

}  // namespace
}  // namespace vesk
