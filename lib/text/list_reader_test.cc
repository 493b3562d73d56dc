#include "text/list_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "text/text_test_support.h"

namespace vesk {
namespace {

constexpr ReadPaths noPaths{};
constexpr ReadPaths errorPath{true, false};
constexpr ReadPaths bothPaths{true, true};
constexpr std::int32_t untouched = -7;
constexpr float untouchedReal = -7.0f;
const float infinity = std::numeric_limits<float>::infinity();

std::string configDiagnostic(const std::string& first) {
  return diagnosticText(first, "11 named vesk.cfg", "list io");
}

TEST(ListRead, NumberRuleIntoReal) {
  const std::string fortyZeros(40, '0');
  struct Case {
    std::string line;
    int wantSign;
    float want;
  };
  const Case cases[] = {
      {"12.5\n", 0, 12.5f},
      {" 12.5 , junk\n", 0, 12.5f},
      {"\n  \n\t\n12.5\n", 0, 12.5f},  // empty and blank lines are passed over
      {"\t-.5\t\n", 0, -0.5f},
      {"+3.\n", 0, 3.0f},
      {"0003.2500\n", 0, 3.25f},
      {"12.5abc\n", 0, 12.5f},  // the character that ends the number is not examined
      {"1.5-3\n", 0, static_cast<float>(0.0015)},
      {"1.5+2\n", 0, 150.0f},
      {"1.5e2\n", 0, 150.0f},
      {"1.5D+2\n", 0, 150.0f},
      {"15d-1\n", 0, 1.5f},
      {"1.E1\n", 0, 10.0f},
      {"0e5\n", 0, 0.0f},
      {"-0\n", 0, -0.0f},
      // Digits past the 40th before the point raise the power of ten.
      {"1" + fortyZeros + "0000e-40\n", 0, 10000.0f},
      // Zeros right after the point are not among the 40 digits kept.
      {"0." + fortyZeros + "15e41\n", 0, 1.5f},
      // Nearest double first, then nearest float: 1 + 2^-24 + 1e-30 becomes
      // the double 1 + 2^-24, half-way between two floats, and goes to even.
      {"1.000000059604644775390625000001\n", 0, 1.0f},
      {"1e39\n", 0, infinity},
      {"-1e99999999\n", 0, -infinity},
      {"1e-99999999\n", 0, 0.0f},
      {"2*7\n", 0, 7.0f},
      {"+2*7\n", 0, 7.0f},
      {"2*3*4\n", 0, 3.0f},  // a second "*" ends the number
      {",\n", 0, untouchedReal},
      {"/\n", 0, untouchedReal},
      {"-,\n", 0, untouchedReal},
      {"--1,\n", 0, untouchedReal},  // a bare sign starts an exponent: no mantissa digit
      {"--1/\n", 0, untouchedReal},
      {"3*\n", 0, untouchedReal},
      {"3* 5\n", 0, untouchedReal},
      {"3*\t5\n", 0, untouchedReal},
      {"1e\n", 1, untouchedReal},
      {"1e+\n", 1, untouchedReal},
      {"1.5-\n", 1, untouchedReal},
      {"--\n", 1, untouchedReal},
      {"1e100000000\n", 1, untouchedReal},
      {"1e" + fortyZeros + "1\n", 0, 10.0f},
      {"1e" + fortyZeros + "100000000\n", 1, untouchedReal},
      {"abc\n", 1, untouchedReal},
      {"--1\n", 1, untouchedReal},
      {"-\n", 1, untouchedReal},
      {".\n", 1, untouchedReal},
      // An exponent letter needs a digit before it, so here no exponent (which
      // would make a null value before the comma) is read.
      {"E5,\n", 1, untouchedReal},
      {".e5/\n", 1, untouchedReal},
      {"'1'\n", 1, untouchedReal},
      {"*5\n", 1, untouchedReal},
      {"0*5\n", 1, untouchedReal},
      {"-2*5\n", 1, untouchedReal},
      {"1" + fortyZeros + "*5\n", 1, untouchedReal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    TextInput input(c.line + "8\n");
    float value = untouchedReal;
    EXPECT_EQ(c.wantSign, signOf(readValues(input.stream(), bothPaths, value)));
    if (std::isinf(c.want) || c.want != 0.0f) {
      EXPECT_EQ(c.want, value);
    } else {
      EXPECT_EQ(0.0f, value);
      EXPECT_EQ(std::signbit(c.want), std::signbit(value));
    }
    // Error or not, the rest of the line is gone.
    EXPECT_EQ(readOk, readValues(input.stream(), bothPaths, value));
    EXPECT_EQ(8.0f, value);
  }
}

TEST(ListRead, NumberIntoInteger) {
  struct Case {
    const char* line;
    std::int32_t want;
  };
  const Case cases[] = {
      {"3.7\n", 3},
      {"-0.5\n", 0},
      {"-2.9\n", -2},
      {"1e2\n", 100},
      {"2147483647\n", 2147483647},
      {"-2147483648\n", -2147483647 - 1},
      {"2147483648\n", 2147483647},
      {"1e99\n", 2147483647},
      {"-1e99\n", -2147483647 - 1},
      {"99999999999999999999999999999999999999999999\n", 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TextInput input(c.line);
    std::int32_t value = untouched;
    EXPECT_EQ(readOk, readValues(input.stream(), errorPath, value));
    EXPECT_EQ(c.want, value);
  }
}

TEST(ListRead, CharacterRule) {
  const std::string hundred(100, 'x');
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"zone0075.acc\n", "zone0075.acc"},
      {"  zone0075.acc  \n", "zone0075.acc"},
      {"E:\\ZONES\\\n", "E:\\ZONES\\"},
      {"d:/cat/\n", "d:"},
      {"/d:/cat/\n", "old"},
      {"'d:/cat/'\n", "d:/cat/"},
      {"'a b'\n", "a b"},
      {"'it''s'\n", "it's"},
      {"\"say \"\"hi\"\" 'x'\"\n", "say \"hi\" 'x'"},
      {"it's\n", "it's"},
      {"''\n", ""},
      {"'ab'cd\n", "ab"},
      {"'ab\ncd'\n", "abcd"},  // a line end inside quotes is dropped
      {"'ab\r\ncd'\n", "abcd"},
      {"'ab\\\ncd'\n", "ab\ncd"},  // but a backslash before it becomes a line feed
      {"'ab\\cd'\n", "ab\\cd"},
      {"ab\tcd\n", "ab"},
      {"ab,cd\n", "ab"},
      {"ab\r\n", "ab"},
      {"ab\r\r\n", "ab\r"},  // CR CR LF leaves one CR in the line
      {"12\n", "12"},
      {"12,x\n", "12"},
      {"12abc\n", "12abc"},
      {"12'ab'\n", "12'ab'"},
      {"0*x\n", "0*x"},
      {"2*x\n", "x"},
      {"2*'a b'\n", "a b"},
      {"2*12\n", "12"},
      {"3* x\n", "old"},
      {"3*,x\n", "old"},
      {"3*/x\n", "old"},
      {",x\n", "old"},
      {hundred + "\n", hundred.substr(0, 80)},
      {"'" + hundred + "'\n", hundred.substr(0, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    TextInput input(c.line + "next\n");
    TextField<80> value("old");
    EXPECT_EQ(readOk, readValues(input.stream(), errorPath, value));
    EXPECT_EQ(TextField<80>(c.want), value);
    EXPECT_EQ(readOk, readValues(input.stream(), errorPath, value));
    EXPECT_EQ(TextField<80>("next"), value);
  }
}

TEST(ListRead, IntegerAndCharacterValue) {
  struct Case {
    const char* lines;
    int wantSign;
    std::int32_t number;
    const char* text;
  };
  const Case cases[] = {
      {"3 zone0075.acc\n", 0, 3, "zone0075.acc"},
      {"3,zone0075.acc\n", 0, 3, "zone0075.acc"},
      {"3 , zone0075.acc\n", 0, 3, "zone0075.acc"},
      {"3\nzone0075.acc\n", 0, 3, "zone0075.acc"},
      {"3\n\n  \n zone0075.acc\n", 0, 3, "zone0075.acc"},
      {"2.9 x\n", 0, 2, "x"},
      {"3abc\n", 0, 3, "abc"},
      {"3 /\n", 0, 3, "old"},
      {"3/zone\n", 0, 3, "old"},
      {"3 'a b'\n", 0, 3, "a b"},
      {"3 'it''s'\n", 0, 3, "it's"},
      {",zone0075.acc\n", 0, untouched, "zone0075.acc"},
      {"3,,\n", 0, 3, "old"},
      {"1*3 zone\n", 0, 3, "zone"},
      {"x zone0075.acc\n", 1, untouched, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    TextInput input(std::string(c.lines) + "9 next\n");
    std::int32_t number = untouched;
    TextField<80> text("old");
    EXPECT_EQ(c.wantSign, signOf(readValues(input.stream(), errorPath, number, text)));
    EXPECT_EQ(c.number, number);
    EXPECT_EQ(TextField<80>(c.text), text);
    EXPECT_EQ(readOk, readValues(input.stream(), errorPath, number, text));
    EXPECT_EQ(9, number);
    EXPECT_EQ(TextField<80>("next"), text);
  }
}

TEST(ListRead, RepeatCountsAndNullValues) {
  struct Case {
    const char* lines;
    std::int32_t a, b, c;
  };
  const Case cases[] = {
      {"2*5 9\n", 5, 5, 9},
      {"2*5,9\n", 5, 5, 9},  // the comma goes with the last use of the repeated value
      {"2*5\n9\n", 5, 5, 9},
      {"2*,9\n", untouched, untouched, 9},
      {"2* 9\n", untouched, untouched, 9},
      {"1,,3\n", 1, untouched, 3},
      {",,3\n", untouched, untouched, 3},
      {"1 2/ 3\n", 1, 2, untouched},
      {"/ 1 2 3\n", untouched, untouched, untouched},
      {"1 2*/ 3\n", 1, untouched, untouched},
      {"1\n\n2\n3\n", 1, 2, 3},
      {"1 2 3 4\n", 1, 2, 3},
      {"4*1\n", 1, 1, 1},  // the fourth use is dropped: it never reaches the next read
      {"3*\n", untouched, untouched, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    TextInput input(std::string(c.lines) + "8\n");
    std::int32_t a = untouched, b = untouched, cc = untouched;
    EXPECT_EQ(readOk, readValues(input.stream(), errorPath, a, b, cc));
    EXPECT_EQ(c.a, a);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.c, cc);
    EXPECT_EQ(readOk, readValues(input.stream(), errorPath, a));
    EXPECT_EQ(8, a);
  }
}

TEST(ListRead, StoredMarksTheTargetsThatReceivedAValue) {
  struct Case {
    const char* line;
    bool numberStored;
    bool textStored;
  };
  const Case cases[] = {
      {"3 zone\n", true, true}, {",zone\n", false, true}, {"3 /\n", true, false},
      {"2*,\n", false, false},  {"0 ''\n", true, true},  // an empty text is a value, not a null one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TextInput input(c.line);
    std::int32_t number = untouched;
    TextField<80> text;
    bool numberStored = false;
    bool textStored = false;
    ReadTarget targets[] = {ReadTarget::of(number), ReadTarget::of(text)};
    targets[0].stored = &numberStored;
    targets[1].stored = &textStored;
    EXPECT_EQ(readOk, readList(input.stream(), targets, errorPath));
    EXPECT_EQ(c.numberStored, numberStored);
    EXPECT_EQ(c.textStored, textStored);
  }
}

TEST(ListRead, EndOfInputAcrossReads) {
  {
    // Met by the last value: the read succeeds, the next one fails at its start.
    TextInput input("3 zone0075.acc");
    std::int32_t number = untouched;
    TextField<80> text("old");
    EXPECT_EQ(readOk, readValues(input.stream(), errorPath, number, text));
    EXPECT_EQ(3, number);
    EXPECT_EQ(TextField<80>("zone0075.acc"), text);
    expectDiagnostic(runEndOf([&] { readValues(input.stream(), errorPath, number, text); }),
                     configDiagnostic("read start: end of file"));
  }
  {
    // Met while the rest of the line is skipped: -1, whatever the paths.
    TextInput input("3 zone0075.acc extra");
    std::int32_t number = untouched;
    TextField<80> text("old");
    EXPECT_EQ(readEnd, readValues(input.stream(), noPaths, number, text));
    EXPECT_EQ(3, number);
    EXPECT_EQ(TextField<80>("zone0075.acc"), text);
    expectDiagnostic(runEndOf([&] { readValues(input.stream(), errorPath, number, text); }),
                     configDiagnostic("read start: end of file"));
  }
  {
    TextInput input(
        "12.5\x1a"
        "99\n",
        5, "");
    float value = untouchedReal;
    EXPECT_EQ(readOk, readValues(input.stream(), bothPaths, value));
    EXPECT_EQ(12.5f, value);
    EXPECT_EQ(readEnd, readValues(input.stream(), bothPaths, value));
    EXPECT_EQ(12.5f, value);
  }
  {
    // Inside quotes: -1 at once, never unrecoverable.
    TextInput input("'abc\ndef");
    TextField<80> text("old");
    EXPECT_EQ(readEnd, readValues(input.stream(), noPaths, text));
    EXPECT_EQ(TextField<80>("old"), text);
  }
  {
    // An earlier value met the end: the next target fails, here with an end path.
    TextInput input("1 2*5");
    std::int32_t a = untouched, b = untouched, c = untouched;
    EXPECT_EQ(readEnd, readValues(input.stream(), bothPaths, a, b, c));
    EXPECT_EQ(1, a);
    EXPECT_EQ(5, b);
    EXPECT_EQ(untouched, c);
  }
}

TEST(ListRead, ReadWithoutTargetsConsumesOneLine) {
  TextInput input("anything, at all\n\nlast\nx", 5, "");
  TextField<80> text;
  EXPECT_EQ(readOk, readValues(input.stream(), noPaths));
  EXPECT_EQ(readOk, readValues(input.stream(), noPaths));
  EXPECT_EQ(readOk, readValues(input.stream(), noPaths, text));
  EXPECT_EQ(TextField<80>("last"), text);
  EXPECT_EQ(readEnd, readValues(input.stream(), noPaths));  // "x" without a line end
  expectDiagnostic(runEndOf([&] { readValues(input.stream(), noPaths); }),
                   diagnosticText("read start: end of file", "5 (unnamed)", "list io"));
}

TEST(ListRead, UnrecoverableDiagnostics) {
  struct Case {
    const char* input;
    ReadPaths paths;
    const char* first;
  };
  const Case cases[] = {
      {"", errorPath, "list in: end of file"},
      {"\n  \n\n", errorPath, "list in: end of file"},
      {"3\n", errorPath, "list in: end of file"},  // the second value is missing
      {"3", errorPath, "list in: end of file"},    // the first value met the end
      {"abc\n", noPaths, "list in: invalid number"},
      {"1e\n", noPaths, "list in: exponent field"},
      {"0*1\n", noPaths, "list in: bad repetition count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    TextInput input(c.input);
    std::int32_t number = untouched;
    TextField<80> text("old");
    expectDiagnostic(runEndOf([&] { readValues(input.stream(), c.paths, number, text); }),
                     configDiagnostic(c.first));
  }
}

TEST(ListRead, ReadErrorAfterAValue) {
  // A non-blocking pipe that stays open: once "12.5" has been taken, the next
  // read of the descriptor fails.
  for (const bool errorPathGiven : {true, false}) {
    SCOPED_TRACE(errorPathGiven);
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ASSERT_EQ(4, ::write(fds[1], "12.5", 4));
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    {
      InStream stream(fds[0], 11, "vesk.cfg");
      float value = untouchedReal;
      if (errorPathGiven) {
        EXPECT_EQ(1, signOf(readValues(stream, errorPath, value)));
        EXPECT_EQ(untouchedReal, value);
      } else {
        expectDiagnostic(runEndOf([&] { readValues(stream, noPaths, value); }),
                         configDiagnostic("list in: read error"));
      }
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

}  // namespace
}  // namespace vesk
