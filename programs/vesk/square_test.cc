/*
 * Runs square on queries that stop before any star is scanned and inspects the RunEnd it throws.
 * The closing text is checked in that object and not in the output, because square only throws it
 * and finishRun does the writing. The console text shows whether the banner came first.
 */
#include "vesk/square.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/text_test_support.h"
#include "vesk/run_test_support.h"

namespace vesk {
namespace {

// The command-line arguments of one run and the exact line that must end it.
struct IllegalCase {
  std::vector<std::string> arguments;
  const char* want;
};

// An illegal query ends the run before any catalogue file is looked for, so
// these runs need no catalogue.
TEST(Square, EndsAnIllegalQueryWithItsLine) {
  // The limits themselves are illegal: 24 hours, and 90 degrees either way. In the ten-character
  // field a zero before the decimal point is dropped, as in -.250000, and a value too wide turns
  // into asterisks. A size of -0.0000001 is refused as negative although it rounds to .000000 and
  // prints without its sign.
  const IllegalCase cases[] = {
      {{"24", "10.5", "1"}, " Illegal Input: R= 24.000000  D= 10.500000\n"},
      {{"-1", "0", "1"}, " Illegal Input: R= -1.000000  D=   .000000\n"},
      {{"12.5", "90", "1"}, " Illegal Input: R= 12.500000  D= 90.000000\n"},
      {{"12.5", "-90", "1"}, " Illegal Input: R= 12.500000  D=-90.000000\n"},
      {{"1234", "0", "1"}, " Illegal Input: R=**********  D=   .000000\n"},
      {{"12", "-1e64", "1"}, " Illegal Input: R= 12.000000  D=**********\n"},
      // A query wrong in both ways reports only its position.
      {{"24", "0", "-1"}, " Illegal Input: R= 24.000000  D=   .000000\n"},
      {{"12", "0"}, " Illegal Size=   .000000\n"},
      {{"12", "0", "-2.5"}, " Illegal Size= -2.500000\n"},
      {{"12", "0", "-0.25"}, " Illegal Size=  -.250000\n"},
      {{"12", "0", "-0.0000001"}, " Illegal Size=   .000000\n"},
      {{"12", "0", "-1e64"}, " Illegal Size=**********\n"},
  };
  for (const IllegalCase& c : cases) {
    SCOPED_TRACE(c.want);
    test::TestRun test(c.arguments);
    const std::optional<RunEnd> end = runEndOf([&test] { square(test.run()); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(1, end->status);
    EXPECT_EQ(EndChannel::standardOutput, end->channel);
    EXPECT_EQ(c.want, end->text);
    // The two messages of square arrive with a blank, carriage return and line feed added to each,
    // so the single-blank message shows as two blanks. The version is spelled out here and has to
    // follow versionNumber.
    EXPECT_EQ("VESK ver 1.3 normal \r\n  \r\n", test.console());
  }
}

TEST(Square, HelpAndVersionComeAloneAndWithoutTheBanner) {
  {
    // An empty console proves that this end comes before the banner.
    test::TestRun test({"--version"});
    const std::optional<RunEnd> end = runEndOf([&test] { square(test.run()); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->status);
    EXPECT_EQ(EndChannel::standardOutput, end->channel);
    EXPECT_EQ("vesk 1.3\n", end->text);
    EXPECT_EQ("", test.console());
  }
  {
    test::TestRun test({"--help"});
    const std::optional<RunEnd> end = runEndOf([&test] { square(test.run()); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->status);
    // Only the first and last lines are pinned, so the text between them can change freely.
    EXPECT_TRUE(end->text.starts_with("Usage: vesk ALPHA DELTA SIZE [LIMIT]\n"));
    EXPECT_TRUE(end->text.ends_with("See vesk(1).\n"));
    EXPECT_EQ("", test.console());
  }
  // Any other single argument, "--help " among them, starts the dialogue.
  for (const char* argument : {"--help ", "-help", "--versions", "-0"}) {
    SCOPED_TRACE(argument);
    test::TestRun test({argument});
    const std::optional<RunEnd> end = runEndOf([&test] { square(test.run()); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->status);
    EXPECT_EQ(EndChannel::none, end->channel);
    EXPECT_EQ(" Enter Alpha [hh:mm:ss.ss]: \n", test.output());
    EXPECT_EQ("VESK ver 1.3 normal \r\n  \r\n", test.console());
  }
}

}  // namespace
}  // namespace vesk
