/*
 * Checks the record scanner and the helpers that choose columns from its records, by scanning
 * short texts and comparing lines, fields and errors. scanAll runs one scanner over a whole text,
 * while scanInTwo cuts the text and hands the position and line reached by a first scanner to a
 * second. shown and valuesOf turn records into strings, so that a failed comparison prints what
 * was scanned. The later tests take a header line's names or a scanned record and check which
 * column is meant, or whether the line looks like a header.
 */
#include "csv/csv_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

std::vector<CsvRecord> scanAll(std::string_view text, CsvDialect dialect = {}) {
  CsvScanner scanner(text, 1, true, dialect);
  std::vector<CsvRecord> records;
  CsvRecord record;
  while (scanner.next(record)) records.push_back(record);
  return records;
}

TEST(CsvScanner, SplitsRecordsAndTellsTheirLines) {
  const std::string text =
      "ra_deg,dec_deg,blue_mag,red_mag,source_id,name\r\n"
      " 1.5 , -2 ,\t3.1,4\r\n"
      "\n"
      "\"10\",\"20\",,\"5\",x,\"a, \"\"quoted\"\"\nname\"\n"
      "7,8,9,10";
  const std::vector<CsvRecord> records = scanAll(text);
  ASSERT_EQ(5u, records.size());
  EXPECT_EQ(1, records[0].line);
  EXPECT_EQ(5, records[0].fieldCount);  // more than four shows as five
  EXPECT_EQ("ra_deg", records[0].fields[0]);
  EXPECT_EQ("red_mag", records[0].fields[3]);

  EXPECT_EQ(2, records[1].line);
  // Blanks and tabs around a field are dropped: " 1.5 " gives "1.5" and "\t3.1" gives "3.1".
  EXPECT_EQ("1.5", records[1].fields[0]);
  EXPECT_EQ("-2", records[1].fields[1]);
  EXPECT_EQ("3.1", records[1].fields[2]);
  // The "\r" before the "\n" belongs to the line end, not to the last field.
  EXPECT_EQ("4", records[1].fields[3]);
  EXPECT_EQ(4, records[1].fieldCount);

  EXPECT_TRUE(records[2].blank);
  EXPECT_EQ(3, records[2].line);

  EXPECT_EQ(4, records[3].line);
  EXPECT_EQ("10", records[3].fields[0]);
  EXPECT_EQ("", records[3].fields[2]);
  EXPECT_EQ("5", records[3].fields[3]);
  // Fields past the fourth, doubled quotes and a line end inside quotes are all well formed.
  EXPECT_TRUE(records[3].error.empty());

  // The quoted line end in the name moved the count on.
  EXPECT_EQ(6, records[4].line);
  EXPECT_EQ("10", records[4].fields[3]);
}

TEST(CsvScanner, ReportsBrokenQuotesAndGoesOnWithTheNextLine) {
  const std::vector<CsvRecord> records = scanAll("\"1\"x,2,3,4\n5,6,7,8\n\"9,10,11,12\n");
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ("text follows a closing quote", records[0].error);
  EXPECT_TRUE(records[1].error.empty());
  EXPECT_EQ(2, records[1].line);
  EXPECT_EQ("a quoted field has no closing quote", records[2].error);
  EXPECT_EQ(3, records[2].line);
}

// A record as text, to compare scans.
std::string shown(const CsvRecord& r) {
  std::string text = std::to_string(r.line) + ":" + std::to_string(r.fieldCount);
  // A blank record is marked, so that it never compares equal to one that merely has empty fields.
  text += r.blank ? ":blank:" : ":";
  text += r.error;
  for (const std::string_view field : r.fields) {
    text += '|';
    text += field;
  }
  for (const CsvField& field : r.allFields) {
    // The extra mark keeps an empty field written as "" apart from one with nothing between its
    // separators.
    text += field.quoted ? "/\"" : "/";
    text += field.text;
  }
  return text;
}

