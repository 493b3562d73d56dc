/*
 * Compares the text that saveit, listStars and closeListing produce with expected lines, blank for
 * blank. The saveit tests hand over star records one at a time, then look at the output, at the
 * listing file and at query.nsav, the number the next numbered line takes. Dialogue tests supply
 * the answers up front and call closeListing before they read the file, since lines can stay
 * buffered until then. A run that ends early throws RunEnd, which runEndOf gives back for
 * inspection. The listStars tests carry no expected text: saveit, called star by star on the same
 * records, is their reference.
 */
#include "vesk/saveit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalogue/magnitude_filter.h"
#include "text/text_test_support.h"
#include "vesk/run_test_support.h"

namespace vesk {
namespace {

using test::TestRun;

// Three arguments keep a run out of dialogue mode, so sexagesimal lines go to standard output and
// no file name is asked for.
const std::vector<std::string> commandLine = {"12:34:56", "-5", "1"};

void list(RunState& run, const StarRecord& star) {
  saveit(run, star);
}

// The position ra 67,945,184, spd 30,524,544 is 12 h 34 min 56.789 s, -5 12 34.56.
constexpr std::int32_t ra = 67945184;
// Declination is spd less 32,400,000, in hundredths of an arcsecond: 30,524,544 - 32,400,000 =
// -1,875,456, that is -18,754.56 arcseconds or -5 12 34.56. Right ascension uses the same unit, so
// a second of time is 1,500 of them.
constexpr std::int32_t spd = 30524544;

// A magnitude word holds blue in its thousands and red below them, both in tenths: 131123 is blue
// 13.1 and red 12.3, and the +.80 column is their difference.
TEST(Saveit, SexagesimalLines) {
  TestRun test(commandLine);
  RunState& run = test.run();
  run.query.nsav = 1;
  // Edge cases of the layout: 999 marks an absent magnitude and gives an XB or XR line; spd
  // 32,382,000 is 3 arcminutes south, where the minus sign must survive zero degrees; ra 5,580,000
  // is 3,720 s of time, for which the expected text is 01 01 60.000.
  const StarRecord stars[] = {
      {ra, spd, 131123},      {ra, spd, 131999},           {ra, spd, 999123},
      {ra, 32382000, 131123}, {5580000, 32400000, 100100}, {5580000, 32400000, 123123},
  };
  for (const StarRecord& star : stars) list(run, star);
  EXPECT_EQ(
      "     1 12 34 56.789 -05 12 34.56 12.30  +.80 F5 13.10 12.60\n"
      "     2 12 34 56.789 -05 12 34.56 13.10       XB\n"
      "     3 12 34 56.789 -05 12 34.56 12.30       XR\n"
      "     4 12 34 56.789 -00 03   .00 12.30  +.80 F5 13.10 12.60\n"
      "     5 01 01 60.000 +00 00   .00 10.00  +.00 A5 10.00 10.00\n"
      "     6 01 01 60.000 +00 00   .00 12.30  +.00 A0 12.30 12.30\n",
      test.output());
  // Six lines numbered from 1 leave the counter at the next free number.
  EXPECT_EQ(7, run.query.nsav);
}

// The plain line prints both magnitudes as stored, red first, so the word 999 gives 99.90 and .00.
// The compact line prints one value: here 0 counts as absent but 999 does not, so 999123 yields
// 45.1 from 99.9 and 12.3, where 000123 yields 12.3.
TEST(Saveit, DecimalLines) {
  TestRun test(commandLine);
  RunState& run = test.run();
  run.query.nsav = 1;
  run.vyp = {'0', 'R'};
  list(run, {ra, spd, 131123});
  list(run, {ra, spd, 999});
  run.vyp = {'0', 'S'};
  for (const std::int32_t magWord : {131123, 131000, 123, 0, 999123}) list(run, {ra, spd, magWord});
  EXPECT_EQ(
      "         1   188.73662    -5.20960      12.30 13.10\n"
      "         2   188.73662    -5.20960      99.90   .00\n"
      "12.6 188.73662  -5.20960\n"
      "13.1 188.73662  -5.20960\n"
      "12.3 188.73662  -5.20960\n"
      "99.9 188.73662  -5.20960\n"
      "45.1 188.73662  -5.20960\n",
      test.output());
  EXPECT_EQ(3, run.query.nsav);  // compact lines are not numbered
}

// Each case uses a run of its own, so that empty output and an unmoved counter can be put down to
// that one star.
TEST(Saveit, OnlyPresentMagnitudesBelowTheLimitAreListed) {
  struct Case {
    std::int32_t magWord;
    float maglim;
    bool listed;
  };
  // At limit 99.99 the words holding 990 would pass on brightness alone, as 99.0 is below it; they
  // are refused because 990 itself rules the star out, even with the other magnitude present. A
  // negative word is listed like its positive twin.
  const Case cases[] = {
      {131123, 12.3f, false},  // equal to the limit
      {131123, 12.31f, true},  {131123, 0.0f, false},   {131000, 13.2f, true},
      {131000, 13.0f, false},  // XB tests magBlue
      {990123, 99.99f, false}, {123990, 99.99f, false}, {999999, 99.99f, false},
      {0, 99.99f, false},      {-131123, 12.31f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magWord);
    TestRun test(commandLine);
    test.run().query.nsav = 1;
    test.run().maglim = c.maglim;
    list(test.run(), {ra, spd, c.magWord});
    EXPECT_EQ(c.listed, !test.output().empty());
    EXPECT_EQ(c.listed ? 2 : 1, test.run().query.nsav);
  }
}

// Both 0 and 999 stand for an absent magnitude, so 131000 and 131999 must give the same line apart
// from the number, and so must 000123 and 999123.
TEST(Saveit, XbAndXrLinesDoNotDependOnWhichMarkIsAbsent) {
  TestRun test(commandLine);
  test.run().query.nsav = 1;
  for (const std::int32_t magWord : {131000, 131999, 123, 999123})
    list(test.run(), {ra, spd, magWord});
  EXPECT_EQ(
      "     1 12 34 56.789 -05 12 34.56 13.10       XB\n"
      "     2 12 34 56.789 -05 12 34.56 13.10       XB\n"
      "     3 12 34 56.789 -05 12 34.56 12.30       XR\n"
      "     4 12 34 56.789 -05 12 34.56 12.30       XR\n",
      test.output());
}

// The number field is five characters wide after one blank: 100000 needs six, so the field fills
// with asterisks while the rest of the line keeps its columns.
TEST(Saveit, CounterPastFiveDigitsShowsAsterisks) {
  TestRun test(commandLine);
  test.run().query.nsav = 100000;
  list(test.run(), {ra, 32400000 + 360000, 123});
  EXPECT_EQ(" ***** 12 34 56.789 +01 00   .00 12.30       XR\n", test.output());
}

// Dialogue mode: no arguments, the listing file is asked for at the first star.
struct DialogueCase {
  TestRun test;
  // The empty argument list selects dialogue mode, and answers is all the input the run gets: a
  // question beyond its last line meets end of input.
  explicit DialogueCase(const std::string& answers) : test({}, answers) {
    test.run().query.nsav = 1;
  }
};

// Two stars bring one question only, because the file opened at the first star stays open for the
// second.
TEST(SaveitListingFile, NewFileReceivesTheSexagesimalListing) {
  test::ScratchDir dir;
  DialogueCase c(dir.file("list.txt") + "\n");
  list(c.test.run(), {ra, spd, 131123});
  list(c.test.run(), {ra, spd, 123});
  closeListing(c.test.run());
  EXPECT_EQ(" Enter Output File: \n", c.test.output());
  EXPECT_EQ(
      "     1 12 34 56.789 -05 12 34.56 12.30  +.80 F5 13.10 12.60\n"
      "     2 12 34 56.789 -05 12 34.56 12.30       XR\n",
      dir.read("list.txt"));
}

// The old content is longer than the three new lines together, so any of it left behind the new
// text would show in the comparison.
TEST(SaveitListingFile, ExistingFileHoldsExactlyThisRunsLines) {
  test::ScratchDir dir;
  std::string tenLines;
  for (int i = 0; i < 10; ++i)
    tenLines += "an older line that is longer than a listing line " + std::to_string(i) + "\n";
  dir.write("list.txt", tenLines);
  DialogueCase c(dir.file("list.txt") + "   \n");  // trailing blanks are not part of the name
  for (int i = 0; i < 3; ++i) list(c.test.run(), {ra, spd, 123});
  closeListing(c.test.run());
  EXPECT_EQ(
      "     1 12 34 56.789 -05 12 34.56 12.30       XR\n"
      "     2 12 34 56.789 -05 12 34.56 12.30       XR\n"
      "     3 12 34 56.789 -05 12 34.56 12.30       XR\n",
      dir.read("list.txt"));
}

// Opening an existing file must not empty it: the name is asked for and accepted before the
// magnitude test drops the star, and the old text has to survive that.
TEST(SaveitListingFile, FileIsLeftAsItWasWhenNothingIsListed) {
  test::ScratchDir dir;
  dir.write("list.txt", "keep me\n");
  DialogueCase c(dir.file("list.txt") + "\n");
  c.test.run().maglim = 0;  // the star is found, asked for, and not listed
  list(c.test.run(), {ra, spd, 131123});
  closeListing(c.test.run());
  EXPECT_EQ(" Enter Output File: \n", c.test.output());
  EXPECT_EQ("keep me\n", dir.read("list.txt"));
}

// Three unusable answers and one good one make four questions, and the star that started the
// dialogue is still listed, with number 1.
TEST(SaveitListingFile, QuestionComesAgainUntilAFileOpens) {
  test::ScratchDir dir;
  dir.write("plain", "a regular file\n");
  // An empty answer, a name under a regular file, a directory, then a good name.
  std::string answers = "\n";
  answers.append(dir.file("plain")).append("/list.txt\n");
  answers.append(dir.path()).append("\n");
  answers.append(dir.file("list.txt")).append("\n");
  DialogueCase c(answers);
  list(c.test.run(), {ra, spd, 123});
  closeListing(c.test.run());
  std::string fourQuestions;
  for (int i = 0; i < 4; ++i) fourQuestions += " Enter Output File: \n";
  EXPECT_EQ(fourQuestions, c.test.output());
  EXPECT_EQ("     1 12 34 56.789 -05 12 34.56 12.30       XR\n", dir.read("list.txt"));
}

// The NUL is appended as a one-character string because a C string literal would stop at it. If
// the name were cut there, a file called "a" would appear, which the last check rules out.
TEST(SaveitListingFile, NameWithANulByteCannotBeOpened) {
  test::ScratchDir dir;
  DialogueCase c(dir.file("a") + std::string(1, '\0') + "b\n");
  const auto end = runEndOf([&] { list(c.test.run(), {ra, spd, 123}); });
  ASSERT_TRUE(end.has_value());  // asked again, then input ends
  EXPECT_EQ(0, end->status);
  EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
}

// End of input is a quiet end: status 0, and no text for any channel.
TEST(SaveitListingFile, EndOfInputAtTheQuestionEndsTheRun) {
  DialogueCase c("");
  const auto end = runEndOf([&] { list(c.test.run(), {ra, spd, 131123}); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(0, end->status);
  EXPECT_EQ(EndChannel::none, end->channel);
}

// The question depends on the mode and not on the style, so it comes even though the decimal lines
// never go to the file.
TEST(SaveitListingFile, DecimalStylesAskButWriteToStandardOutput) {
  test::ScratchDir dir;
  DialogueCase c(dir.file("list.txt") + "\n");
  c.test.run().vyp = {'0', 'R'};
  list(c.test.run(), {ra, spd, 131123});
  closeListing(c.test.run());
  EXPECT_EQ(" Enter Output File: \n         1   188.73662    -5.20960      12.30 13.10\n",
            c.test.output());
  EXPECT_EQ("", dir.read("list.txt"));
}

// /dev/full opens normally and refuses writes. One short line stays in the buffer, so list has to
// return without ending the run, and the failure only appears when closeListing writes it out.
TEST(SaveitListingFile, FailedWriteEndsTheRun) {
  DialogueCase c("/dev/full\n");
  list(c.test.run(), {ra, spd, 123});
  const auto end = runEndOf([&] { closeListing(c.test.run()); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ(EndChannel::errorStream, end->channel);
  EXPECT_EQ(" Fatal Error Writing /dev/full\n", end->text);
}

// The descriptor belongs to the test, which closes it before the first assertion on the end so
// that a failing check does not leave it open.
TEST(Saveit, FailedWriteToStandardOutputEndsTheRun) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  RunState run(commandLine, -1, full, true);  // line-buffered: every line goes out at once
  run.query.nsav = 1;
  const auto end = runEndOf([&] { list(run, {ra, spd, 123}); });
  ::close(full);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ(" Fatal Error Writing standard output\n", end->text);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Stars all over the sky with every kind of magnitude word: both present,
// one absent, 99.0, neither, other millions and signs.
std::vector<HeldRecord> manyStars(std::int64_t count) {
  // The fixed seed gives every call the same sequence of stars, so a failure can be repeated.
  std::mt19937 random(11);
  std::vector<HeldRecord> stars;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto red = static_cast<std::int32_t>(random() % 1000);
    const auto blue = static_cast<std::int32_t>(random() % 1000);
    // The largest word is 1,999 millions plus 999,999, that is 1,999,999,999, which still fits a
    // signed 32-bit integer, and so does its negative.
    const std::int32_t word = static_cast<std::int32_t>(random() % 2000) * 1000000 +
                              (i % 7 == 0 ? 990 : blue) * 1000 + (i % 11 == 0 ? 0 : red);
    // The moduli are one above 360 and 180 degrees in hundredths of an arcsecond, so both ends of
    // each range can occur.
    stars.push_back({{static_cast<std::int32_t>(random() % 129'600'001),
                      static_cast<std::int32_t>(random() % 64'800'001), i % 3 == 0 ? -word : word},
                     static_cast<std::int32_t>(i + 1)});
  }
  return stars;
}

// listStars against saveit one star at a time, on enough stars to be
// formatted on several threads where the machine has them.
TEST(ListStars, ListsWhatSaveitListsOneStarAtATime) {
  const std::vector<HeldRecord> stars = manyStars(50000);
  struct Case {
    StyleCode vyp;
    float maglim;
    std::int32_t firstNumber;
  };
  // Starting at 99990 makes the numbers outgrow their five-digit field within the batch. The
  // decimal styles cover a listing where each star gives a line, numbered with R and unnumbered
  // with S.
  const Case cases[] = {
      {{'1', 'R'}, 14.0f, 1},
      {{'1', 'R'}, 99.99f, 99990},
      {{'0', 'R'}, 14.0f, 7},
      {{'0', 'S'}, 14.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.vyp.digit) + c.vyp.letter);
    TestRun oneByOne(commandLine);
    TestRun together(commandLine);
    for (TestRun* test : {&oneByOne, &together}) {
      test->run().vyp = c.vyp;
      test->run().maglim = c.maglim;
      test->run().query.nsav = c.firstNumber;
    }
    for (const HeldRecord& star : stars) saveit(oneByOne.run(), star.record);
    listStars(together.run(), stars.data(), static_cast<std::int64_t>(stars.size()));
    EXPECT_EQ(oneByOne.run().query.nsav, together.run().query.nsav);
    const std::string want = oneByOne.output();
    // Guards against a comparison of two empty or very short outputs, which would prove nothing.
    ASSERT_GT(want.size(), 100000u);
    // Compared through a bool, so that a mismatch does not print two very large texts.
    EXPECT_TRUE(want == together.output());
  }
}

// Stars that a magnitude filter of the limit has passed: each gives a line.
TEST(ListStars, StarsThatTheFilterPassedAreNumberedInOrder) {
  // The filter's limit must equal the maglim set below: with allListed true, listStars takes it as
  // given that each star yields a line, while saveit still tests each one.
  const MagnitudeFilter filter(14.0f);
  std::vector<HeldRecord> stars;
  for (const HeldRecord& star : manyStars(200000)) {
    if (filter.lists(star.record.magWord)) stars.push_back(star);
  }
  ASSERT_GT(stars.size(), 20000u);
  TestRun oneByOne(commandLine);
  TestRun together(commandLine);
  for (TestRun* test : {&oneByOne, &together}) {
    test->run().maglim = 14.0f;
    test->run().query.nsav = 1;
  }
  for (const HeldRecord& star : stars) saveit(oneByOne.run(), star.record);
  listStars(together.run(), stars.data(), static_cast<std::int64_t>(stars.size()), true);
  // Numbering starts at 1, so the counter ends one above the number of stars only if each of them
  // was listed.
  EXPECT_EQ(static_cast<std::int32_t>(stars.size()) + 1, together.run().query.nsav);
  EXPECT_TRUE(oneByOne.output() == together.output());
}

// In dialogue mode the first star brings the question, and the listing file
// receives the lines.
TEST(ListStars, DialogueModeAsksAtTheFirstStarAndFillsTheListingFile) {
  const std::vector<HeldRecord> stars = manyStars(30000);
  std::string files[2];
  // Each way gets a scratch directory and a run of its own; the file's text is copied into files
  // before the directory object goes out of scope.
  for (int way = 0; way < 2; ++way) {
    test::ScratchDir dir;
    TestRun test({}, dir.file("list.txt") + "\n");
    test.run().query.nsav = 1;
    test.run().maglim = 15.0f;
    if (way == 0) {
      for (const HeldRecord& star : stars) saveit(test.run(), star.record);
    } else {
      // One star first, then the rest once the file is open.
      listStars(test.run(), stars.data(), 1);
      // The second call must neither ask again nor restart the numbers: it carries on with the
      // open file and the counter that the first call left in the run.
      listStars(test.run(), stars.data() + 1, static_cast<std::int64_t>(stars.size()) - 1);
    }
    closeListing(test.run());
    EXPECT_EQ(" Enter Output File: \n", test.output());
    files[way] = dir.read("list.txt");
  }
  ASSERT_GT(files[0].size(), 100000u);
  EXPECT_TRUE(files[0] == files[1]);
}

}  // namespace
}  // namespace vesk
