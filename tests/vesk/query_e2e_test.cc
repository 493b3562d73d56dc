// The query as users meet it: banner, failure lines and the dialogue, through
// the built program.
#include <gtest/gtest.h>

#include "tests/vesk/e2e_test_support.h"

namespace vesk::e2e {
namespace {

// The tests compare these texts byte for byte, so the leading blanks, the double blank before Size
// and the blank before the line end all count.
const std::string alphaPrompt = " Enter Alpha [hh:mm:ss.ss]: \n";
const std::string deltaPrompt = " Enter Delta [dd:mm:ss.ss]: \n";
const std::string sizePrompt = " Enter  Size [d.d]: \n";
const std::string magnitudePrompt = "  Enter Magnitude limit [mag.mag]: \n";

// Two arguments give a position without a size. The size then counts as 0, which is refused, so
// the run ends with status 1 without any catalogue.
TEST(QueryEndToEnd, BannerGoesToTheTerminalAndNeverToStandardOutput) {
  Launch launch;
  launch.arguments = {"12:30", "-20"};
  launch.withTerminal = true;
  const Outcome outcome = runVesk(launch);
  EXPECT_EQ(banner, outcome.console);
  EXPECT_EQ(" Illegal Size=   .000000\n", outcome.output);
  EXPECT_EQ("", outcome.errors);
  EXPECT_EQ(1, outcome.status);
}

// 24 is the first right ascension past the end of the range, so a run refused at once is enough to
// show that output holds nothing but the failure line.
TEST(QueryEndToEnd, WithoutATerminalTheBannerIsDropped) {
  const Outcome outcome = runVesk({"24", "10.5", "1"});
  EXPECT_EQ(" Illegal Input: R= 24.000000  D= 10.500000\n", outcome.output);
  EXPECT_EQ("", outcome.errors);
  EXPECT_EQ(1, outcome.status);
}

// Numbers fill ten columns with six decimals: 1234.000000 would need eleven and becomes ten
// asterisks. The position is judged before the size, so -90 with size -1 gives the input line. The
// sign of -0:15 survives its zero first field, giving -15/60 = -.25.
TEST(QueryEndToEnd, IllegalQueriesEndWithTheirLine) {
  struct Case {
    std::vector<std::string> arguments;
    const char* want;
  };
  const Case cases[] = {
      {{"-1", "0", "1"}, " Illegal Input: R= -1.000000  D=   .000000\n"},
      {{"12.5", "90", "1"}, " Illegal Input: R= 12.500000  D= 90.000000\n"},
      {{"12.5", "-90", "-1"}, " Illegal Input: R= 12.500000  D=-90.000000\n"},
      {{"1234", "0", "1"}, " Illegal Input: R=**********  D=   .000000\n"},
      {{"12", "0", "-2.5", "14", "-0"}, " Illegal Size= -2.500000\n"},
      {{"12", "0", "-0:15"}, " Illegal Size=  -.250000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const Outcome outcome = runVesk(c.arguments);
    EXPECT_EQ(c.want, outcome.output);
    EXPECT_EQ(1, outcome.status);
  }
}

// The second blank line is met at the magnitude prompt and passed over without a new prompt; 14 is
// the answer.
TEST(QueryEndToEnd, DialogueAsksFourQuestionsThenThePlannerJudges) {
  // An empty size answer gives size 0, reported only after the magnitude prompt.
  const Outcome outcome = runVesk({}, "12:30:00\n-45 30\n\n\n14\n");
  EXPECT_EQ(alphaPrompt + deltaPrompt + sizePrompt + magnitudePrompt + " Illegal Size=   .000000\n",
            outcome.output);
  EXPECT_EQ(1, outcome.status);
}

// The lone argument -0 answers no question, so all four are still asked. Size 0 would be refused
// too, but the position 25 is reported first.
TEST(QueryEndToEnd, DialogueRepeatsTheMagnitudePromptAfterAnUnreadableAnswer) {
  const Outcome outcome = runVesk({"-0"}, "25\n0\n0\nabc\n13.5\n");
  EXPECT_EQ(alphaPrompt + deltaPrompt + sizePrompt + magnitudePrompt + magnitudePrompt +
                " Illegal Input: R= 25.000000  D=   .000000\n",
            outcome.output);
  EXPECT_EQ(1, outcome.status);
}

// Blank lines at the magnitude prompt are not answers either, so the last case ends there with the
// prompt shown once. Ending the input is no failure: the status is 0.
TEST(QueryEndToEnd, EndOfInputAtAnyPromptEndsTheRunQuietly) {
  struct Case {
    const char* input;
    std::string want;
  };
  const Case cases[] = {
      {"", alphaPrompt},
      {"12:30", alphaPrompt},  // a last line without its line end is not an answer
      {"12:30\n", alphaPrompt + deltaPrompt},
      {"12:30\n-20\n", alphaPrompt + deltaPrompt + sizePrompt},
      {"12:30\n-20\n1\n", alphaPrompt + deltaPrompt + sizePrompt + magnitudePrompt},
      {"12:30\n-20\n1\n\n\n", alphaPrompt + deltaPrompt + sizePrompt + magnitudePrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Outcome outcome = runVesk({}, c.input);
    EXPECT_EQ(c.want, outcome.output);
    EXPECT_EQ("", outcome.errors);
    EXPECT_EQ(0, outcome.status);
  }
}

}  // namespace
}  // namespace vesk::e2e
