// The built vesk-find's ECSV, VOTable and FITS tables, plain, compressed and
// in BINARY2: read back by astropy and STILTS (find/read_back.py) against
// the CSV of the same query, and the output's rules (a FITS table needs a
// regular file, appears only when complete; a .gz name compressed).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

const std::string python = "/usr/bin/python3";
const std::string tryHelp = "Try 'vesk-find --help'.\n";

// Stars around 18:36:20 -0:30 with every kind of missing magnitude: the
// digit groups 000 and 990-999 are missing, so a red or a blue magnitude
// alone, none, a negative colour, a negative magnitude word and two stars
// at the same place.
std::vector<StarRecord> starsWithGaps() {
  return {
      {100467846, 32000000, 131123},   // 279.07735, -1.1111: red 12.3, blue 13.1
      {100470000, 32300000, 123000},   // 279.08333, -0.2778: blue 12.3 alone
      {100500000, 32500000, 0},        // 279.16667, +0.2778: no magnitude
      {100476000, 32280000, 995140},   // 279.1, -0.3333: red 14.0, blue 995
      {100480000, 32290000, 150998},   // 279.11111, -0.3056: red 998, blue 15.0
      {100440000, 32250000, 95101},    // 279.0, -0.4167: red 10.1, blue 9.5
      {100800000, 31900000, -120110},  // 280.0, -1.3889: red 11.0, blue 12.0
      {100470000, 32300000, 123000},   // the second star again
      {101000000, 32400000, 100100},   // 280.55556, 0: red and blue 10.0
  };
}

bool astropyAvailable() {
  if (::access(python.c_str(), X_OK) != 0) return false;
  Launch launch;
  launch.program = python;
  launch.arguments = {"-c", "import astropy.io.votable, astropy.io.fits, astropy.table"};
  return runProgram(launch).status == 0;
}

TEST(FormatsE2e, AstropyReadsEveryFormatAsTheCsv) {
  if (!astropyAvailable()) GTEST_SKIP() << python << " cannot import astropy";
  TempDir dir;
  writeCatalogue(dir.file("cat"), starsWithGaps());
  std::filesystem::create_directories(dir.file("out"));
  Launch launch;
  launch.program = python;
  launch.arguments = {VESK_READ_BACK_SCRIPT, VESK_FIND_BINARY, dir.file("cat"), VESK_SAMPLE_DIR,
                      dir.file("out")};
  const ProgramRun run = runProgram(launch);
  if (run.status == 77) GTEST_SKIP() << run.output;
  EXPECT_EQ(0, run.status) << run.output << run.errors;
  EXPECT_EQ("", run.errors);
}

// A file's bytes as gzip -dc gives them back, with its status.
std::pair<int, std::string> gunzipped(const std::string& path) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", "exec gzip -dc < \"$0\"", path};
  const ProgramRun run = runProgram(launch);
  return {run.status, run.output};
}

// A name ending in .gz: the table of the format its extension says (or
// --format), gzip-compressed, the same bytes as without (FITS too, which
// goes whole through a temporary file first).
TEST(FormatsE2e, GzipAfterAnyFormatsExtension) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), starsWithGaps());
  const std::vector<std::string> query = {"--catalogue", dir.file("cat"), "--radius",
                                          "2d",          "18:36:20",      "-0:30"};
  const auto with = [&](const std::vector<std::string>& more) {
    std::vector<std::string> arguments = query;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  for (const char* name : {"t.csv", "t.tsv", "t.txt", "t.ecsv", "t.vot", "t.fits", "t.FIT"}) {
    SCOPED_TRACE(name);
    const std::string plain = dir.file(name);
    const std::string packed = plain + ".gz";
    ASSERT_EQ(0, runFind(with({"--output", plain})).status);
    const ProgramRun run = runFind(with({"--output", packed}));
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("", run.errors);
    EXPECT_EQ("\x1f\x8b", readFile(packed).substr(0, 2));
    const auto [status, bytes] = gunzipped(packed);
    EXPECT_EQ(0, status);
    EXPECT_EQ(readFile(plain), bytes);
  }
  // The format from --format, the name's own extension being .gz alone.
  ASSERT_EQ(0, runFind(with({"--output", dir.file("f.gz"), "--format", "fits"})).status);
  EXPECT_EQ(readFile(dir.file("t.fits")), gunzipped(dir.file("f.gz")).second);
  ASSERT_EQ(0, runFind(with({"--output", dir.file("x.gz")})).status);
  EXPECT_EQ(readFile(dir.file("t.txt")), gunzipped(dir.file("x.gz")).second);
  // The temporary file of a FITS table leaves nothing behind in TMPDIR.
  std::filesystem::create_directories(dir.file("tmp"));
  Launch launch;
  launch.arguments = with({"--output", dir.file("tmp.fits.gz")});
  launch.environment = {{"TMPDIR", dir.file("tmp")}};
  EXPECT_EQ(0, runProgram(launch).status);
  EXPECT_EQ(readFile(dir.file("t.fits")), gunzipped(dir.file("tmp.fits.gz")).second);
  EXPECT_TRUE(namesIn(dir.file("tmp")).empty());

  // A temporary file that cannot be made: nothing is written.
  const std::vector<std::string> names = namesIn(dir.path());
  launch.arguments = with({"--output", dir.file("none.fits.gz")});
  launch.environment = {{"TMPDIR", dir.file("no/such")}};
  const ProgramRun noTemporary = runProgram(launch);
  EXPECT_EQ(1, noTemporary.status);
  EXPECT_EQ("vesk-find: " + dir.file("none.fits.gz") + ": cannot make a temporary file in " +
                dir.file("no/such") + " (No such file or directory)\n",
            noTemporary.errors);
  EXPECT_EQ(names, namesIn(dir.path()));
}

