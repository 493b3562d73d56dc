/*
 * Checks the value fields against texts written by hand, against std::to_chars and against each
 * other. Small tables fix the rules for signs, blanks and asterisks, then a random sweep compares
 * the layout writer's double fields with referenceFixed. The last test takes the layout writer as
 * the standard for the templates of known width: for each value, walkedField gives the wanted
 * text, and the template must write the same characters. Its values crowd around powers of ten and
 * halfway points, where the number of digits changes.
 */
#include "text/field_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout_writer.h"
#include "text/text_test_support.h"

namespace vesk {
namespace {

TEST(FieldFormat, Integers) {
  struct Case {
    const char* layout;
    int value;
    const char* want;
  };
  // The sign counts towards the width: -100 needs four columns and so fills I3.2 with asterisks,
  // while -12 just fits I3. A minimum of digits pads with zeros, but I3.0 shows zero as blanks.
  // The smallest int is written as a difference because 2147483648 does not fit an int before the
  // minus is applied.
  const Case cases[] = {
      {"(I5.1)", 7, "    7"},
      {"(I3.2)", 5, " 05"},
      {"(I3.2)", 0, " 00"},
      {"(SP,I3.2)", 5, "+05"},
      {"(SP,I3.2)", 0, "+00"},
      {"(SP,I3.2)", -5, "-05"},
      {"(I3.2)", -100, "***"},
      {"(I4.4)", 75, "0075"},
      {"(I4.4)", 0, "0000"},
      {"(I4.4)", 12345, "****"},
      {"(I2)", 3, " 3"},
      {"(I2)", 100, "**"},
      {"(I10)", 1, "         1"},
      {"(I3.0)", 0, "   "},
      {"(I5.1)", 100000, "*****"},
      {"(I3)", -12, "-12"},
      {"(I2)", -12, "**"},
      {"(SP,I2.2)", 1, "**"},
      {"(I11)", -2147483647 - 1, "-2147483648"},
      {"(I2)", 0, " 0"},
      {"(SP,I3)", 0, " +0"},
      {"(I10)", 999999999, " 999999999"},
      {"(I10)", 1000000000, "1000000000"},
      {"(I4.1)", 9, "   9"},
      {"(I5)", 10, "   10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.value));
    EXPECT_EQ(c.want, lineOf(Layout(c.layout), static_cast<std::int32_t>(c.value)));
  }
}

TEST(FieldFormat, FixedPoint) {
  struct Case {
    const char* layout;
    double value;
    const char* want;
  };
  // Rounding comes before the width check: 9.96 in F4.1 becomes 100 tenths and gains a digit,
  // giving 10.0. In F10.6, 1000 needs 4 + 1 + 6 = 11 columns, one too many. With no decimals the
  // lone zero stays, as in "0.", since otherwise only the point would be left.
  const Case cases[] = {
      {"(F5.2)", 0.5, "  .50"},
      {"(F6.2)", 0, "   .00"},
      {"(F4.1)", 9.96, "10.0"},
      {"(F10.6)", 25, " 25.000000"},
      {"(F10.6)", 1000, "**********"},
      {"(F10.6)", -0.0000001, "   .000000"},
      {"(F10.6)", -0.0, "   .000000"},
      {"(F10.6)", -2.5, " -2.500000"},
      {"(F10.6)", -0.25, "  -.250000"},
      {"(F10.6)", 1e64, "**********"},
      {"(F10.6)", -1e300, "**********"},
      {"(F5.2)", 0.125, "  .12"},  // half-way: even digit
      {"(F5.2)", 0.375, "  .38"},
      {"(F5.2)", 2.675, " 2.67"},  // the double nearest 2.675 lies below it
      {"(F7.3)", static_cast<double>(59.9996f), " 60.000"},
      {"(SP,F5.2)", 1.234, "+1.23"},
      {"(SP,F5.2)", -1.234, "-1.23"},
      {"(SP,F5.2)", 0.5, " +.50"},
      {"(SP,F5.2)", 0, " +.00"},
      {"(SP,F5.2)", -0.001, " +.00"},
      {"(SP,F5.2)", 9.99, "+9.99"},
      {"(SP,F5.2)", 10, "*****"},
      {"(F12.5)", 188.73662, "   188.73662"},
      {"(F3.0)", 12, "12."},
      {"(F3.0)", 0.4, " 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.value));
    EXPECT_EQ(c.want, lineOf(Layout(c.layout), c.value));
  }
}

TEST(FieldFormat, FixedPointOfFloatIsTheExactBinaryValue) {
  // 0.125f is exact: ties to even; 12.345f lies just above 12.345.
  EXPECT_EQ("  .12", lineOf(Layout("(F5.2)"), 0.125f));
  EXPECT_EQ("12.35", lineOf(Layout("(F5.2)"), 12.345f));
  // Must not round up to 100.00, which needs six columns and would show as asterisks.
  EXPECT_EQ("99.99", lineOf(Layout("(F5.2)"), 99.99f));
  EXPECT_EQ("****", lineOf(Layout("(F4.1)"), std::numeric_limits<float>::infinity()));
}

TEST(FieldFormat, Characters) {
  struct Case {
    const char* layout;
    const char* value;
    const char* want;
  };
  // A value longer than its field keeps its first characters, a shorter one moves right. Without a
  // width the field is as long as the value, trailing blanks included.
  const Case cases[] = {
      {"(A5)", " ", "     "}, {"(A5)", "+1.23", "+1.23"}, {"(A2)", "XB", "XB"},
      {"(A2)", "XBZ", "XB"},  {"(A3)", "a", "  a"},       {"(A)", "ab  ", "ab  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(c.want, lineOf(Layout(c.layout), std::string_view(c.value)));
  }
}

// The plain definition of the fixed-point text: to_chars rounds the exact
// binary value half-even.
std::string referenceFixed(double value, int width, int decimals, bool plus) {
  // The largest double has 309 whole digits, so the text with its point and few decimals fits and
  // the error code need not be looked at.
  char text[400];
  char* end =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, decimals)
          .ptr;
  std::string digits(text, end);
  if (decimals == 0) digits += '.';  // the point is always written
  // Fixed notation starts with 0 only when the whole part is zero, so 0.50 becomes .50 and 10.50
  // stays.
  if (decimals > 0 && digits[0] == '0') digits.erase(0, 1);
  // Looks at the rounded digits, not the value: -0.001 with two decimals is .00 and gets no minus.
  const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  const std::string sign = negative ? "-" : (plus ? "+" : "");
  if (static_cast<int>(sign.size() + digits.size()) > width) return std::string(width, '*');
  // The check above must come first: these sizes are unsigned, and a text wider than the field
  // would make the difference wrap to a huge count.
  return std::string(width - sign.size() - digits.size(), ' ') + sign + digits;
}

TEST(FieldFormat, FixedPointAgreesWithTheExactConversionEverywhere) {
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 400000; ++i) {
    const int decimals = static_cast<int>(random() % 8);
    // Scales run from 10^-4 to 10^7 and widths from 4 to 15, so some values vanish to zero and
    // others overflow their field.
    const double scale = std::pow(10.0, static_cast<double>(random() % 12) - 4.0);
    double value = (unit(random) - 0.3) * scale;
    // A widened float has its low 29 mantissa bits clear, which lets scaledExactly take its short
    // way through a double product; other doubles mostly need its integer method.
    if (i % 3 == 0) value = static_cast<double>(static_cast<float>(value));
    if (i % 7 == 0) value = std::round(value);  // whole numbers, zero among them
    // Values on and next to half-way points of the last place.
    if (i % 5 == 0)
      value = std::round(value * std::pow(10.0, decimals) * 2) / 2 / std::pow(10.0, decimals);
    const int width = 4 + static_cast<int>(random() % 12);
    const bool plus = (random() & 1) != 0;
    const std::string layoutText = std::string(plus ? "(SP," : "(") + "F" + std::to_string(width) +
                                   "." + std::to_string(decimals) + ")";
    std::string got = formatLine(Layout(layoutText), value);
    // Drops the line end that formatLine adds, as the reference holds the field alone.
    got.pop_back();
    ASSERT_EQ(referenceFixed(value, width, decimals, plus), got)
        << std::hexfloat << value << " F" << width << "." << decimals;
  }
}

// Floats of every size, signs and halfway points, and the edges of the
// fields: values that round up to a power of ten, zeros, non-numbers.
std::vector<float> fieldValues() {
  // Infinities, the largest float and the non-number fail the bound comparison in formatFixedOf
  // and must reach the general writer. 0x1p-149f, the smallest float above zero, must round to
  // zero and lose its sign.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.5f,
                               -0.5f,
                               0.125f,
                               0.375f,
                               2.675f,
                               59.9996f,
                               99.99f,
                               9.995f,
                               -9.995f,
                               0x1p-149f,
                               -0x1p-149f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::max()};
  for (int power = 0; power <= 9; ++power) {
    const auto edge = static_cast<float>(std::pow(10.0, power));
    for (const float v : {edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 2 * edge)}) {
      values.push_back(v);
      values.push_back(-v);
      // Just below the rounding up to the edge, for every number of decimals.
      for (int decimals = 0; decimals <= 8; ++decimals) {
        // For edge 10 and two decimals this is near 9.995, which shows as 9.99 or 10.00 depending
        // on the side the float falls, so its neighbours are added too.
        const auto half =
            static_cast<float>(static_cast<double>(edge) - 0.5 * std::pow(10.0, -decimals));
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0f));
        values.push_back(std::nextafter(half, 2 * edge));
      }
    }
  }
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(unit(random) * static_cast<float>(std::pow(10.0, i % 12 - 3)));
    // Multiples of 1/8 and 1/1024: exact halfway points of two, three decimals.
    values.push_back(static_cast<float>(static_cast<int>(random() % 20000) - 10000) / 8.0f);
    // The cast to int comes before the subtraction, because random() is unsigned and would wrap
    // below zero. 64 / 1024 is 0.0625, a tie that three decimals settle as .062.
    values.push_back(static_cast<float>(static_cast<int>(random() % 200000) - 100000) / 1024.0f);
  }
  return values;
}

