#include "catalogue/cio.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "text/text_test_support.h"

namespace vesk {
namespace {

using Bytes = std::vector<unsigned char>;

// Three words as they lie on disk: 1, -1 and 129,600,000 (0x07B98A00).
const Bytes threeWords = {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0xB9, 0x8A, 0x00};

// Every buffer starts out filled with this, so untouched bytes show.
constexpr unsigned char fill = 0xAA;

const off_t threeGiB = off_t{3} << 30;

std::int32_t wordAt(const Bytes& buffer, std::size_t index) {
  std::int32_t word;
  std::memcpy(&word, buffer.data() + 4 * index, 4);
  return word;
}

// The words 0, 1, 2, ... in disk order, most significant byte first.
Bytes countingWords(std::size_t wordCount) {
  Bytes bytes;
  bytes.reserve(4 * wordCount);
  for (std::size_t i = 0; i < wordCount; ++i) {
    const auto word = static_cast<std::uint32_t>(i);
    bytes.push_back(static_cast<unsigned char>(word >> 24));
    bytes.push_back(static_cast<unsigned char>(word >> 16));
    bytes.push_back(static_cast<unsigned char>(word >> 8));
    bytes.push_back(static_cast<unsigned char>(word));
  }
  return bytes;
}

// Says where two long byte strings first differ, so a failure stays readable.
std::string firstDifference(const Bytes& want, const Bytes& got) {
  if (want == got) return "none";
  const auto at = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
  return "byte " + std::to_string(at.first - want.begin()) + " of " + std::to_string(want.size()) +
         " wanted, " + std::to_string(got.size()) + " got";
}

// Raw descriptor writes of the test's own, so that the bytes on disk do not
// depend on the code under test.
void writeAll(int fd, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    ASSERT_GT(put, 0) << std::strerror(errno);
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

Bytes readToEnd(int fd) {
  Bytes bytes;
  unsigned char piece[65536];
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got <= 0) break;
    bytes.insert(bytes.end(), piece, piece + got);
  }
  return bytes;
}

class CioTest : public testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }

  std::string fileWith(const char* name, const Bytes& bytes) const {
    const std::string where = path(name);
    const int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    writeAll(fd, bytes.data(), bytes.size());
    ::close(fd);
    return where;
  }

  static Bytes contents(const std::string& where) {
    const int fd = ::open(where.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    Bytes bytes = readToEnd(fd);
    ::close(fd);
    return bytes;
  }

  test::ScratchDir dir_;
};

// Installs a do-nothing handler for SIGUSR1 without SA_RESTART, so that a
// blocked read or write that the signal meets returns early, as it can under
// a debugger, a timer or a job-control signal.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) { caught.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGUSR1, &action, &previous_);
  }
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

  static inline std::atomic<int> caught{0};

 private:
  struct sigaction previous_ {};
};

struct Pipe {
  Pipe() { EXPECT_EQ(0, ::pipe(ends)); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (ends[0] >= 0) ::close(ends[0]);
    ends[0] = -1;
  }
  void closeWrite() {
    if (ends[1] >= 0) ::close(ends[1]);
    ends[1] = -1;
  }
  int readEnd() const { return ends[0]; }
  int writeEnd() const { return ends[1]; }
  int ends[2] = {-1, -1};
};

void pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST_F(CioTest, ReaderTurnsACompleteReadIntoHostWords) {
  const std::string file = fileWith("three.cat", threeWords);
  const int fd = c_roopen(file.c_str());
  ASSERT_GT(fd, 2);
  Bytes buffer(16, fill);
  EXPECT_EQ(0, c_reader(fd, buffer.data(), 12));
  EXPECT_EQ(1, wordAt(buffer, 0));
  EXPECT_EQ(-1, wordAt(buffer, 1));
  EXPECT_EQ(129600000, wordAt(buffer, 2));
  EXPECT_EQ(Bytes(4, fill), Bytes(buffer.begin() + 12, buffer.end()));
  c_closer(fd);
}