// The records of text scanned in two pieces cut at `cut`, as a reader of a
// long input does: the first piece does not end the input, and what it
// leaves is scanned again with the second.
std::vector<std::string> scanInTwo(std::string_view text, std::size_t cut,
                                   CsvDialect dialect = {}) {
  std::vector<std::string> records;
  CsvRecord record;
  // With false the scanner knows that more may follow, so it must hold back a record that the next
  // bytes could change. Cut after "1,2" in "1,2,3,4", it may not give a record of two fields.
  CsvScanner first(text.substr(0, cut), 1, false, dialect);
  while (first.next(record)) records.push_back(shown(record));
  // Starts at consumed(), not at cut: the bytes held back are scanned again from the start of
  // their record. Passing line() keeps the numbering going, without which the second piece would
  // count from 1 again.
  CsvScanner rest(text.substr(first.consumed()), first.line(), true, dialect);
  while (rest.next(record)) records.push_back(shown(record));
  return records;
}

TEST(CsvScanner, GivesTheSameRecordsWhereverTheInputIsCut) {
  // The texts put a cut in awkward places: between "\r" and "\n", inside a doubled quote, in a
  // comment, in a quoted field that never closes, and within a byte order mark, of which the last
  // text has only two bytes. One literal is split after its marks because a hex escape would take
  // the digit that follows as its own.
  const std::string texts[] = {
      "ra,dec,b,r\r\n1,2,3,4\n\n\"5\",\"a\nb\",\"\"\"\",8\n\"9\"x,1,2,3\n7,8,9,10",
      "1,2,3,4\n\"5,6,7,8\n9,10\n",
      "  1 ,2,3,4,5,6\n",
      "a\tb\t\"c\td\"\t\n\t\t\n1\t \"2\"\t3",
      "\xEF\xBB\xBF# made by hand\nra;dec\n  # 1,2\n1;2 ; 3\n#\n\"#\";4\n# no line end",
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "1 2\n  3\t \"4 5\"   6  \n\n \"\" x\n\"7\"8 9\n#",
      "\xEF\xBB",
  };
  // The second member asks for every field in allFields, and the third is the comment character,
  // with '\0' for none. The default dialect is here too, so both ways of keeping fields are
  // covered.
  const CsvDialect dialects[] = {CsvDialect{},           CsvDialect{',', true},
                                 CsvDialect{'\t', true}, CsvDialect{';', true},
                                 CsvDialect{' ', true},  CsvDialect{',', true, '\0'}};
  for (const CsvDialect dialect : dialects) {
    for (const std::string& text : texts) {
      std::vector<std::string> whole;
      for (const CsvRecord& record : scanAll(text, dialect)) whole.push_back(shown(record));
      // Both ends count: at 0 the first scanner gets nothing, and at text.size() it gets
      // everything but may not treat it as the end.
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(text.substr(0, cut) + "|" + text.substr(cut));
        EXPECT_EQ(whole, scanInTwo(text, cut, dialect));
      }
    }
  }
}

// Every field of a record, as the values a reader of a table takes.
std::vector<std::string> valuesOf(const CsvRecord& record) {
  std::vector<std::string> values;
  // fieldText gives the value a field stands for, with doubled quotes made single: "M 31,
  // ""Andromeda""" becomes M 31, "Andromeda".
  for (const CsvField& field : record.allFields) values.push_back(fieldText(field));
  return values;
}

TEST(CsvScanner, KeepsEveryFieldWhenAsked) {
  const std::vector<CsvRecord> records = scanAll(
      "name,ra,dec,x,y,z\n\"M 31, \"\"Andromeda\"\"\" , 10.68 ,41.27,,\"\",6\n", {',', true});
  ASSERT_EQ(2u, records.size());
  // With every field kept the count is exact, where the default dialect stops at five.
  EXPECT_EQ(6, records[0].fieldCount);
  EXPECT_EQ((std::vector<std::string>{"name", "ra", "dec", "x", "y", "z"}), valuesOf(records[0]));
  EXPECT_EQ(6, records[1].fieldCount);
  EXPECT_EQ((std::vector<std::string>{"M 31, \"Andromeda\"", "10.68", "41.27", "", "", "6"}),
            valuesOf(records[1]));
  EXPECT_TRUE(records[1].allFields[0].quoted);
  // The fields at 3 and 4 both have an empty value, but only the one at 4 was written with quotes.
  EXPECT_FALSE(records[1].allFields[3].quoted);
  // The first four are there as ever.
  EXPECT_EQ("41.27", records[1].fields[2]);
}