// The field as the layout writer writes it, with the width known only then.
template <typename Value>
std::string walkedField(const Layout& layout, Value value) {
  LineBuffer line;
  LineWriter writer(layout, line);
  writer.put(value);
  writer.finish();
  // Makes a string of its own, since line is gone once this returns.
  return std::string(line.view());
}

// Doubles of every size: positions in degrees as the decimal lines show
// them, halfway points of five and six decimals, the edges of the fields,
// subnormals and non-numbers.
std::vector<double> doubleValues() {
  // 0x1p-1074 is subnormal, which scaledOfDouble leaves to the general writer; 0x1p-1022 is the
  // smallest normal double and takes its large-shift branch to zero.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                360.0,
                                -90.0,
                                0x1p-1074,
                                -0x1p-1074,
                                0x1p-1022,
                                1e-300,
                                1e300,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // The range crosses 10^8, where the fast double writer gives up, and 10^9, where scaledExactly
  // does and to_chars takes over.
  for (int power = -6; power <= 12; ++power) {
    const double edge = std::pow(10.0, power);
    for (const double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 2 * edge)}) {
      values.push_back(v);
      values.push_back(-v);
      for (int decimals = 0; decimals <= 8; ++decimals) {
        const double half = edge - 0.5 * std::pow(10.0, -decimals);
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 2 * edge));
      }
    }
  }
  std::mt19937_64 random(99);
  for (int i = 0; i < 20000; ++i) {
    const auto units = static_cast<std::int64_t>(random() % 129'600'001);
    // Units of 1/360000 degree: this gives 0 to 360 degrees, the next line -90 to 90.
    values.push_back(static_cast<double>(units) / 360000.0);
    values.push_back(static_cast<double>(units % 64'800'001) / 360000.0 - 90.0);
    // Exact halfway points of five and six decimals: multiples of 2^-6, 2^-7.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 40000) - 20000) / 64);
    // 1/128 is 0.0078125, a tie at six decimals that goes to the even .007812.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 40000) - 20000) /
                     128);
    values.push_back((std::uniform_real_distribution<double>(-1, 1)(random)) *
                     std::pow(10.0, i % 16 - 6));
  }
  return values;
}