// The raw read leaves every word in disk order; fromDiskOrder turns one.
TEST_F(CioTest, RawReadLeavesWordsInDiskOrder) {
  const std::string file = fileWith("three.cat", threeWords);
  const int fd = c_roopen(file.c_str());
  ASSERT_GT(fd, 2);
  Bytes buffer(12, fill);
  EXPECT_EQ(0, c_rawread(fd, buffer.data(), 12));
  EXPECT_EQ(threeWords, buffer);
  std::int32_t word = 0;
  std::memcpy(&word, buffer.data() + 8, 4);
  EXPECT_EQ(129600000, fromDiskOrder(word));
  EXPECT_EQ(-1, c_rawread(fd, buffer.data(), 12));  // at the end
  c_closer(fd);
}

// Only whole words are turned; the bytes of a part word stay as they came and
// nothing past byteCount is touched.
TEST_F(CioTest, ReaderLeavesAPartWordAsItCame) {
  const std::string file = fileWith("three.cat", threeWords);
  const int fd = c_roopen(file.c_str());
  ASSERT_GT(fd, 2);
  Bytes buffer(8, fill);
  EXPECT_EQ(0, c_reader(fd, buffer.data(), 6));
  EXPECT_EQ(1, wordAt(buffer, 0));
  EXPECT_EQ((Bytes{0xFF, 0xFF, fill, fill}), Bytes(buffer.begin() + 4, buffer.end()));
  c_closer(fd);
}

TEST_F(CioTest, ReaderReportsWhatArrivedWhenTheReadFallsShort) {
  struct ShortCase {
    const char* name;
    off_t start;
    int byteCount;
    int want;
    Bytes wantBuffer;
  };
  const ShortCase cases[] = {
      {"count 0", 0, 0, 0, Bytes(16, fill)},
      {"8 bytes left",
       4,
       12,
       8,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0xB9, 0x8A, 0x00, fill, fill, fill, fill, fill, fill, fill,
        fill}},
      {"at the end", 12, 12, -1, Bytes(16, fill)},
      {"negative count", 0, -4, -1, Bytes(16, fill)},
  };
  const std::string file = fileWith("three.cat", threeWords);
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = c_roopen(file.c_str());
    ASSERT_GT(fd, 2);
    ASSERT_EQ(c.start, ::lseek(fd, c.start, SEEK_SET));
    Bytes buffer(16, fill);
    EXPECT_EQ(c.want, c_reader(fd, buffer.data(), c.byteCount));
    EXPECT_EQ(c.wantBuffer, buffer);
    c_closer(fd);
  }
}

TEST_F(CioTest, WriterPutsWordsInDiskOrderAndLeavesThemSo) {
  struct WriteCase {
    const char* name;
    std::vector<std::int32_t> words;
    Bytes wantFile;
  };
  const WriteCase cases[] = {
      {"one word", {1}, {0x00, 0x00, 0x00, 0x01}},
      {"three words", {1, -1, 129600000}, threeWords},
      {"count 0", {}, {}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("written.cat");
    const int fd = c_opener(file.c_str());
    ASSERT_GT(fd, 2);
    Bytes buffer(4 * c.words.size());
    if (!c.words.empty()) std::memcpy(buffer.data(), c.words.data(), buffer.size());
    EXPECT_EQ(0, c_writer(fd, buffer.data(), static_cast<int>(buffer.size())));
    c_closer(fd);
    EXPECT_EQ(c.wantFile, contents(file));
    EXPECT_EQ(c.wantFile, buffer);
  }
}

TEST_F(CioTest, WriterBufferReadsBackTurned) {
  const int fd = c_opener(path("one.cat").c_str());
  ASSERT_GT(fd, 2);
  std::int32_t word = 1;
  EXPECT_EQ(0, c_writer(fd, &word, 4));
  c_closer(fd);
  if constexpr (std::endian::native == std::endian::little) {
    EXPECT_EQ(16777216, word);
  } else {
    EXPECT_EQ(1, word);
  }
}

TEST_F(CioTest, ReaderAndWriterFailOnADescriptorOfTheWrongKind) {
  const std::string file = fileWith("three.cat", threeWords);

  const int readOnly = c_roopen(file.c_str());
  ASSERT_GT(readOnly, 2);
  std::int32_t word = 1;
  EXPECT_EQ(-1, c_writer(readOnly, &word, 4));
  c_closer(readOnly);
  EXPECT_EQ(threeWords, contents(file));

  const int writeOnly = c_opener(path("other.cat").c_str());
  ASSERT_GT(writeOnly, 2);
  Bytes buffer(4, fill);
  EXPECT_EQ(-1, c_reader(writeOnly, buffer.data(), 4));
  EXPECT_EQ(Bytes(4, fill), buffer);
  c_closer(writeOnly);

  EXPECT_EQ(-1, c_reader(-1, buffer.data(), 4));
}

TEST_F(CioTest, GenlenGivesTheLengthInBytes) {
  struct LengthCase {
    const char* name;
    std::string file;
    off_t want;
  };
  const LengthCase cases[] = {
      {"missing file", path("missing.cat"), -1},
      {"empty file", fileWith("empty.cat", {}), 0},
      {"1,000 records", fileWith("thousand.cat", Bytes(12000, 0x5A)), 12000},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, c_genlen(c.file.c_str()));
  }
}

