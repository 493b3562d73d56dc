#include "text/layout_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/text_test_support.h"

namespace vesk {
namespace {

constexpr Layout binLayout("(5X,2I12)");
constexpr Layout answerLayout("(A)");
constexpr ReadPaths noPaths{};
constexpr ReadPaths errorPath{true, false};
constexpr ReadPaths bothPaths{true, true};
constexpr std::int32_t untouched = -7;

// The closing lines of every unrecoverable diagnostic of an accelerator file.
std::string binDiagnostic(const std::string& first) {
  return diagnosticText(first, "1 named zone0075.acc", "(5X,2I12)");
}

TEST(LayoutRead, IntegerFields) {
  struct Case {
    const char* line;
    int wantSign;
    std::int32_t first;
    std::int32_t second;
  };
  const Case cases[] = {
      {"abcde           1         120\n", 0, 1, 120},
      {"abcde           1         120\r\n", 0, 1, 120},
      {"abcde           1         120    77\n", 0, 1, 120},  // the rest of the line is skipped
      {"abcde7,8\n", 0, 7, 8},  // a comma ends a field early: fields follow one another
      {"abcde,8\n", 0, 0, 8},
      {"\n", 0, 0, 0},
      {"abc\n", 0, 0, 0},
      {"abcde  1 2\n", 0, 12, 0},  // blanks among digits are ignored
      {"abcde 12 34\n", 0, 1234, 0},
      {"abcde   - 1 2\n", 0, -12, 0},
      {"abcde+           -\n", 0, 0, 0},  // a sign alone
      {"abcde  2147483647 -2147483648\n", 0, 2147483647, -2147483647 - 1},
      {"abcde999999999999-99999999999\n", 0, 2147483647, -2147483647 - 1},
      {"abcde12a\n", 1, 12, untouched},  // the value before the bad character is stored
      {"abcde1\t2\n", 1, 1, untouched},
      {"abcde  1-\n", 1, 1, untouched},
      {"abcde1.5\n", 1, 1, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    TextInput input(std::string(c.line) + "abcde 5 6\n", 1, "zone0075.acc");
    std::int32_t first = untouched;
    std::int32_t second = untouched;
    EXPECT_EQ(c.wantSign, signOf(readLine(input.stream(), binLayout, errorPath, first, second)));
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.second, second);
    // Error or not, the next read begins with the next line.
    EXPECT_EQ(readOk, readLine(input.stream(), binLayout, noPaths, first, second));
    EXPECT_EQ(56, first);
    EXPECT_EQ(0, second);
  }
}

TEST(LayoutRead, AnswerLine) {
  const std::string seventy =
      "abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789ABCDEFGHIJ";
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"0123456789\n", "0123456789"},
      {seventy + "\n", seventy.substr(0, 64)},
      {"\n", ""},
      {" a\tb,'c' \r\n", " a\tb,'c'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TextInput input(c.line + "next\n", 5, "");
    TextField<64> answer("old");
    EXPECT_EQ(readOk, readLine(input.stream(), answerLayout, bothPaths, answer));
    EXPECT_EQ(TextField<64>(c.want), answer);
    EXPECT_EQ(readOk, readLine(input.stream(), answerLayout, bothPaths, answer));
    EXPECT_EQ(TextField<64>("next"), answer);
  }
}

TEST(LayoutRead, CharacterWidthShorterAndLongerThanTheTarget) {
  TextInput input("abcdefgh\nabcdefgh\n");
  TextField<5> field;
  EXPECT_EQ(readOk, readLine(input.stream(), Layout("(A3)"), noPaths, field));
  EXPECT_EQ(TextField<5>("abc"), field);
  EXPECT_EQ(readOk, readLine(input.stream(), Layout("(A8)"), noPaths, field));
  EXPECT_EQ(TextField<5>("defgh"), field);  // the last five of the eight
}

TEST(LayoutRead, StoredMarksTheValuesRead) {
  TextInput input("abcde12a\n");
  std::int32_t first = untouched;
  std::int32_t second = untouched;
  bool firstStored = false;
  bool secondStored = false;
  ReadTarget targets[] = {ReadTarget::of(first), ReadTarget::of(second)};
  targets[0].stored = &firstStored;
  targets[1].stored = &secondStored;
  EXPECT_EQ(readUnexpectedCharacter, readLayout(input.stream(), binLayout, targets, errorPath));
  EXPECT_TRUE(firstStored);  // 12 was stored before the bad character
  EXPECT_FALSE(secondStored);
}

TEST(LayoutRead, ATargetOfAnotherKindIsAnError) {
  // An integer item into a character target: the caller's mistake, reported
  // like a bad character and leaving the target alone.
  TextInput input("    1           2\nnext\n", 1, "zone0075.acc");
  TextField<64> text("untouched");
  EXPECT_EQ(readWrongTarget, readLine(input.stream(), binLayout, bothPaths, text));
  EXPECT_EQ(TextField<64>("untouched"), text);
  EXPECT_EQ(readOk, readLine(input.stream(), answerLayout, bothPaths, text));
  EXPECT_EQ(TextField<64>("next"), text);
  TextInput again("    1\n", 1, "zone0075.acc");
  expectDiagnostic(runEndOf([&] { readLine(again.stream(), binLayout, noPaths, text); }),
                   binDiagnostic("fmt: item and target of different kinds"));
}

TEST(LayoutRead, LastLineWithoutLineEnd) {
  // The values are read; the skip of the rest of the line meets the end.
  TextInput input("abcde           1         120", 1, "zone0075.acc");
  std::int32_t first = untouched;
  std::int32_t second = untouched;
  EXPECT_EQ(readEnd, readLine(input.stream(), binLayout, noPaths, first, second));
  EXPECT_EQ(1, first);
  EXPECT_EQ(120, second);
  expectDiagnostic(runEndOf([&] { readLine(input.stream(), binLayout, errorPath, first, second); }),
                   binDiagnostic("read start: end of file"));

  // "(A)": an answer on a last line without its line end counts as end of input.
  TextInput answerInput("yes", 5, "");
  TextField<64> answer("old");
  EXPECT_EQ(readEnd, readLine(answerInput.stream(), answerLayout, bothPaths, answer));
  EXPECT_EQ(readEnd, readLine(answerInput.stream(), answerLayout, bothPaths, answer));
}

TEST(LayoutRead, EndOfInputWithoutEndPathIsUnrecoverable) {
  struct Case {
    const char* input;
    int linesBefore;
    ReadPaths paths;
    const char* first;
  };
  const Case cases[] = {
      {"", 0, noPaths, "fmt: end of file"},
      {"", 0, errorPath, "fmt: end of file"},  // an error path does not cover the end
      {"abcde 1 2\n", 1, errorPath, "fmt: end of file"},
      {"abcde7,", 0, noPaths, "fmt: end of file"},  // ends inside the second field
      {"ab", 0, noPaths, "fmt: end of file"},       // ends inside 5X
      {"abcde12a\n", 0, noPaths, "fmt: read unexpected character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    TextInput input(c.input, 1, "zone0075.acc");
    std::int32_t first = untouched;
    std::int32_t second = untouched;
    for (int i = 0; i < c.linesBefore; ++i) {
      EXPECT_EQ(readOk, readLine(input.stream(), binLayout, noPaths, first, second));
    }
    expectDiagnostic(runEndOf([&] { readLine(input.stream(), binLayout, c.paths, first, second); }),
                     binDiagnostic(c.first));
  }
}

TEST(LayoutRead, EndOfInputWithEndPathIsReturned) {
  TextInput input("", 5, "");
  TextField<64> answer("old");
  EXPECT_EQ(readEnd, readLine(input.stream(), answerLayout, bothPaths, answer));  // at "fmt"
  EXPECT_TRUE(input.stream().endMet());
  EXPECT_EQ(readEnd, readLine(input.stream(), answerLayout, bothPaths, answer));  // at "read start"
  EXPECT_EQ(TextField<64>("old"), answer);
}

TEST(LayoutRead, StandardInputDiagnostic) {
  TextInput input("", 5, "");
  TextField<64> answer;
  expectDiagnostic(runEndOf([&] { readLine(input.stream(), answerLayout, errorPath, answer); }),
                   diagnosticText("fmt: end of file", "5 (unnamed)", "(A)"));
}

}  // namespace
}  // namespace vesk
