/*
 * Checks the exact characters of the text, CSV and TSV tables, and how a format is chosen from a
 * file name or a format name. tableOf takes a writer through its calls in order, begin, one row
 * call for each row, then end, and returns what reached the string sink.
 */
#include "tableout/table_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "find/find_test_support.h"
#include "tableout/table_writers.h"

namespace vesk {
namespace {

using findtest::StringSink;

std::string tableOf(TableFormat format, const std::vector<Column>& columns,
                    const std::vector<std::vector<Cell>>& rows) {
  StringSink sink;
  const std::unique_ptr<TableWriter> writer = makeTableWriter(format, sink);
  writer->begin(TableDescription{columns});
  for (const std::vector<Cell>& row : rows) writer->row(row);
  writer->end();
  return sink.text();
}

// The number stays 0, as the tables expected here show only the text.
Cell value(const char* text) {
  return Cell{false, text, 0};
}
Cell missing() {
  return Cell{true, "", 0};
}

// A target's name is as wide as the widest of the list, which the
// description gives; the other columns keep their own widths.
TEST(TableWriter, TextWidthsFromTheRows) {
  StringSink sink;
  const std::unique_ptr<TableWriter> writer = makeTableWriter(TableFormat::text, sink);
  // The last list holds the widths: 0 leaves target at its own 10, and 14 is the length of "Orion
  // Nebula A", wider than the 11 of the column's name.
  writer->begin(TableDescription{{Column::target, Column::targetName}, {}, {0, 14}});
  writer->row({value("12"), value("M 31")});
  writer->row({value("3"), value("Orion Nebula A")});
  writer->end();
  EXPECT_EQ(
      "    target     target_name\n"
      "        12            M 31\n"
      "         3  Orion Nebula A\n",
      sink.text());
}

TEST(TableWriter, EachFormat) {
  // A missing cell is a dash in the text table, so the columns stay readable, but empty in CSV and
  // TSV, where row 3 keeps all its delimiters.
  const std::vector<Column> columns{Column::id, Column::magRed, Column::spectralClass,
                                    Column::raHms};
  const std::vector<std::vector<Cell>> rows{
      {value("9000000017"), value("12.3"), value("F5"), value("18:36:56.336")},
      {value("3"), missing(), missing(), value("00:00:00.000")},
  };
  // Widths: id 11, mag_red 7 (its name), class 5 (its name), ra_hms 12.
  EXPECT_EQ(
      "         id  mag_red  class        ra_hms\n"
      " 9000000017     12.3     F5  18:36:56.336\n"
      "          3        -      -  00:00:00.000\n",
      tableOf(TableFormat::text, columns, rows));
  EXPECT_EQ(
      "id,mag_red,class,ra_hms\n"
      "9000000017,12.3,F5,18:36:56.336\n"
      "3,,,00:00:00.000\n",
      tableOf(TableFormat::csv, columns, rows));
  EXPECT_EQ(
      "id\tmag_red\tclass\tra_hms\n"
      "9000000017\t12.3\tF5\t18:36:56.336\n"
      "3\t\t\t00:00:00.000\n",
      tableOf(TableFormat::tsv, columns, rows));
}

TEST(TableWriter, NoRowsGiveTheHeaderAlone) {
  EXPECT_EQ("      dist      pa\n", tableOf(TableFormat::text, {Column::dist, Column::pa}, {}));
  EXPECT_EQ("dist,pa\n", tableOf(TableFormat::csv, {Column::dist, Column::pa}, {}));
}

// A comma makes the cell quoted, and a quote inside it is also doubled. The class column merely
// carries the text.
TEST(TableWriter, CsvQuotesWhatWouldSplit) {
  EXPECT_EQ(
      "class\n\"a,b\"\n\"say \"\"hi\"\"\"\n",
      tableOf(TableFormat::csv, {Column::spectralClass}, {{value("a,b")}, {value("say \"hi\"")}}));
}

// Only the last suffix of the file's own name counts, in either case, so out.csv.gz and a.csv/out
// fall back to text. formatNamed is stricter: it takes exact lower-case names, and vot is a suffix
// but not a name.
TEST(TableWriter, FormatNames) {
  const struct {
    const char* name;
    TableFormat want;
  } cases[] = {
      {"out.csv", TableFormat::csv},
      {"OUT.CSV", TableFormat::csv},
      {"a/b.tsv", TableFormat::tsv},
      {"out.txt", TableFormat::text},
      {"out", TableFormat::text},
      {"a.csv/out", TableFormat::text},
      {"out.csv.gz", TableFormat::text},
      {".csv", TableFormat::csv},
      {"out.ecsv", TableFormat::ecsv},
      {"out.vot", TableFormat::votable},
      {"OUT.XML", TableFormat::votable},
      {"out.fits", TableFormat::fits},
      {"out.fit", TableFormat::fits},
      {"out.fts", TableFormat::fits},
      {"out.votable", TableFormat::votable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, formatOfFileName(c.name));
  }
  EXPECT_EQ(TableFormat::tsv, formatNamed("tsv"));
  EXPECT_EQ(std::nullopt, formatNamed("CSV"));
  EXPECT_EQ(TableFormat::votable, formatNamed("votable"));
  EXPECT_EQ(std::nullopt, formatNamed("vot"));
}

}  // namespace
}  // namespace vesk