template <int width, int decimals, bool plus, typename Value>
void expectFixedOfAgrees(const std::vector<Value>& values) {
  // Both writers get the same field from the template arguments: 5, 2, true becomes (SP,F5.2).
  const std::string text = std::string(plus ? "(SP,F" : "(F") + std::to_string(width) + "." +
                           std::to_string(decimals) + ")";
  const Layout layout(text);
  for (const Value value : values) {
    // Room on both sides: the compiler cannot tell how far back the general
    // writer, which the fast one falls back on, may write.
    char buffer[96];
    // The 48 bytes from here hold the widest field, 16 columns, and 16 of scratch. Even a field of
    // two columns stores a whole word of eight bytes.
    char* fast = buffer + 48;
    // The type of value picks the overload: a float is scaled by an exact double product, a double
    // in 128-bit integers.
    formatFixedOf<width, decimals, plus>(fast, value);
    ASSERT_EQ(walkedField(layout, value), std::string_view(fast, width))
        << std::hexfloat << value << " " << text;
  }
}

template <int width, int minDigits, bool plus>
void expectIntegerOfAgrees(const std::vector<std::int32_t>& values) {
  // A minimum of -1 leaves the ".m" out: 2, -1 is (I2), whereas 3, 0 is (I3.0).
  const std::string text = std::string(plus ? "(SP,I" : "(I") + std::to_string(width) +
                           (minDigits >= 0 ? "." + std::to_string(minDigits) : "") + ")";
  const Layout layout(text);
  for (const std::int32_t value : values) {
    char buffer[96];
    char* fast = buffer + 48;
    formatIntegerOf<width, minDigits, plus>(fast, value);
    ASSERT_EQ(walkedField(layout, value), std::string_view(fast, width)) << value << " " << text;
  }
}

