/*
 * Compares the ECSV writer's whole output with the expected text, so a changed blank or quote
 * fails. A description goes to begin, then any rows to row, and the collected text is read from
 * the sink after end has been called.
 */
#include "tableout/ecsv_table.h"

#include <gtest/gtest.h>

#include "find/find_test_support.h"

namespace vesk {
namespace {

using findtest::StringSink;

// Columns in an order of their own, a text that needs quoting, a row of
// missing values, and meta entries of each kind.
TEST(EcsvTable, HeaderMetaAndRows) {
  StringSink sink;
  EcsvTable table(sink);
  // The "where" text holds quotes, a line feed and a byte that is not UTF-8. They come out as \",
  // \x0A and the replacement character U+FFFD, so the entry stays on one comment line.
  table.begin(TableDescription{{Column::spectralClass, Column::id, Column::magBlue},
                               {textEntry("where", "WHERE", "/a \"b\"\n\xFF", "a path"),
                                realEntry("size", "SIZE", 0.5, "deg", "phys.angSize", "the size"),
                                integerEntry("count", "COUNT", 3, "")}});
  // The first cell is written between quotes with its inner quotes doubled; < and & stay as they
  // are.
  table.row({Cell{false, "#1,\"x\"<&", 0}, Cell{false, "7", 7}, Cell{false, "12.3", 12.3}});
  table.row({Cell{true, "", 0}, Cell{true, "", 0}, Cell{true, "", 0}});
  table.end();
  EXPECT_EQ(
      "# %ECSV 1.0\n"
      "# ---\n"
      "# delimiter: ','\n"
      "# datatype:\n"
      "# - {name: \"class\", datatype: string, description: \"rough spectral class from the "
      "colour\", meta: {ucd: \"src.spType\"}}\n"
      "# - {name: \"id\", datatype: int64, description: \"zone index x 1000000000 + record number "
      "in the zone's star file\", meta: {ucd: \"meta.id;meta.main\"}}\n"
      "# - {name: \"mag_blue\", unit: \"mag\", datatype: float64, format: \"%.1f\", description: "
      "\"blue magnitude\", meta: {ucd: \"phot.mag;em.opt.B\"}}\n"
      "# meta:\n"
      "#   \"where\": \"/a \\\"b\\\"\\x0A\xEF\xBF\xBD\"  # a path\n"
      "#   \"size\": 0.5  # [deg] the size\n"
      "#   \"count\": 3\n"
      "class,id,mag_blue\n"
      "\"#1,\"\"x\"\"<&\",7,12.3\n"
      ",,\n",
      sink.text());
}

TEST(EcsvTable, NoMetaNoRows) {
  StringSink sink;
  EcsvTable table(sink);
  // Without meta entries there is no "# meta:" line, and without rows the line of column names
  // ends the text.
  table.begin(TableDescription{{Column::dist}});
  table.end();
  EXPECT_EQ(
      "# %ECSV 1.0\n"
      "# ---\n"
      "# delimiter: ','\n"
      "# datatype:\n"
      "# - {name: \"dist\", unit: \"arcsec\", datatype: float64, format: \"%.3f\", description: "
      "\"distance from the search centre (in a cross-match, from the target)\", meta: {ucd: "
      "\"pos.angDistance\"}}\n"
      "dist\n",
      sink.text());
}

}  // namespace
}  // namespace vesk
