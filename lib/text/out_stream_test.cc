/*
 * Checks which bytes reach a descriptor and what the stream reports about them, using scratch
 * files, a pipe and a device that refuses all writes. The file tests put known content in place,
 * write through the stream and read the result back by path, so text that is still buffered does
 * not show. Two of them force a write to stop midway by lowering the process's file size limit,
 * and restore it before checking anything, as it would also affect other files the process writes.
 */
#include "text/out_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "text/text_test_support.h"

namespace vesk {
namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
// just like an empty one.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ListingFileStream : public testing::Test {
 protected:
  // The file has to exist beforehand because open() does not ask for it to be created.
  void SetUp() override {
    path_ = dir_.file("listing");
    dir_.write("listing", "");
  }

  // Opens without O_TRUNC, so any emptying seen in a test was done by the stream itself.
  OutStream open() {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    return OutStream(fd, path_, OutStream::Kind::regularFile, false, true);
  }
  // A failed assertion here returns only from this helper; the calling test carries on.
  void line(OutStream& stream, const std::string& text) {
    stream.buffer().append(text);
    ASSERT_TRUE(stream.endLine());
  }

  test::ScratchDir dir_;
  std::string path_;
};

TEST_F(ListingFileStream, FirstLinesReplaceTheFormerContent) {
  // The temporary closes at the end of the statement, so the old content is in the file before the
  // stream opens it.
  std::ofstream(path_) << "an older and longer content\nof two lines\n";
  OutStream stream = open();
  line(stream, "one");
  line(stream, "two");
  EXPECT_EQ("an older and longer content\nof two lines\n", contentOf(path_));  // still buffered
  ASSERT_TRUE(stream.close());
  EXPECT_EQ("one\ntwo\n", contentOf(path_));
}

TEST_F(ListingFileStream, BlocksOfLinesFollowTheBufferedOnes) {
  std::ofstream(path_) << "an older and longer content\nof two lines\n";
  OutStream stream = open();
  line(stream, "one");
  LineBuffer two;
  // Stays empty, to show that a block without lines adds nothing between its neighbours.
  LineBuffer none;
  LineBuffer three;
  two.append("two\n");
  three.append("three\nthree and a half\n");
  LineBuffer* const blocks[] = {&two, &none, &three};
  ASSERT_TRUE(stream.writeLines(blocks));
  EXPECT_TRUE(two.empty());
  EXPECT_TRUE(three.empty());
  EXPECT_EQ("one\ntwo\nthree\nthree and a half\n", contentOf(path_));
  line(stream, "four");
  ASSERT_TRUE(stream.close());
  EXPECT_EQ("one\ntwo\nthree\nthree and a half\nfour\n", contentOf(path_));
  // 4 + 4 + 6 + 17 + 5 bytes: buffered lines and blocks go into the same count.
  EXPECT_EQ(36, stream.bytesWritten());
}

TEST_F(ListingFileStream, FileWithoutLinesIsLeftAsItWas) {
  std::ofstream(path_) << "keep\n";
  OutStream stream = open();
  // With an empty buffer flush succeeds without reaching the step that empties the file.
  ASSERT_TRUE(stream.flush());
  ASSERT_TRUE(stream.close());
  EXPECT_EQ("keep\n", contentOf(path_));
}

TEST_F(ListingFileStream, FailedWriteKeepsOnlyCompleteLines) {
  // The file may not grow past 10 bytes: the write of the third line stops
  // inside it, and the file is cut after the second.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &small);
  OutStream stream = open();
  line(stream, "1234");
  line(stream, "abc");
  stream.buffer().append("wxyz");
  (void)stream.endLine();
  // The three lines make 14 bytes in one write; 10 fit, which ends after the "w".
  const bool flushed = stream.flush();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(flushed);
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ("1234\nabc\n", contentOf(path_));
  // 5 + 4 bytes; the "w" that arrived is neither kept nor counted.
  EXPECT_EQ(9, stream.bytesWritten());
  // A failed stream stays failed.
  stream.buffer().append("more");
  // Nothing needs to go out for this line, yet the earlier failure is still reported.
  EXPECT_FALSE(stream.endLine());
  EXPECT_FALSE(stream.close());
}

TEST_F(ListingFileStream, FailedWriteOfBlocksKeepsOnlyCompleteLines) {
  // The file may not grow past 16 bytes: the write stops inside the second
  // line of the second block, and the file is cut after its first.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  OutStream stream = open();
  line(stream, "1234");
  LineBuffer first;
  LineBuffer second;
  first.append("abc\n");
  second.append("de\nfghij\nklm\n");
  LineBuffer* const blocks[] = {&first, &second};
  // The buffered line takes 5 bytes first, which leaves room for 11 of the 17 in the blocks:
  // "abc\n" and "de\nfghi".
  const bool written = stream.writeLines(blocks);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(written);
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ("1234\nabc\nde\n", contentOf(path_));
  // 5 + 4 + 3 bytes, up to the line end after "de".
  EXPECT_EQ(12, stream.bytesWritten());
  // Blocks are emptied after a failure too, so their lines cannot be sent a second time.
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
}

TEST(OutStream, LineBufferedStreamWritesEveryLineAtOnce) {
  int pipeFds[2];
  ASSERT_EQ(0, ::pipe(pipeFds));
  OutStream stream(pipeFds[1], "standard output", OutStream::Kind::stream, true, true);
  stream.buffer().append("prompt");
  ASSERT_TRUE(stream.endLine());
  // Zero-filled, so the 7 bytes read are followed by the terminator that the string comparison
  // needs.
  char got[16] = {};
  EXPECT_EQ(7, ::read(pipeFds[0], got, sizeof got));
  EXPECT_STREQ("prompt\n", got);
  ASSERT_TRUE(stream.close());
  ::close(pipeFds[0]);
}

// Linux's /dev/full answers each write with a "no space" error, so the failure shows at the flush
// and not at the open.
TEST(OutStream, WriteToAFullDeviceFails) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  OutStream stream(fd, "/dev/full", OutStream::Kind::stream, false, true);
  stream.buffer().append("x");
  EXPECT_TRUE(stream.endLine());  // buffered: nothing has gone out yet
  EXPECT_FALSE(stream.flush());
  // The descriptor is still closed; the result is false because the stream had already failed.
  EXPECT_FALSE(stream.close());
}

}  // namespace
}  // namespace vesk