// The writers of the compiled layouts against the general ones: the fields
// of the listing's layouts and their neighbours.
TEST(FieldFormat, FieldsOfKnownWidthWriteWhatTheGeneralFieldsWrite) {
  const std::vector<float> values = fieldValues();
  // Up to 8 columns with one to three decimals, small whole parts come from a table; other numbers
  // of decimals use all eight digits at once.
  expectFixedOfAgrees<7, 3, false>(values);
  expectFixedOfAgrees<6, 2, false>(values);
  expectFixedOfAgrees<5, 2, false>(values);
  expectFixedOfAgrees<5, 2, true>(values);
  expectFixedOfAgrees<4, 1, false>(values);
  expectFixedOfAgrees<4, 1, true>(values);
  expectFixedOfAgrees<2, 0, false>(values);
  expectFixedOfAgrees<3, 0, true>(values);
  // These three have more than width - 2 decimals, so formatFixedOf goes straight to formatFixed.
  // F3.2 can show .50 but not 1.00, and F4.3 with a plus is all asterisks, as even +.000 takes
  // five columns.
  expectFixedOfAgrees<3, 2, false>(values);
  expectFixedOfAgrees<4, 3, true>(values);
  expectFixedOfAgrees<9, 8, false>(values);
  // Nine columns no longer fit 64 bits, so this field is built in a 128-bit word.
  expectFixedOfAgrees<9, 0, true>(values);
  expectFixedOfAgrees<8, 3, true>(values);
  expectFixedOfAgrees<8, 6, false>(values);
  expectFixedOfAgrees<8, 0, false>(values);
  expectFixedOfAgrees<6, 4, true>(values);

  std::vector<std::int32_t> integers = {0, -1, 1, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()};
  // The counter is 64 bits wide because the last step takes it to 10^10, beyond 32 bits. Both
  // sides of each power are taken, as 99 and 100 differ in length and in the way they are written.
  for (std::int64_t power = 1; power <= 1'000'000'000; power *= 10) {
    for (const std::int64_t v : {power - 1, power, power + 1}) {
      integers.push_back(static_cast<std::int32_t>(v));
      integers.push_back(static_cast<std::int32_t>(-v));
    }
  }
  const std::vector<double> doubles = doubleValues();
  expectFixedOfAgrees<12, 5, false>(doubles);
  expectFixedOfAgrees<10, 5, false>(doubles);
  expectFixedOfAgrees<10, 6, false>(doubles);
  expectFixedOfAgrees<12, 5, true>(doubles);
  // With eight decimals 1.0 already scales to 10^8, so the fast writer handles only magnitudes
  // that round below 1.
  expectFixedOfAgrees<16, 8, false>(doubles);
  expectFixedOfAgrees<9, 3, true>(doubles);
  expectFixedOfAgrees<8, 5, false>(doubles);
  expectFixedOfAgrees<6, 2, false>(doubles);
  expectFixedOfAgrees<4, 0, false>(doubles);
  // Floats again, now in fields wide enough for the 128-bit word.
  expectFixedOfAgrees<10, 5, false>(values);
  expectFixedOfAgrees<16, 2, true>(values);

  expectIntegerOfAgrees<5, 1, false>(integers);
  expectIntegerOfAgrees<3, 2, false>(integers);
  expectIntegerOfAgrees<3, 2, true>(integers);
  expectIntegerOfAgrees<4, 4, false>(integers);
  expectIntegerOfAgrees<2, -1, false>(integers);
  // Ten columns are too wide for the integer word, so this field and the next go to formatInteger.
  // In the next one zero is all blanks, without even its plus.
  expectIntegerOfAgrees<10, -1, false>(integers);
  expectIntegerOfAgrees<10, 0, true>(integers);
  expectIntegerOfAgrees<3, 0, false>(integers);
  // One column cannot hold a sign and a digit, so every value gives an asterisk.
  expectIntegerOfAgrees<1, 1, true>(integers);
  expectIntegerOfAgrees<8, -1, true>(integers);
  // All eight digits show, zeros included, which leaves no column for a minus: 1 is 00000001 and
  // -1 is asterisks.
  expectIntegerOfAgrees<8, 8, false>(integers);
  expectIntegerOfAgrees<6, 3, true>(integers);
}

}  // namespace
}  // namespace vesk
