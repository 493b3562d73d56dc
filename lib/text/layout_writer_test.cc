/*
 * Formats values under layouts, as whole lines or into fixed-length fields, and compares the exact
 * characters. The cases cover column positions, where the walk stops, sign mode, moves, filling
 * and cutting, and decimals.
 */
#include "text/layout_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_test_support.h"

namespace vesk {
namespace {

constexpr Layout listingLayout(
    "(1X,I5.1,2I3.2,F7.3,1X,SP,I3.2,SS,I3.2,2F6.2,T40,A5,T46,A2,T48,2(1X,F5.2))");

TEST(LayoutWriter, ListingLineColumns) {
  TextField<200> field;
  writeField(field, listingLayout, 1, 12, 34, 56.789f, -5, 12, 34.56f, 12.3f,
             std::string_view("+.80"), std::string_view("F5"), 13.1f, 12.6f);
  // The items up to 2F6.2 fill columns 1 to 38. T40 leaves column 39 blank, A5 sets "+.80"
  // right-justified in 40 to 44, and A2 takes 46 and 47. From T48 on, two groups of six columns
  // end at 59.
  EXPECT_EQ("     1 12 34 56.789 -05 12 34.56 12.30  +.80 F5 13.10 12.60", field.trimmed());
  EXPECT_EQ(59u, field.significantLength());
}

TEST(LayoutWriter, WalkStopsAtTheFirstValueItemWithoutAValue) {
  // Ten values: T48 and the first 1X are performed, nothing behind them.
  TextField<200> field;
  writeField(field, listingLayout, 2, 12, 34, 56.789f, -5, 12, 34.56f, 13.1f, std::string_view(" "),
             std::string_view("XB"));
  EXPECT_EQ("     2 12 34 56.789 -05 12 34.56 13.10       XB", field.trimmed());
  // Literals after the last value are written up to the next value item.
  EXPECT_EQ(" R=  1.000000  D=", lineOf(Layout("(' R=',F10.6,'  D=',F10.6)"), 1.0));
  // I4.4 asks for at least four digits, so 75 becomes 0075.
  EXPECT_EQ("zone0075.acc", lineOf(Layout("('zone',I4.4,'.acc')"), 75));
}

TEST(LayoutWriter, PlusModeBelongsToOneWrite) {
  const Layout layout("(SP,I3)");
  // The sign mode comes from the slots of the layout being written, so the SP here cannot reach
  // the next line's plain I2.
  EXPECT_EQ(" +5", lineOf(layout, 5));
  EXPECT_EQ(" 5", lineOf(Layout("(I2)"), 5));
  EXPECT_EQ(" +5  5", lineOf(Layout("(SP,I3,SS,I3)"), 5, 5));
}

TEST(LayoutWriter, MovesAndTabs) {
  EXPECT_EQ("a   b", lineOf(Layout("('a',3X,'b')")));
  // T6 names a column, not a distance: after "a" the next column is 2, so four blanks precede "b".
  EXPECT_EQ("a    b", lineOf(Layout("('a',T6,'b')")));
  EXPECT_EQ("a", lineOf(Layout("('a',5X)")));  // a pending move at the end writes nothing
  EXPECT_EQ("it's", lineOf(Layout("('it''s')")));
  EXPECT_EQ(" 1 2 1 2", lineOf(Layout("(2(I2,I2))"), 1, 2, 1, 2));
  EXPECT_EQ("x", lineOf(Layout(" ( 'x' ) ")));
}

TEST(LayoutWriter, TextFieldIsFilledAndCut) {
  TextField<80> name;
  writeField(name, Layout("('zone',I4.4,'.acc')"), 1725);
  EXPECT_EQ("zone1725.acc" + std::string(68, ' '), name.view());
  TextField<10> disk;
  writeField(disk, Layout("(I2)"), 3);
  EXPECT_EQ(" 3        ", disk.view());
  TextField<5> shortField;
  writeField(shortField, Layout("(A)"), std::string_view("abcdefgh"));
  // A writes all eight characters to the line buffer; the cut to five happens when the field is
  // assigned.
  EXPECT_EQ("abcde", shortField.view());
}

TEST(LayoutWriter, DecimalLines) {
  // Each width counts the leading blanks: 188.73662 has nine characters, so F12.5 puts three
  // blanks before it, and F10.5 below just one.
  EXPECT_EQ("         1   188.73662    -5.20960      12.30 13.10",
            lineOf(Layout("(I10,2F12.5,5X,2F6.2)"), 1, 188.73662222222222, -5.2096, 12.3f, 13.1f));
  EXPECT_EQ("12.6 188.73662  -5.20960",
            lineOf(Layout("(F4.1,2F10.5)"), 12.6f, 188.73662222222222, -5.2096));
}

}  // namespace
}  // namespace vesk
