#include "serve/cone_answer.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/support/scratch.h"

namespace vesk {
namespace {

using Clock = AnswerChannel::Clock;

ConeRequest coneOf(const RequestParameters& parameters) {
  RequestProblem problem;
  const ConeRequest request = readConeRequest(parameters, ConeLimits{100000, 180}, problem);
  EXPECT_TRUE(problem.none()) << problem.words;
  return request;
}

// The whole answer, as the connection gets it.
std::string answerOf(const ConeRequest& request, AnswerChannel& channel,
                     const std::string& catalogue = VESK_SAMPLE_DIR) {
  std::string text;
  std::thread search([&] {
    if (!answerCone(request, catalogue, 1, channel).failed) channel.finish();
  });
  const auto far = Clock::now() + std::chrono::seconds(60);
  if (channel.waitForStart(far) != AnswerChannel::Start::failed) {
    std::string chunk;
    while (channel.next(chunk, far)) text += chunk;
  }
  search.join();
  return text;
}

// MAXREC cuts the rows where the search hands them over: exactly MAXREC
// rows, and OVERFLOW after the TABLE, which began OK.
TEST(ConeAnswer, MaxrecCutsAndSaysSo) {
  AnswerChannel channel;
  const std::string text =
      answerOf(coneOf({{"RA", "84"}, {"DEC", "-1.2"}, {"SR", "10"}, {"MAXREC", "5"}}), channel);
  std::size_t rows = 0;
  for (std::size_t at = text.find("<TR>"); at != std::string::npos;
       at = text.find("<TR>", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(5u, rows);
  const std::size_t ok = text.find("<INFO name=\"QUERY_STATUS\" value=\"OK\">");
  const std::size_t table = text.find("</TABLE>");
  const std::size_t overflow = text.find("<INFO name=\"QUERY_STATUS\" value=\"OVERFLOW\">");
  EXPECT_LT(ok, text.find("<TABLE>"));
  EXPECT_LT(table, overflow);
  EXPECT_NE(std::string::npos, overflow);
}

// A catalogue that cannot be read is the answer's error, in the words that
// the search library gives vesk-find.
TEST(ConeAnswer, ACatalogueThatCannotBeRead) {
  const test::ScratchDir scratch;
  AnswerChannel channel;
  answerOf(coneOf({{"RA", "84"}, {"DEC", "-1.2"}, {"SR", "1"}}), channel, scratch.path());
  EXPECT_EQ(500, channel.failedStatus());
  EXPECT_EQ("no vesk.cfg in " + scratch.path(), channel.failureWords());
}

// A client that goes while a FITS table is sent stops the search and leaves
// no file behind.
TEST(ConeAnswer, AClientThatGoesLeavesNothing) {
  const test::ScratchDir scratch;
  ::setenv("TMPDIR", scratch.path().c_str(), 1);
  AnswerChannel channel(1024, 1);
  std::thread search([&] {
    answerCone(coneOf({{"RA", "84"},
                       {"DEC", "-1.2"},
                       {"SR", "180"},
                       {"VERB", "3"},
                       {"RESPONSEFORMAT", "fits"}}),
               VESK_SAMPLE_DIR, 2, channel);
  });
  const auto far = Clock::now() + std::chrono::seconds(60);
  ASSERT_EQ(AnswerChannel::Start::streaming, channel.waitForStart(far));
  channel.abandon();
  search.join();
  ::unsetenv("TMPDIR");
  DIR* directory = ::opendir(scratch.path().c_str());
  ASSERT_NE(nullptr, directory);
  int entries = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..") {
      ++entries;
    }
  }
  ::closedir(directory);
  EXPECT_EQ(0, entries);
}

}  // namespace
}  // namespace vesk
