/*
 * Exercises AtomicOutput against real files in scratch directories, from prepare through write to
 * commit or destruction. Most tests check two things afterwards: the content under the final name,
 * and the directory's list of names, which shows whether a temporary file was left behind. Blocks
 * inside a test end an output's life early, so that its destructor has run before the directory is
 * looked at. Other cases cover links, devices, FIFOs, writers that use the file's path, and two
 * outputs committed as one.
 */
#include "find/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/scratch.h"

namespace vesk {
namespace {

using test::ScratchDir;

std::vector<std::string> namesIn(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order. Sorting also puts a temporary file, whose name starts
  // with a dot, ahead of names that start with a letter, which the tests that look at element 0
  // rely on.
  std::sort(names.begin(), names.end());
  return names;
}

// The mask 07777 drops the file type and keeps the permission bits together with setuid, setgid
// and sticky.
unsigned modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(0, ::stat(path.c_str(), &info));
  return static_cast<unsigned>(info.st_mode) & 07777u;
}

TEST(AtomicOutput, NewFileAppearsOnlyWhenComplete) {
  ScratchDir dir;
  const std::string name = dir.file("out.csv");
  {
    AtomicOutput output(name);
    ASSERT_EQ("", output.prepare());
    output.write("a,b\n");
    EXPECT_FALSE(std::filesystem::exists(name));
    ASSERT_EQ(1u, namesIn(dir).size());  // the new file beside it
    EXPECT_EQ('.', namesIn(dir)[0][0]);
    ASSERT_EQ("", output.commit());
  }
  EXPECT_EQ("a,b\n", dir.read("out.csv"));
  EXPECT_EQ(std::vector<std::string>{"out.csv"}, namesIn(dir));
  // umask can only be read by setting it, so the second call puts the old value back. With a mask
  // of 022 the expected mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(0666u & ~static_cast<unsigned>(mask), modeOf(name));
}

TEST(AtomicOutput, AnOldFileStaysUntilTheNewOneIsComplete) {
  ScratchDir dir;
  dir.write("out.txt", "old\n");
  const std::string name = dir.file("out.txt");
  // With a common umask of 022 a new file would get 0644, so finding 0640 after the commit shows
  // that the mode came from the old file.
  ASSERT_EQ(0, ::chmod(name.c_str(), 0640));
  {
    AtomicOutput output(name);
    ASSERT_EQ("", output.prepare());
    // 100000 bytes exceed the 65536 at which write stops buffering, so they reach the temporary
    // file at once, and the old file must still be untouched.
    output.write(std::string(100000, 'x'));  // more than is buffered
    EXPECT_EQ("old\n", dir.read("out.txt"));
    // Never committed: the new file goes, the old one stays.
  }
  EXPECT_EQ("old\n", dir.read("out.txt"));
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, namesIn(dir));
  {
    AtomicOutput output(name);
    ASSERT_EQ("", output.prepare());
    output.write("new\n");
    ASSERT_EQ("", output.commit());
  }
  EXPECT_EQ("new\n", dir.read("out.txt"));
  EXPECT_EQ(0640u, modeOf(name));
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, namesIn(dir));
}

TEST(AtomicOutput, ALinkKeepsPointingAtTheReplacedFile) {
  ScratchDir dir;
  dir.write("target.csv", "old\n");
  std::filesystem::create_symlink(dir.file("target.csv"), dir.file("link.csv"));
  AtomicOutput output(dir.file("link.csv"));
  ASSERT_EQ("", output.prepare());
  output.write("new\n");
  ASSERT_EQ("", output.commit());
  // is_symlink looks at the link itself. It would be false if the rename had landed on the link's
  // own name instead of the resolved target.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.csv")));
  EXPECT_EQ("new\n", dir.read("target.csv"));
}

TEST(AtomicOutput, DevicesAndFifosAreWrittenDirectly) {
  {
    AtomicOutput output("/dev/null");
    ASSERT_EQ("", output.prepare());
    output.write("x\n");
    EXPECT_EQ("", output.commit());
  }
  ScratchDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::string received;
  // Opening a FIFO for writing blocks until a reader has it open, so the reader needs its own
  // thread. The short text is only buffered by write; commit opens the FIFO, writes and closes it,
  // which gives the reader its end of file.
  std::thread reader([&] { received = dir.read("fifo"); });
  {
    AtomicOutput output(fifo);
    ASSERT_EQ("", output.prepare());
    output.write("through the fifo\n");
    EXPECT_EQ("", output.commit());
  }
  // Joined before received is read, because the other thread assigns it.
  reader.join();
  EXPECT_EQ("through the fifo\n", received);
  EXPECT_EQ(std::vector<std::string>{"fifo"}, namesIn(dir));
}