// With standard input closed the file takes descriptor 0, which is refused;
// the descriptor must be given back, not kept.
TEST_F(CioTest, GenlenRefusesAStandardStreamDescriptor) {
  const std::string file = fileWith("thousand.cat", Bytes(12000, 0x5A));
  const int savedInput = ::dup(0);
  ASSERT_GE(savedInput, 0);
  ::close(0);
  const off_t length = c_genlen(file.c_str());
  const bool zeroStillOpen = ::fcntl(0, F_GETFD) != -1;
  ::dup2(savedInput, 0);
  ::close(savedInput);
  EXPECT_EQ(-1, length);
  EXPECT_FALSE(zeroStillOpen);
}

TEST_F(CioTest, PositionMovesFromTheStartOfTheFile) {
  struct PositionCase {
    const char* name;
    off_t offset;
    off_t want;
    int wantRead;           // of the 4 bytes that follow
    std::int32_t wantWord;  // when that read is complete
  };
  const PositionCase cases[] = {
      {"start", 0, 0, 0, 1},
      {"last word", 8, 8, 0, 129600000},
      {"past the end", 100, 100, -1, 0},
      {"past the end above 2 GiB", threeGiB, threeGiB, -1, 0},
      {"negative, position unchanged", -1, -1, 0, 1},
  };
  const std::string file = fileWith("three.cat", threeWords);
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = c_roopen(file.c_str());
    ASSERT_GT(fd, 2);
    EXPECT_EQ(c.want, c_position(fd, c.offset));
    Bytes buffer(4, fill);
    EXPECT_EQ(c.wantRead, c_reader(fd, buffer.data(), 4));
    if (c.wantRead == 0) {
      EXPECT_EQ(c.wantWord, wordAt(buffer, 0));
    }
    c_closer(fd);
  }
  EXPECT_EQ(-1, c_position(-1, 0));
}

// A sparse file keeps the test small on disk while its words lie above the
// reach of a 32-bit offset.
TEST_F(CioTest, ReadsWordsAboveTwoGiB) {
  const std::string file = path("large.cat");
  const int raw = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(raw, 0);
  ASSERT_EQ(0, ::ftruncate(raw, threeGiB)) << std::strerror(errno);
  ASSERT_EQ(threeGiB, ::lseek(raw, threeGiB, SEEK_SET));
  writeAll(raw, threeWords.data(), threeWords.size());
  ::close(raw);

  EXPECT_EQ(threeGiB + 12, c_genlen(file.c_str()));
  const int fd = c_roopen(file.c_str());
  ASSERT_GT(fd, 2);
  EXPECT_EQ(threeGiB, c_position(fd, threeGiB));
  Bytes buffer(12, fill);
  EXPECT_EQ(0, c_reader(fd, buffer.data(), 12));
  EXPECT_EQ(1, wordAt(buffer, 0));
  EXPECT_EQ(-1, wordAt(buffer, 1));
  EXPECT_EQ(129600000, wordAt(buffer, 2));
  c_closer(fd);
}

