/*
 * Checks the bytes a VotableTable writes against text spelled out in the tests. A table is driven
 * in a fixed order: begin with a TableDescription, then the rows, then end or endWith; what came
 * out is read from the StringSink it was given. The first three tests use the default encoding,
 * the last two BINARY2, whose rows form one base64 stream. The last test compares no fixed text:
 * it writes the same rows along two paths and asks for equal documents.
 */
#include "tableout/votable_table.h"

#include <gtest/gtest.h>

#include "find/find_test_support.h"
#include "tableout/base64_text.h"

namespace vesk {
namespace {

using findtest::StringSink;

// Columns in an order of their own, a text to escape, a row of missing
// values (an integer's is its null value), and meta entries of each kind:
// texts as INFO, numbers as PARAM.
TEST(VotableTable, MetaFieldsAndRows) {
  StringSink sink;
  VotableTable table(sink);
  // The entries are given as real, text, integer, yet the expected document has the INFO first and
  // then the two PARAMs in their given order. An entry without a description or unit, like COUNT,
  // becomes an element closed in its own tag. The byte \xFF cannot occur in UTF-8, so U+FFFD (EF
  // BF BD) has to stand in for it, and the newline becomes &#10; because a parser would turn a
  // bare one in an attribute into a space.
  table.begin(TableDescription{{Column::spectralClass, Column::id, Column::magBlue},
                               {realEntry("size", "SIZE", 0.5, "deg", "phys.angSize", "the size"),
                                textEntry("where", "WHERE", "/a \"b\"\n\xFF", "a path"),
                                integerEntry("count", "COUNT", 3, "")}});
  // A Cell holds a missing flag, the text and the number, in the order of the columns above:
  // class, id, mag_blue. The text carries each character that the expected TD shows escaped.
  table.row({Cell{false, "#1,\"x\"<&", 0}, Cell{false, "7", 7}, Cell{false, "12.3", 12.3}});
  // A missing text or double is an empty TD, but a missing integer is written as the smallest
  // 64-bit value, the one its FIELD declares in VALUES null.
  table.row({Cell{true, "", 0}, Cell{true, "", 0}, Cell{true, "", 0}});
  table.end();
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<VOTABLE version=\"1.4\" xmlns=\"http://www.ivoa.net/xml/VOTable/v1.3\"\n"
      "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
      "  xsi:schemaLocation=\"http://www.ivoa.net/xml/VOTable/v1.3 "
      "http://www.ivoa.net/xml/VOTable/VOTable-1.4.xsd\">\n"
      " <RESOURCE type=\"results\">\n"
      "  <TABLE>\n"
      "   <INFO name=\"where\" value=\"/a &quot;b&quot;&#10;\xEF\xBF\xBD\">a path</INFO>\n"
      "   <PARAM name=\"size\" datatype=\"double\" unit=\"deg\" ucd=\"phys.angSize\" "
      "value=\"0.5\">\n"
      "    <DESCRIPTION>the size</DESCRIPTION>\n"
      "   </PARAM>\n"
      "   <PARAM name=\"count\" datatype=\"long\" value=\"3\"/>\n"
      "   <FIELD name=\"class\" datatype=\"char\" arraysize=\"*\" width=\"2\" "
      "ucd=\"src.spType\">\n"
      "    <DESCRIPTION>rough spectral class from the colour</DESCRIPTION>\n"
      "   </FIELD>\n"
      "   <FIELD name=\"id\" datatype=\"long\" width=\"11\" ucd=\"meta.id;meta.main\">\n"
      "    <DESCRIPTION>zone index x 1000000000 + record number in the zone&apos;s star "
      "file</DESCRIPTION>\n"
      "    <VALUES null=\"-9223372036854775808\"/>\n"
      "   </FIELD>\n"
      "   <FIELD name=\"mag_blue\" datatype=\"double\" width=\"4\" precision=\"1\" unit=\"mag\" "
      "ucd=\"phot.mag;em.opt.B\">\n"
      "    <DESCRIPTION>blue magnitude</DESCRIPTION>\n"
      "   </FIELD>\n"
      "   <DATA>\n"
      "    <TABLEDATA>\n"
      "     <TR><TD>#1,&quot;x&quot;&lt;&amp;</TD><TD>7</TD><TD>12.3</TD></TR>\n"
      "     <TR><TD/><TD>-9223372036854775808</TD><TD/></TR>\n"
      "    </TABLEDATA>\n"
      "   </DATA>\n"
      "  </TABLE>\n"
      " </RESOURCE>\n"
      "</VOTABLE>\n",
      sink.text());
}

// A protocol's own words: INFO elements of the RESOURCE before the TABLE
// and after it, and UCDs in place of the columns' own.
TEST(VotableTable, ResourceInfoAndOtherUcds) {
  StringSink sink;
  VotableTable table(sink);
  TableDescription description{{Column::id, Column::magRed}};
  // One UCD for each column, in the same order. The empty second one leaves mag_red with its own,
  // phot.mag;em.opt.R, as checked below.
  description.ucds = {"ID_MAIN", ""};
  description.resourceInfo = {textEntry("QUERY_STATUS", "STATUS", "OK", "")};
  table.begin(description);
  // Unlike end, endWith takes entries known only once the rows are done, such as an overflow, and
  // puts them between the closing TABLE and the closing RESOURCE.
  table.endWith({textEntry("QUERY_STATUS", "STATUS", "OVERFLOW", "cut <here>")});
  const std::string text = sink.text();
  // An INFO without a description still gets a separate closing tag, where a PARAM without one is
  // closed in its own tag.
  EXPECT_NE(std::string::npos, text.find(" <RESOURCE type=\"results\">\n"
                                         "  <INFO name=\"QUERY_STATUS\" value=\"OK\"></INFO>\n"
                                         "  <TABLE>\n"));
  EXPECT_NE(std::string::npos, text.find("<FIELD name=\"id\" datatype=\"long\" width=\"11\" "
                                         "ucd=\"ID_MAIN\">"));
  EXPECT_NE(std::string::npos, text.find("ucd=\"phot.mag;em.opt.R\""));
  // Anchored at the end of the text, so that the late INFO is shown to follow the TABLE and
  // nothing comes after the VOTABLE.
  EXPECT_TRUE(
      text.ends_with("  </TABLE>\n"
                     "  <INFO name=\"QUERY_STATUS\" value=\"OVERFLOW\">cut &lt;here&gt;</INFO>\n"
                     " </RESOURCE>\n"
                     "</VOTABLE>\n"));
}

// The positions, the star's and the target's, refer to the frame's COOSYS,
// which comes before the TABLE; a table without positions has none (above).
TEST(VotableTable, PositionsReferToTheirFrame) {
  StringSink sink;
  VotableTable table(sink);
  // Two equatorial columns and a galactic one: each frame must be declared once, though two
  // columns share icrs. No rows are needed, as the declarations and fields are written without
  // them.
  table.begin(TableDescription{{Column::targetRa, Column::decDms, Column::dist, Column::glat}});
  table.end();
  const std::string text = sink.text();
  EXPECT_NE(std::string::npos,
            text.find(" <RESOURCE type=\"results\">\n"
                      "  <COOSYS ID=\"icrs\" system=\"ICRS\" equinox=\"J2000\"/>\n"
                      "  <COOSYS ID=\"galactic\" system=\"galactic\"/>\n"
                      "  <TABLE>\n"));
  EXPECT_NE(std::string::npos, text.find("ucd=\"pos.galactic.lat\" ref=\"galactic\">"));
  EXPECT_NE(std::string::npos,
            text.find("<FIELD name=\"target_ra\" datatype=\"double\" width=\"11\" "
                      "precision=\"7\" unit=\"deg\" ucd=\"pos.eq.ra\" "
                      "ref=\"icrs\">"));
  EXPECT_NE(std::string::npos,
            text.find("<FIELD name=\"dec_dms\" datatype=\"char\" arraysize=\"*\" "
                      "width=\"12\" ucd=\"pos.eq.dec\" ref=\"icrs\">"));
  // The closing bracket straight after the ucd matters: a distance is no position, so its FIELD
  // must carry no ref.
  EXPECT_NE(std::string::npos, text.find("ucd=\"pos.angDistance\">"));
}

// The rows in BINARY2: the null flags and the big-endian values, worked
// out by hand, as one base64 stream (whose text Base64Lines' own tests
// check).
TEST(VotableTable, Binary2Rows) {
  StringSink sink;
  VotableTable table(sink, VotableEncoding::binary2);
  table.begin(TableDescription{{Column::spectralClass, Column::id, Column::magBlue}});
  // 12.5 is exact in binary, 1.5625 x 2^3, so its eight bytes 40 29 00 ... can be written down
  // without rounding.
  table.row({Cell{false, "A0", 0}, Cell{false, "7", 7}, Cell{false, "12.5", 12.5}});
  table.row({Cell{true, "", 0}, Cell{true, "", 0}, Cell{true, "", 0}});
  table.end();
  // The lengths 23 and 21 are given because the bytes hold zeros, at which a string made from the
  // bare literal would stop. The literal is split before A0 since those are hexadecimal digits and
  // would join the escape \x02. Row one is 1 byte of flags, 4 of text length, 2 of text and 8 for
  // each number; row two has no text: 1 + 4 + 8 + 8. Its flags, 0xE0, are 1110 0000, filled from
  // the top bit.
  const std::string bytes =
      // flags, "A0", 7, 12.5
      std::string(
          "\x00\x00\x00\x00\x02"
          "A0\x00\x00\x00\x00\x00\x00\x00\x07\x40\x29\x00\x00\x00\x00\x00\x00",
          23) +
      // every flag, an empty text, the integer's null value, NaN
      std::string(
          "\xE0\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00\x7F\xF8\x00\x00\x00"
          "\x00\x00\x00",
          21);
  Base64Lines lines;
  std::string stream;
  // Both rows go in as one string. Base64 codes three bytes at a time and row one has 23, so its
  // last two share a group with the first byte of row two; encoding the rows separately would give
  // other text.
  lines.add(bytes, stream);
  lines.finish(stream);
  const std::string text = sink.text();
  EXPECT_TRUE(
      text.ends_with("    <VALUES null=\"-9223372036854775808\"/>\n"
                     "   </FIELD>\n"
                     "   <FIELD name=\"mag_blue\" datatype=\"double\" width=\"4\" "
                     "precision=\"1\" unit=\"mag\" ucd=\"phot.mag;em.opt.B\">\n"
                     "    <DESCRIPTION>blue magnitude</DESCRIPTION>\n"
                     "   </FIELD>\n"
                     "   <DATA>\n"
                     "    <BINARY2>\n"
                     "     <STREAM encoding=\"base64\">\n" +
                     stream +
                     "     </STREAM>\n"
                     "    </BINARY2>\n"
                     "   </DATA>\n"
                     "  </TABLE>\n"
                     " </RESOURCE>\n"
                     "</VOTABLE>\n"))
      << text;
  // Follows from that sharing: the text of a row depends on the bytes before it.
  EXPECT_FALSE(table.rowsStandAlone());
}

// A search's batches formatted on their own give the bytes of the same rows
// written cell by cell, whichever way the stream is cut.
TEST(VotableTable, Binary2BatchesAsTheirCells) {
  const std::vector<Column> columns{Column::id,     Column::ra,   Column::raHms,
                                    Column::magRed, Column::dist, Column::spectralClass};
  StarBatch batch;
  // An ordinary star, one with both magnitudes missing (word 0), and one at the north pole (spd
  // 64800000) with a blue group of 995, above the 989 that a real magnitude may reach. So null
  // flags and odd values go through both paths.
  const StarRecord records[] = {{100467846, 32000000, 131123}, {0, 0, 0}, {1, 64800000, 995140}};
  for (std::size_t i = 0; i < 3; ++i) {
    // An id is zone index x 1000000000 + record number: these are records 1 to 3 of zone index 11.
    batch.ids.push_back(11000000001 + static_cast<std::int64_t>(i));
    batch.ra.push_back(records[i].ra);
    batch.spd.push_back(records[i].spd);
    batch.magWord.push_back(records[i].magWord);
    batch.distArcsec.push_back(0.25 * static_cast<double>(i));
  }
  StringSink byBatch;
  VotableTable batches(byBatch, VotableEncoding::binary2);
  batches.begin(TableDescription{columns});
  // The same batch three times. Unless its length in bytes is a multiple of three, each copy
  // starts at another place in a base64 group, so bytes left over from one writeRows must be
  // carried into the next.
  for (std::size_t cut = 0; cut < 3; ++cut) {
    std::string formatted;
    batches.formatRows(batch, formatted);
    batches.writeRows(formatted, batch.size());
  }
  batches.end();

  StringSink byCells;
  VotableTable cells(byCells, VotableEncoding::binary2);
  cells.begin(TableDescription{columns});
  for (std::size_t cut = 0; cut < 3; ++cut) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // The id is split back into zone and record, since cellOf works from a star and not from the
      // batch's arrays.
      const FoundStar star{records[i], starZone(batch.ids[i]), starRecord(batch.ids[i]),
                           batch.distArcsec[i], 0};
      std::vector<Cell> row;
      for (const Column column : columns) row.push_back(cellOf(column, star));
      cells.row(row);
    }
  }
  cells.end();
  EXPECT_EQ(byCells.text(), byBatch.text());
}

}  // namespace
}  // namespace vesk
