/*
 * Checks the VOTable writer by collecting its output in a string. The first test compares a whole
 * document, so a change of spacing, attribute order or element order shows there. The other two
 * look for the parts that vary: the INFO elements around the table, replaced UCDs and the
 * reference to the coordinate frame. Each test keeps the writer's order of calls, begin, then rows
 * if there are any, then end or endWith.
 */
#include "find/tables/votable_table.h"

#include <gtest/gtest.h>

#include "find/find_test_support.h"

namespace vesk {
namespace {

using findtest::StringSink;

// Columns in an order of their own, a text to escape, a row of missing
// values (an integer's is its null value), and meta entries of each kind:
// texts as INFO, numbers as PARAM.
TEST(VotableTable, MetaFieldsAndRows) {
  StringSink sink;
  VotableTable table(sink);
  // The text entry stands between two numbers, yet has to come out before both. Its value holds
  // quotes, a line feed and the byte 0xFF, which is not valid UTF-8: they become &quot;, &#10; and
  // U+FFFD (EF BF BD).
  table.begin(TableDescription{{Column::spectralClass, Column::id, Column::magBlue},
                               {realEntry("size", "SIZE", 0.5, "deg", "phys.angSize", "the size"),
                                textEntry("where", "WHERE", "/a \"b\"\n\xFF", "a path"),
                                integerEntry("count", "COUNT", 3, "")}});
  // The class cell holds a text that no star would give, since row escapes whatever a text column
  // carries. The comma and # stay as they are.
  table.row({Cell{false, "#1,\"x\"<&", 0}, Cell{false, "7", 7}, Cell{false, "12.3", 12.3}});
  // The same missing cell comes out in two ways: <TD/> for the text and the real, the null value
  // for the integer.
  table.row({Cell{true, "", 0}, Cell{true, "", 0}, Cell{true, "", 0}});
  table.end();
  // No column is a position, so no COOSYS stands before the TABLE. The count entry has no unit,
  // UCD or comment, so its PARAM closes itself, while size needs a closing tag for its
  // description.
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
  // The first entry replaces the id's UCD; the empty second one leaves mag_red with its own,
  // phot.mag;em.opt.R.
  description.ucds = {"ID_MAIN", ""};
  description.resourceInfo = {textEntry("QUERY_STATUS", "STATUS", "OK", "")};
  table.begin(description);
  // endWith takes the place of end and closes the document itself. The angle brackets show that a
  // comment is escaped as well.
  table.endWith({textEntry("QUERY_STATUS", "STATUS", "OVERFLOW", "cut <here>")});
  const std::string text = sink.text();
  // An empty comment still gives an opening and a closing tag. The text searched for runs from
  // RESOURCE to TABLE, so nothing else can stand between them.
  EXPECT_NE(std::string::npos, text.find(" <RESOURCE type=\"results\">\n"
                                         "  <INFO name=\"QUERY_STATUS\" value=\"OK\"></INFO>\n"
                                         "  <TABLE>\n"));
  EXPECT_NE(std::string::npos, text.find("<FIELD name=\"id\" datatype=\"long\" width=\"11\" "
                                         "ucd=\"ID_MAIN\">"));
  EXPECT_NE(std::string::npos, text.find("ucd=\"phot.mag;em.opt.R\""));
  // The end of the document is compared, which shows that the trailer follows the TABLE and that
  // nothing comes after the closing tags.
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
  // A target's position as a real, a star's as a text, and a distance, which is not a position.
  table.begin(TableDescription{{Column::targetRa, Column::decDms, Column::dist}});
  table.end();
  const std::string text = sink.text();
  // Two columns are positions, but the text searched for leaves room for a single COOSYS.
  EXPECT_NE(std::string::npos,
            text.find(" <RESOURCE type=\"results\">\n"
                      "  <COOSYS ID=\"icrs\" system=\"ICRS\" equinox=\"J2000\"/>\n"
                      "  <TABLE>\n"));
  EXPECT_NE(std::string::npos,
            text.find("<FIELD name=\"target_ra\" datatype=\"double\" width=\"11\" "
                      "precision=\"7\" unit=\"deg\" ucd=\"pos.eq.ra\" "
                      "ref=\"icrs\">"));
  EXPECT_NE(std::string::npos,
            text.find("<FIELD name=\"dec_dms\" datatype=\"char\" arraysize=\"*\" "
                      "width=\"12\" ucd=\"pos.eq.dec\" ref=\"icrs\">"));
  // The bracket right after the UCD shows that the distance has no ref.
  EXPECT_NE(std::string::npos, text.find("ucd=\"pos.angDistance\">"));
}

}  // namespace
}  // namespace vesk