TEST_F(CioTest, RoopenOpensAnExistingFileForReadingOnly) {
  const std::string file = fileWith("three.cat", threeWords);
  const int fd = c_roopen(file.c_str());
  ASSERT_GT(fd, 2);
  EXPECT_EQ(O_RDONLY, ::fcntl(fd, F_GETFL) & O_ACCMODE);
  EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  c_closer(fd);
  EXPECT_LT(c_roopen(path("missing.cat").c_str()), 0);
}

// With no umask in the way, a new file shows exactly the bits asked for.
TEST_F(CioTest, OpenerCreatesWith0644AndEmptiesAnExistingFile) {
  struct NoUmask {
    NoUmask() : saved(::umask(0)) {}
    ~NoUmask() { ::umask(saved); }
    mode_t saved;
  } noUmask;

  const std::string fresh = path("fresh.cat");
  const int fd = c_opener(fresh.c_str());
  EXPECT_GT(fd, 2);
  EXPECT_EQ(O_WRONLY, ::fcntl(fd, F_GETFL) & O_ACCMODE);
  EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  c_closer(fd);
  struct stat status {};
  ASSERT_EQ(0, ::stat(fresh.c_str(), &status));
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(mode_t{0644}, status.st_mode & 0777);
  EXPECT_EQ(0, status.st_size);

  const std::string old = fileWith("old.cat", threeWords);
  ASSERT_EQ(0, ::chmod(old.c_str(), 0600));
  c_closer(c_opener(old.c_str()));
  ASSERT_EQ(0, ::stat(old.c_str(), &status));
  EXPECT_EQ(0, status.st_size);
  EXPECT_EQ(mode_t{0600}, status.st_mode & 0777);

  EXPECT_LT(c_opener(path("no/such/dir.cat").c_str()), 0);
}

TEST_F(CioTest, CloserPassesTheResultThrough) {
  const int fd = c_roopen(fileWith("three.cat", threeWords).c_str());
  ASSERT_GT(fd, 2);
  EXPECT_EQ(0, c_closer(fd));
  EXPECT_EQ(-1, c_closer(fd));
}

// A pipe hands over at most what its writer has sent, so a read larger than
// the pipe, fed in odd pieces that split words, only completes if the reader
// keeps going.
TEST(CioPipeTest, ReaderGathersBytesThatComeInPieces) {
  const Bytes sent = countingWords(75000);
  Pipe pipe;
  std::thread sender([&] {
    const std::size_t pieces[] = {5, 3, 4099, 70001};
    std::size_t done = 0;
    for (std::size_t i = 0; done < sent.size(); ++i) {
      const std::size_t piece = std::min(pieces[i % 4], sent.size() - done);
      writeAll(pipe.writeEnd(), sent.data() + done, piece);
      done += piece;
      if (i < 4) pause(10);
    }
    pipe.closeWrite();
  });
  Bytes buffer(sent.size() + 4, fill);
  EXPECT_EQ(0, c_reader(pipe.readEnd(), buffer.data(), static_cast<int>(sent.size())));
  readToEnd(pipe.readEnd());  // whatever a failed read left, so the sender can finish
  sender.join();
  std::size_t wrongWords = 0;
  for (std::size_t i = 0; i < 75000; ++i) {
    if (wordAt(buffer, i) != static_cast<std::int32_t>(i)) ++wrongWords;
  }
  EXPECT_EQ(0u, wrongWords);
  EXPECT_EQ(fill, buffer.back());
}

TEST(CioPipeTest, ReaderStopsWhereThePipeEnds) {
  Pipe pipe;
  std::thread sender([&] {
    writeAll(pipe.writeEnd(), threeWords.data() + 4, 4);
    pause(10);
    writeAll(pipe.writeEnd(), threeWords.data() + 8, 4);
    pipe.closeWrite();
  });
  Bytes buffer(12, fill);
  EXPECT_EQ(8, c_reader(pipe.readEnd(), buffer.data(), 12));
  sender.join();
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0xB9, 0x8A, 0x00, fill, fill, fill, fill}),
            buffer);
}

