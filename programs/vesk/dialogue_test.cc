/*
 * Runs the dialogue on prepared input and compares the values, the prompts written and the way the
 * run ended. The prompts show how far the dialogue came, since a repeated prompt appears once more
 * in the output. One test covers dialogues that finish, the other input that stops at a prompt.
 */
#include "vesk/dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/text_test_support.h"
#include "vesk/run_test_support.h"

namespace vesk {
namespace {

const std::string alphaPrompt = " Enter Alpha [hh:mm:ss.ss]: \n";
const std::string deltaPrompt = " Enter Delta [dd:mm:ss.ss]: \n";
const std::string sizePrompt = " Enter  Size [d.d]: \n";
// The free-format write puts a blank of its own before the text, so this prompt starts with two
// blanks where the others have one.
const std::string limitPrompt = "  Enter Magnitude limit [mag.mag]: \n";
const std::string fourPrompts = alphaPrompt + deltaPrompt + sizePrompt + limitPrompt;

// No case expects -7, so a value that the dialogue failed to set shows up as a mismatch.
struct Answers {
  double alpha = -7;
  double delta = -7;
  double size = -7;
  float maglim = -7;
  std::optional<RunEnd> end;
  std::string output;
};

Answers answersTo(const std::string& input) {
  test::TestRun test({}, input);
  // The dialogue sets no default limit itself; this is the value gimme gives before calling it,
  // and the slash case expects it back.
  test.run().maglim = 99.99f;
  Answers a;
  a.end = runEndOf([&] { dialogue(test.run(), a.alpha, a.delta, a.size); });
  a.maglim = test.run().maglim;
  a.output = test.output();
  return a;
}

TEST(Dialogue, FourAnswersGiveTheQuery) {
  struct Case {
    const char* what;
    std::string input;
    double alpha, delta, size;
    float maglim;
    std::string output;
  };
  const std::string answer70(70, '1');
  // For " 12:30" the first field is blank, so 12 counts as minutes and 30 as seconds: 12/60 +
  // 30/3600 = 0.208333. "-45 30" is -(45 + 30/60) = -45.5, the sign covering both fields.
  const Case cases[] = {
      {"plain", "12:30:00\n-45 30\n2\n14\n", 12.5, -45.5, 2, 14.0f, fourPrompts},
      {"a leading blank shifts the fields", " 12:30\n0\n1\n9\n", 0.20833333333333334, 0, 1, 9.0f,
       fourPrompts},
      {"empty answers", "\n\n\n9\n", 0, 0, 0, 9.0f, fourPrompts},
      // 64 ones as hours give a number of 64 digits.
      {"70 characters: the first 64 are used", answer70 + "\n0\n1\n9\n", 1.1111111111111111e63, 0,
       1, 9.0f, fourPrompts},
      {"an unreadable limit asks again", "1\n2\n3\nabc\n13.5\n", 1, 2, 3, 13.5f,
       fourPrompts + limitPrompt},
      {"an empty line is passed over", "1\n2\n3\n\n13.5\n", 1, 2, 3, 13.5f, fourPrompts},
      {"a lone slash keeps the limit", "1\n2\n3\n/\n", 1, 2, 3, 99.99f, fourPrompts},
      {"a value on a last line without a line end", "1\n2\n3\n12", 1, 2, 3, 12.0f, fourPrompts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answers a = answersTo(c.input);
    EXPECT_FALSE(a.end.has_value());
    // Alpha alone is allowed a few units in the last place.
    EXPECT_DOUBLE_EQ(c.alpha, a.alpha);
    EXPECT_EQ(c.delta, a.delta);
    EXPECT_EQ(c.size, a.size);
    EXPECT_EQ(c.maglim, a.maglim);
    EXPECT_EQ(c.output, a.output);
  }
}

TEST(Dialogue, TheEndOfInputAtAnyPromptEndsTheRunQuietly) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"no input", "", alphaPrompt},
      {"after the declination", "1\n2\n", alphaPrompt + deltaPrompt + sizePrompt},
      // At a text prompt a last line without a line end is not an answer.
      {"a size without a line end", "1\n2\n3", alphaPrompt + deltaPrompt + sizePrompt},
      {"at the limit", "1\n2\n3\n", fourPrompts},
      {"after an unreadable limit", "1\n2\n3\nabc\n", fourPrompts + limitPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answers a = answersTo(c.input);
    // Stops the case here when the run did not end, because the next lines read through end.
    ASSERT_TRUE(a.end.has_value());
    EXPECT_EQ(0, a.end->status);
    EXPECT_EQ(EndChannel::none, a.end->channel);
    EXPECT_EQ(c.output, a.output);
  }
}

}  // namespace
}  // namespace vesk
