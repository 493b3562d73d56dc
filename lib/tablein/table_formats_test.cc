// The formats of the tables people hand us, read alike: the columns and
// cells of CSV, TSV, VOTable (each encoding), ECSV, FITS and their gzip
// forms; delimiters found, units and dashes lines, missing values, limits.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tablein/delimited_reader.h"
#include "tablein/open_table.h"
#include "tests/support/scratch.h"
#include "tests/support/table_files.h"

namespace vesk {
namespace {

using test::ScratchDir;

// A cell as the tests compare it: "-" null, "i:5", "r:1.5", "t:text".
std::string shown(const TableCell& cell) {
  std::string scratch;
  switch (cell.kind) {
    case TableCell::Kind::text:
      // cellText undoubles the quotes of a CSV field, so the expected rows hold the value and not
      // its spelling in the file.
      return "t:" + std::string(cellText(cell, scratch));
    case TableCell::Kind::integer:
      return "i:" + std::to_string(cell.integer);
    case TableCell::Kind::real: {
      char text[32];
      // Without a precision, to_chars gives the shortest text that reads back as the same double,
      // so 10.6847 shows as "10.6847" with no rounding in the expected rows. It writes no closing
      // null, hence the length taken from end.ptr.
      const std::to_chars_result end = std::to_chars(text, text + sizeof text, cell.real);
      return "r:" + std::string(text, end.ptr);
    }
    case TableCell::Kind::null:
      return "-";
    case TableCell::Kind::absent:
      break;
  }
  return "absent";
}

// What reading a table to its end leaves, as plain values to compare. Rows read before a failure
// stay in rows beside the failure's text.
struct Whole {
  std::vector<TableColumn> columns;
  std::vector<std::string> notes;
  std::vector<std::string> rows;  // "at: cell|cell|..."
  std::string failure;            // failureText, when it failed
};

// Opens the table and drains it through one batch that the reader refills. A batch's cells last
// only until the next read, so each row is turned into a string of its own before the loop comes
// round. A failure on opening and one met among the rows end in the same field, and a test need
// not know which of the two it was.
Whole readWhole(const TableSource& source) {
  Whole whole;
  OpenedTable opened = openTable(source);
  if (opened.failure) {
    whole.failure = failureText(*opened.failure);
    return whole;
  }
  whole.columns = opened.reader->columns();
  // The notes are copied before the first row is read, so a test sees those that opening the table
  // had made.
  whole.notes = opened.reader->notes();
  TableBatch batch;
  for (;;) {
    if (auto failure = opened.reader->next(batch)) {
      whole.failure = failureText(*failure);
      return whole;
    }
    if (batch.size() == 0) break;
    for (std::size_t r = 0; r < batch.size(); ++r) {
      std::string row = std::to_string(batch.at(r)) + ":";
      // A row that cannot be read whole still appears, its problem in brackets before whatever
      // cells it has.
      if (!batch.problem(r).empty()) row += " (" + std::string(batch.problem(r)) + ")";
      // The count is the row's own and not the number of columns, so a row that ends early is not
      // padded out here.
      for (std::size_t c = 0; c < batch.cellCount(r); ++c) {
        row += (c == 0 ? " " : "|") + shown(batch.cell(r, c));
      }
      whole.rows.push_back(row);
    }
  }
  return whole;
}

// Reads a file with the other options at their defaults; a test that needs nullTexts or limits
// fills a TableSource itself.
Whole readFile(const std::string& path, HeaderRule header = HeaderRule::required) {
  TableSource source;
  source.path = path;
  source.header = header;
  return readWhole(source);
}

std::vector<std::string> namesOf(const Whole& whole) {
  std::vector<std::string> names;
  for (const TableColumn& column : whole.columns) names.push_back(column.name);
  return names;
}

TEST(DelimiterOfLine, WhatTheFirstLineHoldsMostOf) {
  struct Case {
    const char* line;
    char delimiter;
  };
  // Delimiters inside quotes do not count: "x;y;z" in quotes hides two semicolons, which leaves
  // the two commas after it to decide. Two commas outnumber one tab. A line with no delimiter
  // gives a comma, and so does one whose only spaces stand at its ends.
  const Case cases[] = {
      {"ra,dec,name", ','},  {"ra;dec;name", ';'},    {"ra\tdec\tname", '\t'},
      {"ra dec  name", ' '}, {"ra;dec;\"a,b\"", ';'}, {"\"x;y;z\",ra,dec", ','},
      {"ra", ','},           {"ra\tdec,x,y", ','},    {"  ra  ", ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.delimiter, delimiterOfLine(c.line));
  }
}

// A TSV export of a catalogue service: comments with the columns' UCDs, a
// header line, a units line and a line of dashes.
TEST(DelimitedTables, ACatalogueServicesTsv) {
  ScratchDir dir;
  dir.write("export.tsv",
            "#\n#   VizieR Astronomical Server\n#\n"
            "#Column\t_RAJ2000\t(F10.6)\tRight ascension (FK5, Equinox=J2000.0)\t[ucd=pos.eq.ra]\n"
            "#Column\tRAJ2000\t(A10)\tRight ascension\t[ucd=pos.eq.ra;meta.main]\n"
            "#Column\tBmag\t(F5.2)\tB magnitude\t[ucd=phot.mag;em.opt.B]\n"
            "_RAJ2000\tRAJ2000\tBmag\n"
            "deg\t\"h:m:s\"\tmag\n"
            "----------\t----------\t-----\n"
            "010.684708\t00 42 44.33\t 4.36\n"
            "\n"
            "279.234735\t18 36 56.34\t\n"
            "#END#\n");
  const Whole whole = readFile(dir.file("export.tsv"));
  ASSERT_EQ("", whole.failure);
  ASSERT_EQ(3u, whole.columns.size());
  EXPECT_EQ((std::vector<std::string>{"_RAJ2000", "RAJ2000", "Bmag"}), namesOf(whole));
  EXPECT_EQ("deg", whole.columns[0].unit);
  EXPECT_EQ("h:m:s", whole.columns[1].unit);
  // Two columns differ in name by an underscore alone, so their UCDs show that each #Column line
  // is matched to its column by the full name.
  EXPECT_EQ("pos.eq.ra", whole.columns[0].ucd);
  EXPECT_EQ("pos.eq.ra;meta.main", whole.columns[1].ucd);
  EXPECT_EQ("Right ascension", whole.columns[1].description);
  EXPECT_EQ((std::vector<std::string>{"line 8: the columns' units (deg, h:m:s, mag) and line 9, "
                                      "dashes, under the header line, passed over"}),
            whole.notes);
  EXPECT_EQ((std::vector<std::string>{"10: t:010.684708|t:00 42 44.33|t:4.36",
                                      "12: t:279.234735|t:18 36 56.34|-"}),
            whole.rows);
  // Dashes alone under the header line; a first data row is no units line.
  dir.write("d.csv", "ra,dec\n---,---\n1,2\n");
  EXPECT_EQ((std::vector<std::string>{"3: t:1|t:2"}), readFile(dir.file("d.csv")).rows);
  dir.write("d.csv", "ra,dec\nh,deg\n1,2\n");
  EXPECT_EQ((std::vector<std::string>{"2: t:h|t:deg", "3: t:1|t:2"}),
            readFile(dir.file("d.csv")).rows);
}

TEST(DelimitedTables, MissingValues) {
  ScratchDir dir;
  dir.write("t.csv", "a,b,c,d,e,f,g,h,i\n,null,NULL,NaN,nan,--,\"\",\"NULL\",N/A\n");
  TableSource source;
  source.path = dir.file("t.csv");
  // The first six fields, from the empty one to --, are null whatever their case here. Quotes make
  // a value of the same characters: "" is an empty text and "NULL" the text NULL. N/A is a text as
  // long as nullTexts does not name it.
  EXPECT_EQ((std::vector<std::string>{"2: -|-|-|-|-|-|t:|t:NULL|t:N/A"}), readWhole(source).rows);
  source.nullTexts = {"N/A"};
  // nullTexts adds to the tokens already known and does not replace them: the first six cells stay
  // null, and only the last one changes.
  EXPECT_EQ((std::vector<std::string>{"2: -|-|-|-|-|-|t:|t:NULL|-"}), readWhole(source).rows);
}

TEST(DelimitedTables, AHeaderLineOrNot) {
  ScratchDir dir;
  struct Case {
    const char* text;
    HeaderRule rule;
    bool header;
  };
  // Under detect, a line is data when each field is a value or is missing, which takes in
  // sexagesimal angles, nan and an empty last field. One field that is no value, the x of 1,2,x,
  // makes it a header line. The other two rules override what the fields look like: ra,dec becomes
  // data and 1,2 becomes names.
  const Case cases[] = {
      {"1.5,2,3,4\n", HeaderRule::detect, false},
      {"12:30:00,-5 23 28,nan,\n", HeaderRule::detect, false},
      {"id,ra,dec\n", HeaderRule::detect, true},
      {"1,2,x\n", HeaderRule::detect, true},
      {"ra,dec\n", HeaderRule::absent, false},
      {"1,2\n", HeaderRule::present, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("t.csv", c.text);
    TableSource source;
    source.path = dir.file("t.csv");
    source.header = c.rule;
    OpenedTable opened = openTable(source);
    ASSERT_TRUE(opened.reader);
    EXPECT_EQ(c.header, opened.reader->hasHeader());
    TableBatch batch;
    ASSERT_FALSE(opened.reader->next(batch));
    // The file has one line, so it is either the header, leaving no rows, or the only row. A
    // header line handed out again as data would show here as a size of 1.
    EXPECT_EQ(c.header ? 0u : 1u, batch.size());
  }
}

// A record is at most the limit long, and a quote that runs to the end of
// the input fails the table: the reading neither grows without bound nor
// rescans what it read.
TEST(DelimitedTables, LimitsOfARecord) {
  ScratchDir dir;
  TableSource source;
  source.path = dir.file("t.csv");
  // A small limit lets short inputs cross it; the same source is used for each case, as only the
  // file's content changes.
  source.limits.recordBytes = 64;
  struct Case {
    std::string text;
    std::string failure;
  };
  const Case cases[] = {
      {std::string(100, 'x') + "\n1\n", "line 1: the record is longer than 64 bytes"},
      {std::string(10000, '\0'), "line 1: the record is longer than 64 bytes"},
      {"ra,dec\n1,2\n3," + std::string(70, '4') + "\n",
       "line 3: the record is longer than 64 bytes"},
      {"ra,dec\n1,\"2\n" + std::string(100, 'a') + "\n",
       "line 2: a quoted field opened in this record has no closing quote within 64 bytes"},
      {"ra,dec\n1,\"2\n3,4\n",
       "line 2: a quoted field has no closing quote (it runs to the end "
       "of the input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    dir.write("t.csv", c.text);
    EXPECT_EQ(c.failure, readWhole(source).failure);
  }
  // Just within the limit.
  dir.write("t.csv", "ra\n" + std::string(63, '1') + "\n");
  // The 63 digits come to 64 bytes if the line end is counted, and the limit itself is allowed.
  EXPECT_EQ("", readWhole(source).failure);
}

// One table in every format gives the same names, units and cells.
TEST(TableFormats, OneTableInEveryFormat) {
  ScratchDir dir;
  // The values are listed by column, so row 3 is the last entry of each list: a 0, which must stay
  // a value, and two empty entries, which must come back null. The second name holds a comma and
  // quotes, which have to survive the comma-delimited ECSV.
  const std::vector<std::string> ra = {"10.6847", "279.2346", "0"};
  const std::vector<std::string> dec = {"41.2687", "-38.5", ""};
  const std::vector<std::string> name = {"M 31", "Vega, \"a\"", ""};
  const std::vector<test::VotableField> fields = {
      {"ra", "double", "", "deg", "pos.eq.ra;meta.main", ra},
      {"dec", "double", "", "deg", "pos.eq.dec;meta.main", dec},
      {"name", "char", "*", "", "", name}};
  dir.write("t.vot", test::votableFile(fields, test::VotableEncoding::tabledata));
  dir.write("b.vot", test::votableFile(fields, test::VotableEncoding::binary2));
  dir.write("t.ecsv", test::ecsvFile({{"ra", "float64", "deg", ra},
                                      {"dec", "float64", "deg", dec},
                                      {"name", "string", "", name}}));
  dir.write("c.ecsv", test::ecsvFile({{"ra", "float64", "deg", ra},
                                      {"dec", "float64", "deg", dec},
                                      {"name", "string", "", name}},
                                     ','));
  // A binary double has no empty form, so the missing dec is written as a NaN, which the reader
  // gives back as a null cell.
  dir.write("t.fits", test::fitsFile({{"ra", 'D', 0, "deg", {10.6847, 279.2346, 0}, {}},
                                      {"dec", 'D', 0, "deg", {41.2687, -38.5, std::nan("")}, {}},
                                      {"name", 'A', 10, "", {}, name}}));
  // TABLEDATA and ECSV write numbers as characters, and their cells come back as texts even in a
  // column declared double. BINARY2 and FITS store the double itself and give real cells. Hence
  // two lists that differ only in the kind of the number cells.
  const std::vector<std::string> texts = {"1: t:10.6847|t:41.2687|t:M 31",
                                          "2: t:279.2346|t:-38.5|t:Vega, \"a\"", "3: t:0|-|-"};
  const std::vector<std::string> numbers = {"1: r:10.6847|r:41.2687|t:M 31",
                                            "2: r:279.2346|r:-38.5|t:Vega, \"a\"", "3: r:0|-|-"};
  struct Case {
    std::string file;
    std::vector<std::string> rows;
  };
  const Case cases[] = {{"t.vot", texts},
                        {"b.vot", numbers},
                        {"t.ecsv", texts},
                        {"c.ecsv", texts},
                        {"t.fits", numbers}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The gzip copy is packed from the file written above and held to the same expectations, so
    // neither the compression nor the longer name may change the format found.
    for (const bool compressed : {false, true}) {
      std::string path = dir.file(c.file);
      if (compressed) {
        path += ".gz";
        test::writeFile(path, test::gzipped(dir.read(c.file)));
      }
      Whole whole = readFile(path);
      // This must stop the test, since a failed opening leaves no columns and whole.columns[0]
      // below would be out of range.
      ASSERT_EQ("", whole.failure);
      EXPECT_EQ((std::vector<std::string>{"ra", "dec", "name"}), namesOf(whole));
      EXPECT_EQ("deg", whole.columns[0].unit);
      // ECSV rows stand on their lines, after the header; the others are
      // numbered from 1.
      std::vector<std::string> rows = whole.rows;
      std::vector<std::string> want = c.rows;
      if (c.file.ends_with(".ecsv")) {
        // Both lists lose the number before their first colon, so "3: t:0|-|-" becomes ":
        // t:0|-|-". For ECSV this compares cells and order but not line numbers.
        for (std::vector<std::string>* list : {&rows, &want}) {
          for (std::string& row : *list) row = row.substr(row.find(':'));
        }
      }
      EXPECT_EQ(want, rows);
    }
  }
  // The UCDs and descriptions of a VOTable.
  const Whole vot = readFile(dir.file("t.vot"));
  EXPECT_EQ("pos.eq.ra;meta.main", vot.columns[0].ucd);
  // The fields above give no description, so this text is one that votableFile writes from the
  // column's name.
  EXPECT_EQ("the dec column", vot.columns[1].description);
}

TEST(TableFormats, WhatIsRefused) {
  ScratchDir dir;
  struct Case {
    std::string file;
    std::string bytes;
    std::string failure;
  };
  const Case cases[] = {
      {"a.vot", "<VOTABLE><RESOURCE></RESOURCE></VOTABLE>", "holds no TABLE"},
      {"b.vot", "<VOTABLE><TABLE><FIELD name='x' datatype='real'/></TABLE></VOTABLE>",
       "FIELD x has the datatype 'real', which VOTable does not have"},
      {"c.vot", "<VOTABLE><TABLE><FIELD name='x' datatype='int'/><DATA><TABLEDATA><TR><TD>1</TD>",
       "is not a VOTable (line 1: no element found)"},
      {"d.vot",
       "<VOTABLE><TABLE><FIELD name='x' datatype='int'/><DATA><FITS><STREAM href='x'/></FITS>"
       "</DATA></TABLE></VOTABLE>",
       "holds its rows as FITS, which is not read (write them as TABLEDATA, BINARY or BINARY2)"},
      {"e.ecsv", "# %ECSV 1.0\n# ---\n# datatype: [\nra\n", ""},
      {"f.ecsv", "# %ECSV 1.0\n# ---\n# delimiter: ','\nra\n",
       "is not an ECSV table: its header has no datatype list"},
      {"g.ecsv", "# %ECSV 1.0\n# ---\n# datatype:\n# - {name: ra, datatype: float64}\ndec\n",
       "line 5: the header line's names (dec) are not those of the ECSV header (ra)"},
      {"h.csv.gz", "\x1f\x8b\x08\x00garbage", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.write(c.file, c.bytes);
    const Whole whole = readFile(dir.file(c.file));
    // An empty expectation asks only that there is some failure, without fixing its words.
    if (c.failure.empty()) {
      EXPECT_NE("", whole.failure);
    } else {
      EXPECT_EQ(c.failure, whole.failure);
    }
  }
}

}  // namespace
}  // namespace vesk