TEST(CioPipeTest, ReaderCarriesOnAfterASignal) {
  InterruptingSignal signal;
  const int caughtBefore = InterruptingSignal::caught.load();
  const pthread_t reader = ::pthread_self();
  Pipe pipe;
  std::thread sender([&] {
    pause(30);  // the reader now waits with nothing read
    ::pthread_kill(reader, SIGUSR1);
    pause(30);
    writeAll(pipe.writeEnd(), threeWords.data(), 5);
    pause(10);
    ::pthread_kill(reader, SIGUSR1);
    pause(10);
    writeAll(pipe.writeEnd(), threeWords.data() + 5, 7);
  });
  Bytes buffer(12, fill);
  EXPECT_EQ(0, c_reader(pipe.readEnd(), buffer.data(), 12));
  sender.join();
  EXPECT_EQ(caughtBefore + 2, InterruptingSignal::caught.load());
  EXPECT_EQ(1, wordAt(buffer, 0));
  EXPECT_EQ(-1, wordAt(buffer, 1));
  EXPECT_EQ(129600000, wordAt(buffer, 2));
}

// The pipe is filled before the write, so the first signal meets a system
// write that has taken nothing (it fails outright) and the second one meets a
// write that has taken part of the bytes (it returns short). The writer must
// go on after both.
TEST(CioPipeTest, WriterCarriesOnAfterASignal) {
  InterruptingSignal signal;
  const int caughtBefore = InterruptingSignal::caught.load();
  const pthread_t writer = ::pthread_self();
  const std::size_t wordCount = 262144;  // 1 MiB, far more than a pipe holds
  Pipe pipe;

  ASSERT_EQ(0, ::fcntl(pipe.writeEnd(), F_SETFL, O_NONBLOCK));
  const Bytes zeros(4096, 0);
  std::size_t filler = 0;
  for (;;) {
    const ssize_t put = ::write(pipe.writeEnd(), zeros.data(), zeros.size());
    if (put <= 0) break;
    filler += static_cast<std::size_t>(put);
  }
  ASSERT_EQ(0, ::fcntl(pipe.writeEnd(), F_SETFL, 0));

  Bytes received;
  std::thread receiver([&] {
    pause(30);  // the writer now waits on the full pipe, nothing taken
    ::pthread_kill(writer, SIGUSR1);
    pause(10);
    Bytes fillerBack(filler);
    std::size_t got = 0;
    while (got < filler) {
      const ssize_t piece = ::read(pipe.readEnd(), fillerBack.data() + got, filler - got);
      if (piece <= 0) break;
      got += static_cast<std::size_t>(piece);
    }
    pause(30);  // the writer has filled the pipe again and waits, part taken
    ::pthread_kill(writer, SIGUSR1);
    pause(10);
    received = readToEnd(pipe.readEnd());
  });
  std::vector<std::int32_t> words(wordCount);
  for (std::size_t i = 0; i < wordCount; ++i) words[i] = static_cast<std::int32_t>(i);
  EXPECT_EQ(0, c_writer(pipe.writeEnd(), words.data(), static_cast<int>(4 * wordCount)));
  pipe.closeWrite();
  receiver.join();
  EXPECT_EQ(caughtBefore + 2, InterruptingSignal::caught.load());
  const Bytes want = countingWords(wordCount);
  EXPECT_TRUE(want == received) << firstDifference(want, received);
}

// A pipe that will not wait takes what fits and then refuses the rest: the
// writer reports how much went.
TEST(CioPipeTest, WriterGivesTheCountWhenOnlyPartWasTaken) {
  const std::size_t wordCount = 262144;
  Pipe pipe;
  ASSERT_EQ(0, ::fcntl(pipe.writeEnd(), F_SETFL, O_NONBLOCK));
  std::vector<std::int32_t> words(wordCount);
  for (std::size_t i = 0; i < wordCount; ++i) words[i] = static_cast<std::int32_t>(i);
  const int result = c_writer(pipe.writeEnd(), words.data(), static_cast<int>(4 * wordCount));
  EXPECT_GT(result, 0);
  EXPECT_LT(result, static_cast<int>(4 * wordCount));
  pipe.closeWrite();
  const Bytes received = readToEnd(pipe.readEnd());
  EXPECT_EQ(static_cast<std::size_t>(result), received.size());
  Bytes want = countingWords(wordCount);
  want.resize(received.size());
  EXPECT_TRUE(want == received) << firstDifference(want, received);
}

}  // namespace
}  // namespace vesk