TEST(FormatsE2e, FitsNeedsARegularFile) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), starsWithGaps());
  const std::vector<std::string> query = {"--catalogue", dir.file("cat"), "--radius",
                                          "2d",          "18:36:20",      "-0:30"};
  const auto with = [&](const std::vector<std::string>& more) {
    std::vector<std::string> arguments = query;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const ProgramRun toStandardOutput = runFind(with({"--format", "fits"}));
  EXPECT_EQ(2, toStandardOutput.status);
  EXPECT_EQ("vesk-find: --format: fits needs a file (give --output NAME.fits)\n" + tryHelp,
            toStandardOutput.errors);
  EXPECT_EQ("", toStandardOutput.output);
  // A FIFO is never opened, so the run does not wait for a reader.
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo.fits").c_str(), 0600));
  const ProgramRun toFifo = runFind(with({"--output", dir.file("fifo.fits")}));
  EXPECT_EQ(2, toFifo.status);
  EXPECT_EQ("vesk-find: --output: '" + dir.file("fifo.fits") +
                "' is not a regular file (fits needs one)\n" + tryHelp,
            toFifo.errors);
  const ProgramRun toDevice = runFind(with({"--format", "fits", "--output", "/dev/null"}));
  EXPECT_EQ(2, toDevice.status);
  EXPECT_EQ("vesk-find: --output: '/dev/null' is not a regular file (fits needs one)\n" + tryHelp,
            toDevice.errors);
  // The other formats go anywhere.
  for (const char* format : {"ecsv", "votable"}) {
    const ProgramRun run = runFind(with({"--format", format}));
    EXPECT_EQ(0, run.status) << format;
    EXPECT_NE("", run.output) << format;
  }
}

// A FITS table is written beside its final name and renamed into place only
// when complete: a catalogue that cannot be read, a write that fails, or a
// usage error leave the old file as it was and nothing beside it.
TEST(FormatsE2e, AFitsFileAppearsOnlyWhenComplete) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), starsWithGaps());
  writeFile(dir.file("out/table.fits"), "old\n");
  const std::string table = dir.file("out/table.fits");
  const std::vector<std::string> query = {"--catalogue", dir.file("cat"), "--radius", "2d",
                                          "--output",    table,           "18:36:20", "-0:30"};

  std::vector<std::string> badRadius = query;
  badRadius[3] = "2x";
  const ProgramRun usage = runFind(badRadius);
  EXPECT_EQ(2, usage.status);
  EXPECT_EQ("vesk-find: --radius: '2x' is not an angle (write 30m, 0.5d or 45s)\n" + tryHelp,
            usage.errors);

  // A file size limit of 4 KiB: the FITS file needs 8640 bytes. Without the
  // limit's signal the write fails with EFBIG.
  Launch limited;
  limited.program = "/bin/bash";
  limited.arguments = {"-c", "ulimit -f 4; trap '' XFSZ; exec \"$0\" \"$@\"", VESK_FIND_BINARY};
  limited.arguments.insert(limited.arguments.end(), query.begin(), query.end());
  const ProgramRun tooLarge = runProgram(limited);
  EXPECT_EQ(1, tooLarge.status);
  EXPECT_EQ("vesk-find: " + table + ": cannot be written (File too large)\n", tooLarge.errors);

  std::filesystem::remove(dir.file("cat/zones/zone0825.cat"));
  const ProgramRun damaged = runFind(query);
  EXPECT_EQ(1, damaged.status);
  EXPECT_EQ("vesk-find: " + dir.file("cat/zones/zone0825.cat") +
                ": cannot be opened (No such file or directory)\n",
            damaged.errors);

  EXPECT_EQ(std::vector<std::string>{"table.fits"}, namesIn(dir.file("out")));
  EXPECT_EQ("old\n", readFile(table));

  writeCatalogue(dir.file("cat"), starsWithGaps());
  ASSERT_EQ(0, ::chmod(table.c_str(), 0640));
  const ProgramRun written = runFind(query);
  EXPECT_EQ(0, written.status) << written.errors;
  EXPECT_EQ("", written.output);
  EXPECT_EQ(std::vector<std::string>{"table.fits"}, namesIn(dir.file("out")));
  const std::string bytes = readFile(table);
  EXPECT_EQ(0u, bytes.size() % 2880);
  EXPECT_EQ("SIMPLE  =                    T", bytes.substr(0, 30));
  struct stat info {};
  ASSERT_EQ(0, ::stat(table.c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777u);
}

}  // namespace
}  // namespace vesk::findtest