TEST(AtomicOutput, NamesThatCannotBeWritten) {
  ScratchDir dir;
  const struct {
    std::string name;
    std::string want;
  } cases[] = {
      {dir.path(), "is a directory"},
      {dir.file("missing/out.csv"), "cannot be written (No such file or directory)"},
      {dir.file("out/"), "is not a file name"},
      {"", "is not a file name"},
  };
  // The missing directory passes the stat step as a name that does not exist yet, and fails only
  // when the temporary file is created. The trailing slash and the empty name are refused before
  // any system call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AtomicOutput output(c.name);
    EXPECT_EQ(c.want, output.prepare());
  }
  EXPECT_TRUE(namesIn(dir).empty());
}

TEST(AtomicOutput, AFailedWriteLeavesNothing) {
  ScratchDir dir;
  // This device opens normally but fails each write with ENOSPC. The text is buffered first, so
  // the error appears in commit and not in write.
  AtomicOutput output("/dev/full");
  ASSERT_EQ("", output.prepare());
  output.write("x\n");
  EXPECT_EQ("cannot be written (No space left on device)", output.commit());
}

// A writer that writes the file by name (FITS) writes the new file beside
// the final name; its failure comes out of commit and leaves nothing.
TEST(AtomicOutput, AWriterThatWritesTheFileByName) {
  ScratchDir dir;
  dir.write("out.fits", "old\n");
  {
    AtomicOutput output(dir.file("out.fits"));
    ASSERT_EQ("", output.prepare());
    const std::string path = output.filePath();
    ASSERT_EQ(2u, namesIn(dir).size());
    EXPECT_EQ(dir.file(namesIn(dir)[0]), path);
    EXPECT_EQ("", dir.read(namesIn(dir)[0]));
    // The unnamed stream is destroyed at the end of the statement, so its text is flushed and the
    // file closed before commit syncs and renames it.
    std::ofstream(path) << "new\n";
    ASSERT_EQ("", output.commit());
  }
  EXPECT_EQ("new\n", dir.read("out.fits"));
  {
    AtomicOutput output(dir.file("out.fits"));
    ASSERT_EQ("", output.prepare());
    std::ofstream(output.filePath()) << "half";
    output.fail("cannot be written (FITS error 106: error writing to FITS file)");
    // Only the first cause is kept, so this one must not show up in commit's answer.
    output.fail("a later failure");
    EXPECT_EQ("cannot be written (FITS error 106: error writing to FITS file)", output.commit());
  }
  EXPECT_EQ("new\n", dir.read("out.fits"));
  EXPECT_EQ(std::vector<std::string>{"out.fits"}, namesIn(dir));
  // Nothing to write by name on a stream or a device.
  for (const char* name : {"-", "/dev/null"}) {
    AtomicOutput output(name);
    ASSERT_EQ("", output.prepare());
    EXPECT_EQ("", output.filePath()) << name;
  }
}
// A table and its chart: either both replace their files or neither does.
TEST(AtomicOutput, OutputsCommittedTogether) {
  ScratchDir dir;
  dir.write("table.csv", "old table\n");
  dir.write("chart.svg", "old chart\n");
  {
    AtomicOutput chart(dir.file("chart.svg"));
    AtomicOutput table(dir.file("table.csv"));
    AtomicOutput unused("-");  // never prepared: passed over
    ASSERT_EQ("", chart.prepare());
    ASSERT_EQ("", table.prepare());
    chart.write("new chart\n");
    table.write("new table\n");
    table.fail("cannot be written (a writer's failure)");
    // The chart comes first and is already written, synced and closed when the table's failure is
    // found. No rename has happened yet, so both temporary files are simply removed.
    const CommitResult result = commitTogether({&chart, &table, &unused});
    EXPECT_EQ(&table, result.failed);
    EXPECT_EQ("cannot be written (a writer's failure)", result.cause);
  }
  EXPECT_EQ((std::vector<std::string>{"chart.svg", "table.csv"}), namesIn(dir));
  EXPECT_EQ("old table\n", dir.read("table.csv"));
  EXPECT_EQ("old chart\n", dir.read("chart.svg"));
  {
    AtomicOutput chart(dir.file("chart.svg"));
    AtomicOutput table(dir.file("new.csv"));
    ASSERT_EQ("", chart.prepare());
    ASSERT_EQ("", table.prepare());
    chart.write("new chart\n");
    table.write("new table\n");
    const CommitResult result = commitTogether({&chart, &table});
    EXPECT_EQ(nullptr, result.failed) << result.cause;
    EXPECT_EQ("", result.leftBehind);
  }
  // The old chart may have been exchanged to the temporary name during the commit, so this list
  // also shows that it was removed afterwards. table.csv remains from the first block.
  EXPECT_EQ((std::vector<std::string>{"chart.svg", "new.csv", "table.csv"}), namesIn(dir));
  EXPECT_EQ("new table\n", dir.read("new.csv"));
  EXPECT_EQ("new chart\n", dir.read("chart.svg"));
}

}  // namespace
}  // namespace vesk