TEST(CsvScanner, TabsBetweenFields) {
  const std::vector<CsvRecord> records =
      scanAll("a\tb\tc\n1\t\t3\n \"x\ty\" \t2 \t\n\t\t\n\"q\"z\t1\n", {'\t', true});
  ASSERT_EQ(5u, records.size());
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), valuesOf(records[0]));
  // An empty field between two tabs stays a field.
  EXPECT_EQ((std::vector<std::string>{"1", "", "3"}), valuesOf(records[1]));
  // A tab in quotes is text; blanks around a field go, the tab after it stays.
  EXPECT_EQ((std::vector<std::string>{"x\ty", "2", ""}), valuesOf(records[2]));
  EXPECT_TRUE(records[2].error.empty());
  // Two tabs separate three empty fields, so the line is a record and not a blank line.
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), valuesOf(records[3]));
  EXPECT_FALSE(records[3].blank);
  EXPECT_EQ("text follows a closing quote", records[4].error);
  // A comma is text in TSV.
  EXPECT_EQ((std::vector<std::string>{"1,5", "2"}), valuesOf(scanAll("1,5\t2", {'\t', true})[0]));
}

TEST(HeaderColumn, ExactNameFirstThenTheOnlyOneInAnotherCase) {
  const std::vector<std::string> names{"Name", "RA", "ra_err", "DEC", "Dec"};
  struct Case {
    const char* name;
    std::optional<std::size_t> index;
  };
  // "ra" has no exact match and only "RA" differs from it by case alone, so it gives 1. "dec" fits
  // both "DEC" and "Dec" and gives nothing, although each of those is found by its exact name. "r"
  // shows that the start of a name is not enough.
  const Case cases[] = {{"RA", 1},           {"ra", 1},         {"NAME", 0},
                        {"DEC", 3},          {"Dec", 4},        {"dec", std::nullopt},
                        {"r", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.index, headerColumn(names, c.name));
  }
}

TEST(CsvScanner, PassesOverAByteOrderMarkAtTheStartAndCommentLines) {
  const std::vector<CsvRecord> records = scanAll(
      "\xEF\xBB\xBF# made by hand\nra,dec\n  # 1,2\n\"a\n# b\",2\n#\n3,\"#\"\n# end", {',', true});
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ((std::vector<std::string>{"ra", "dec"}), valuesOf(records[0]));
  EXPECT_EQ(2, records[0].line);
  // A line end in quotes is no line start: the '#' after it is text.
  EXPECT_EQ((std::vector<std::string>{"a\n# b", "2"}), valuesOf(records[1]));
  EXPECT_EQ(4, records[1].line);
  EXPECT_EQ((std::vector<std::string>{"3", "#"}), valuesOf(records[2]));
  EXPECT_EQ(7, records[2].line);
  // Only at the start of the input, and only with a comment character.
  EXPECT_EQ((std::vector<std::string>{"1",
                                      "\xEF\xBB\xBF"
                                      "2"}),
            valuesOf(scanAll("\xEF\xBB\xBF"
                             "1,\xEF\xBB\xBF"
                             "2",
                             {',', true})[0]));
  // With '\0' as the comment character a leading '#' is ordinary text.
  EXPECT_EQ((std::vector<std::string>{"#1", "2"}), valuesOf(scanAll("#1,2", {',', true, '\0'})[0]));
}

