/*
 * Feeds argument lists to gimme and checks the values, the limit and the two style characters it
 * leaves. The cases turn on the number of arguments, because the fourth is the limit only when
 * there are exactly four, and on which words match as options. The last test looks at where an
 * argument is cut before it is converted.
 */
#include "vesk/gimme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/run_test_support.h"

namespace vesk {
namespace {

// The starting values differ from gimme's own defaults, so a style character or limit that it
// failed to set would be noticed.
struct Query {
  double alpha = -1;
  double delta = -1;
  double size = -1;
  float maglim = -1;
  char digit = '?';
  char letter = '?';
};

Query queryOf(const std::vector<std::string>& arguments) {
  test::TestRun test(arguments);
  Query q;
  gimme(test.run(), q.alpha, q.delta, q.size);
  q.maglim = test.run().maglim;
  q.digit = test.run().vyp.digit;
  q.letter = test.run().vyp.letter;
  return q;
}

TEST(Gimme, ArgumentsByCount) {
  struct Case {
    std::vector<std::string> arguments;
    double alpha, delta, size;
    float maglim;
    char digit, letter;
  };
  // With -0 as a fifth argument, the 14 before it is ignored and the limit stays 99.99. As the
  // fourth, -0 is read as the limit 0 and also sets the digit, while -s cannot be read as a number
  // and falls back to 99.99. In "14,5" the number ends at the comma.
  const Case cases[] = {
      {{"12:30", "-20", "1.5"}, 12.5, -20, 1.5, 99.99f, '1', 'R'},
      {{"12:30", "-20", "1.5", "14"}, 12.5, -20, 1.5, 14.0f, '1', 'R'},
      {{"12:30", "-20", "1.5", "14", "-0"}, 12.5, -20, 1.5, 99.99f, '0', 'R'},
      // With exactly four, the fourth is the limit even when it is an option word.
      {{"12:30", "-20", "1.5", "-0"}, 12.5, -20, 1.5, 0.0f, '0', 'R'},
      {{"12:30", "-20", "1.5", "-1"}, 12.5, -20, 1.5, -1.0f, '1', 'R'},
      {{"12:30", "-20", "1.5", "-s"}, 12.5, -20, 1.5, 99.99f, '1', 'S'},
      {{"12:30", "-20", "1.5", "14,5"}, 12.5, -20, 1.5, 14.0f, '1', 'R'},
      {{"12:30", "-20", "1.5", ""}, 12.5, -20, 1.5, 0.0f, '1', 'R'},
      {{"12:30", "-20", "1.5", "   "}, 12.5, -20, 1.5, 0.0f, '1', 'R'},
      {{"12:30", "-20"}, 12.5, -20, 0, 99.99f, '1', 'R'},
      {{"", "-20", "1"}, 0, -20, 1, 99.99f, '1', 'R'},
      // An option word among the first three is also read as a value.
      {{"-0", "-s", "2"}, 0, -0.0, 2, 99.99f, '0', 'S'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Query q = queryOf(c.arguments);
    EXPECT_EQ(c.alpha, q.alpha);
    // -0.0 and 0 compare equal, so the case with -s does not fix the sign of the zero.
    EXPECT_EQ(c.delta, q.delta);
    EXPECT_EQ(c.size, q.size);
    EXPECT_EQ(c.maglim, q.maglim);
    EXPECT_EQ(c.digit, q.digit);
    EXPECT_EQ(c.letter, q.letter);
  }
}

TEST(Gimme, OptionWordsMatchTheWholeFieldAndTheLastOneWins) {
  struct Case {
    std::vector<std::string> options;
    char digit, letter;
  };
  // A tab is not a blank, so "-s\t" fails to match, although significantLength would cut the tab
  // from a value.
  const Case cases[] = {
      {{"-0", "-1"}, '1', 'R'},
      {{"-1", "-0"}, '0', 'R'},
      {{"-b"}, '1', 'B'},
      {{"-V"}, '1', 'V'},
      {{"-S", "-r"}, '1', 'R'},
      {{"-s "}, '1', 'S'},
      {{" -s"}, '1', 'R'},
      {{"--s"}, '1', 'R'},
      {{"-s\t"}, '1', 'R'},
      {{"-0", "-s", "-b"}, '0', 'B'},
      {{"-s" + std::string(62, ' ') + "xyz"}, '1', 'S'},  // only the first 64 characters count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = {"1", "2", "3", "4"};  // five or more: all scanned
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Query q = queryOf(arguments);
    EXPECT_EQ(c.digit, q.digit);
    EXPECT_EQ(c.letter, q.letter);
    // The filler 4 must not become the limit, as each case passes more than four arguments.
    EXPECT_EQ(99.99f, q.maglim);
  }
}

TEST(Gimme, ValuesUseTheArgumentUpToItsSignificantLength) {
  // The 64-character field cuts a longer argument; characters below the blank
  // at its end are cut like blanks, and bytes from 128 count.
  EXPECT_EQ(12, queryOf({"12" + std::string(62, ' ') + "999999", "0", "1"}).alpha);
  // This tab stands before the last significant character, so it stays in the text given to hms,
  // which reads the digits on both sides as one number.
  EXPECT_EQ(1230, queryOf({"12\t30", "0", "1"}).alpha);
  ArgumentField withTab("12\t\x01");
  // The tab and the byte 1 both lie below the blank and are dropped, leaving the two digits.
  EXPECT_EQ(2u, significantLength(withTab));
  EXPECT_EQ(3u, significantLength(ArgumentField("12\x80")));
  // The result is 1, not 0, even with nothing significant in the field.
  EXPECT_EQ(1u, significantLength(ArgumentField("")));
  EXPECT_EQ(1u, significantLength(ArgumentField("\t")));
}

}  // namespace
}  // namespace vesk
