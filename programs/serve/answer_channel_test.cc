#include "serve/answer_channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace vesk {
namespace {

using Clock = AnswerChannel::Clock;

TEST(AnswerChannel, ASmallAnswerComesWhole) {
  AnswerChannel channel(8, 2);
  channel.write("abc");
  channel.finish();
  EXPECT_EQ(AnswerChannel::Start::complete, channel.waitForStart(Clock::now()));
  std::string chunk;
  EXPECT_TRUE(channel.next(chunk, Clock::now()));
  EXPECT_EQ("abc", chunk);
  EXPECT_FALSE(channel.next(chunk, Clock::now()));
}

// A failure before the first chunk replaces what was written.
TEST(AnswerChannel, AFailureBeforeTheFirstChunk) {
  AnswerChannel channel(8, 2);
  channel.write("abc");
  EXPECT_FALSE(channel.committed());
  channel.fail(503, "disk 3 is not in");
  EXPECT_EQ(AnswerChannel::Start::failed, channel.waitForStart(Clock::now()));
  EXPECT_EQ(503, channel.failedStatus());
  EXPECT_EQ("disk 3 is not in", channel.failureWords());
}

// A large answer streams in chunks, the writer held while the reader is
// behind; every byte arrives in order.
TEST(AnswerChannel, ALargeAnswerStreams) {
  AnswerChannel channel(8, 2);
  std::string want;
  std::thread writer([&] {
    for (int i = 0; i < 1000; ++i) {
      const std::string piece = std::to_string(i) + ",";
      ASSERT_TRUE(channel.write(piece));
    }
    channel.finish();
  });
  for (int i = 0; i < 1000; ++i) want += std::to_string(i) + ",";
  const auto far = Clock::now() + std::chrono::seconds(60);
  ASSERT_EQ(AnswerChannel::Start::streaming, channel.waitForStart(far));
  EXPECT_TRUE(channel.committed());
  std::string got;
  std::string chunk;
  while (channel.next(chunk, far)) got += chunk;
  writer.join();
  EXPECT_EQ(want, got);
  EXPECT_FALSE(channel.cancel);
}

// A reader that goes lets the writer go: its writes fail and it is told to
// stop. A deadline that passes sets cancel.
TEST(AnswerChannel, AbandonedOrOutOfTime) {
  AnswerChannel channel(4, 1);
  EXPECT_TRUE(channel.write("abcd"));
  std::thread writer([&] { EXPECT_FALSE(channel.write("efghijkl")); });
  channel.abandon();
  writer.join();
  EXPECT_TRUE(channel.cancel);

  AnswerChannel late;
  late.begin();
  std::thread search([&] {
    while (!late.cancel) std::this_thread::yield();
    late.fail(500, "cancelled");
  });
  EXPECT_EQ(AnswerChannel::Start::failed, late.waitForStart(Clock::now()));
  search.join();
}

// A search whose client does not read is held no longer than its deadline:
// its write fails and cancel is set.
TEST(AnswerChannel, AWriterHeldPastItsDeadline) {
  AnswerChannel channel(4, 1);
  channel.setDeadline(Clock::now() + std::chrono::milliseconds(200));
  EXPECT_TRUE(channel.write("abcd"));
  EXPECT_FALSE(channel.write("efgh"));
  EXPECT_TRUE(channel.cancel);
}

// A search still in the queue at its deadline is answered 503 at once.
TEST(AnswerChannel, NotBegunByTheDeadline) {
  AnswerChannel channel;
  EXPECT_EQ(AnswerChannel::Start::failed, channel.waitForStart(Clock::now()));
  EXPECT_EQ(503, channel.failedStatus());
  EXPECT_TRUE(channel.cancel);
}

}  // namespace
}  // namespace vesk