TEST(CsvScanner, SemicolonsAndRunsOfBlanksBetweenFields) {
  // The comma is text here, as in a decimal comma, and the semicolon at the end still opens an
  // empty last field.
  EXPECT_EQ((std::vector<std::string>{"1,5", "2", ""}),
            valuesOf(scanAll("1,5 ; 2;", {';', true})[0]));
  const std::vector<CsvRecord> records =
      scanAll("  10.5 \t -3  \"a b\" \"\"\r\n \t \n1\"x\" 2\n\"q\"z 1\n", {' ', true});
  ASSERT_EQ(4u, records.size());
  // Blanks at the ends of a line separate nothing; "" is an empty field.
  EXPECT_EQ((std::vector<std::string>{"10.5", "-3", "a b", ""}), valuesOf(records[0]));
  EXPECT_EQ(4, records[0].fieldCount);
  // A tab is one of the blanks in this dialect, so a line of blanks and a tab holds no fields at
  // all.
  EXPECT_TRUE(records[1].blank);
  // A quote inside an unquoted field is text.
  EXPECT_EQ((std::vector<std::string>{"1\"x\"", "2"}), valuesOf(records[2]));
  EXPECT_EQ("text follows a closing quote", records[3].error);
  // A "\r" that no "\n" follows does not end the line; here it separates fields as a blank does.
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), valuesOf(scanAll(" \r1\r2\r\n", {' ', true})[0]));
}

TEST(HeaderEvidence, AChosenFieldThatIsNeitherANumberNorMissing) {
  struct Case {
    const char* line;
    std::vector<std::size_t> columns;
    std::optional<std::size_t> evidence;
  };
  // The evidence is the field's index in the record, not its place in columns: "Vmag" gives 4
  // though it is chosen fourth. An empty field and "nan" in either case count as missing, and
  // quotes around a number do not make it a name.
  const Case cases[] = {
      {"ra_deg,dec_deg,b,r", {0, 1, 2, 3}, 0},
      {"12.5,dec,,", {0, 1, 2, 3}, 1},
      {"12.5,-3,,NaN", {0, 1, 2, 3}, std::nullopt},
      {"12.5,3,nan,1e3", {0, 1, 2, 3}, std::nullopt},
      {"\"12.5\",\"3\"", {0, 1, 2, 3}, std::nullopt},
      // The fields not chosen do not count, nor those past the end.
      {"HIP 1,12.5,3", {1, 2, 5}, std::nullopt},
      {"1,2,3,4,Vmag", {0, 1, 2, 4}, 4},
      {"+1,.5,-.5e-3,5.", {0, 1, 2, 3}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.evidence, headerEvidence(scanAll(c.line, {',', true}).at(0), c.columns));
  }
}

TEST(Columns, ByNumberOrByTheNameOfTheHeaderLine) {
  // A text that is wholly a number is a column counted from 1, so "0" is refused; "3a" is not
  // wholly a number and is taken as a name.
  EXPECT_EQ((CsvColumn{3, {}}), columnOf("3"));
  EXPECT_EQ((CsvColumn{0, "RAdeg"}), columnOf("RAdeg"));
  EXPECT_EQ((CsvColumn{0, "3a"}), columnOf("3a"));
  EXPECT_EQ(std::nullopt, columnOf("0"));
  EXPECT_EQ(std::nullopt, columnOf(""));
  const std::vector<std::string> names{"HIP", "RAdeg", "DEdeg", "Vmag"};
  EXPECT_EQ(std::optional<std::size_t>(1), columnIndex(CsvColumn{0, "radeg"}, names));
  // Column 7 becomes index 6 without a look at the four names, so a caller must still check it
  // against the record's length.
  EXPECT_EQ(std::optional<std::size_t>(6), columnIndex(CsvColumn{7, {}}, names));
  EXPECT_EQ(std::nullopt, columnIndex(CsvColumn{0, "Bmag"}, names));
  EXPECT_EQ("7", columnText(CsvColumn{7, {}}));
  EXPECT_EQ("'Bmag'", columnText(CsvColumn{0, "Bmag"}));
}

}  // namespace
}  // namespace vesk
