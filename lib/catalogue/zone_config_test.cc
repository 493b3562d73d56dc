/*
 * Checks the configuration and accelerator readers on small files written into scratch
 * directories, and the joining of paths on strings alone. Tables of cases pair a file's text with
 * the status, values and counts it must give, and a row's name goes into the trace so that a
 * failure tells its row. The accelerator tests start from a full 96-line text and cut, patch or
 * lengthen it.
 */
#include "catalogue/zone_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace vesk {
namespace {

using test::ScratchDir;

// An accelerator line as the tools write it.
std::string accLine(int bin, std::int64_t first, std::int64_t count) {
  // The fields take 5 + 12 + 12 = 29 characters; with the line end and the closing null that is 31
  // of the 40. The bin number fills the five columns that the layout (5X,2I12) skips, so it has no
  // effect on what is read.
  char line[40];
  std::snprintf(line, sizeof line, "%5d%12lld%12lld\n", bin, static_cast<long long>(first),
                static_cast<long long>(count));
  return line;
}

// 96 lines whose bin k holds k records.
std::string countingTable() {
  std::string text;
  std::int64_t next = 1;
  for (int k = 1; k <= binCount; ++k) {
    text += accLine(k, next, k);
    // A bin's first record follows the last of the bin before, so bin 96 starts at 1 + (1 + 2 +
    // ... + 95) = 4561, which the test of a whole table expects.
    next += k;
  }
  return text;
}

// prefix is compared for failed reads too: it must be empty there, except for a path that is too
// long, which is still given.
struct DirectoryCase {
  const char* what;
  std::string content;
  DirectoryStatus want;
  std::string prefix;
};

TEST(ReadCatalogueDirectory, TellsWhatTheFirstValueIs) {
  // The limit is met from both sides: 68 letters and a slash make 69 characters and are refused,
  // 67 and a slash make 68 and pass. Without quotes a slash ends the value, so d:/cat/ gives only
  // d: here.
  const DirectoryCase cases[] = {
      {"quoted", "'zones/'\n0 zone0000.acc\n", DirectoryStatus::ok, "zones/"},
      {"quoted with blanks and a backslash", "'E:\\ZONES\\ '\n", DirectoryStatus::ok,
       "E:\\ZONES\\"},
      {"unquoted, cut at the slash", "d:/cat/\n", DirectoryStatus::ok, "d:"},
      {"all blanks: the working directory", "'   '\n", DirectoryStatus::ok, ""},
      {"on a later line", "\n\n  'zones/'\n", DirectoryStatus::ok, "zones/"},
      {"a line that begins with a slash", "/zones/\n", DirectoryStatus::nullValue, ""},
      {"a lone comma", ",\n", DirectoryStatus::nullValue, ""},
      {"empty", "", DirectoryStatus::noValue, ""},
      {"blank lines", "\n\n", DirectoryStatus::noValue, ""},
      {"more text without a line end", "'zones/' x", DirectoryStatus::unended, ""},
      {"69 characters", "'" + std::string(68, 'p') + "/'\n", DirectoryStatus::tooLong,
       std::string(68, 'p') + "/"},
      {"68 characters", "'" + std::string(67, 'p') + "/'\n", DirectoryStatus::ok,
       std::string(67, 'p') + "/"},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("vesk.cfg", c.content);
    InStream config = openConfiguration(dir.file("vesk.cfg"));
    // A fatal check, as nothing below has a meaning on a stream that did not open; it ends the
    // whole test, later rows included.
    ASSERT_TRUE(config.isOpen());
    const CatalogueDirectory directory = readCatalogueDirectory(config);
    EXPECT_EQ(c.want, directory.status);
    EXPECT_EQ(c.prefix, directory.prefix);
  }
}

TEST(ReadCatalogueDirectory, AnEmptyFileFailsWhereTheDiagnosticSaysItDoes) {
  ScratchDir dir;
  dir.write("vesk.cfg", "");
  InStream config = openConfiguration(dir.file("vesk.cfg"));
  const CatalogueDirectory directory = readCatalogueDirectory(config);
  // The context is what makes this noValue: the same readEnd with an empty context would be
  // unended.
  EXPECT_EQ(readEnd, directory.readStatus);
  EXPECT_EQ("list in", directory.failure.context);
  EXPECT_EQ("end of file", directory.failure.what);
  EXPECT_EQ("list io", directory.failure.lastFormat);
  EXPECT_EQ(configurationUnit, config.unit());
}

struct EntryCase {
  const char* what;
  std::string entries;
  EntryStatus want;
  std::int32_t diskNumber;
  int entriesBefore;
};

TEST(FindZoneEntry, ReadsEntriesUntilOneNamesTheZone) {
  // Two entries for one zone show that the search stops at the first. A name that differs only in
  // case or by ./ is counted as read and passed over, so these rows expect one entry before the
  // end.
  const EntryCase cases[] = {
      {"the second entry", "0 zone0000.acc\n3 zone0075.acc\n", EntryStatus::ok, 3, 1},
      {"the first of two", "5 zone0075.acc\n7 zone0075.acc\n", EntryStatus::ok, 5, 0},
      {"a comma between", "3,zone0075.acc\n", EntryStatus::ok, 3, 0},
      {"blanks and a comma", "3 , zone0075.acc\n", EntryStatus::ok, 3, 0},
      {"over two lines", "3\nzone0075.acc\n", EntryStatus::ok, 3, 0},
      {"a disk number cut to an integer", "2.9 zone0075.acc\n", EntryStatus::ok, 2, 0},
      {"a negative disk number", "-1 zone0075.acc\n", EntryStatus::ok, -1, 0},
      {"a last line without a line end", "0 zone0000.acc\n4 zone0075.acc", EntryStatus::ok, 4, 1},
      {"case matters", "3 ZONE0075.ACC\n", EntryStatus::noEntry, 0, 1},
      {"no path part is removed", "3 ./zone0075.acc\n", EntryStatus::noEntry, 0, 1},
      {"no entries", "", EntryStatus::noEntry, 0, 0},
      {"a disk number that is not a number", "0 zone0000.acc\nx zone0075.acc\n",
       EntryStatus::unreadable, 0, 1},
      {"text after the last entry, no line end", "3 zone0075.acc extra", EntryStatus::unreadable, 3,
       0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // The directory line must be read before the search, or its text would be taken as the first
    // disk number.
    dir.write("vesk.cfg", "'cat/'\n" + c.entries);
    InStream config = openConfiguration(dir.file("vesk.cfg"));
    ASSERT_EQ(DirectoryStatus::ok, readCatalogueDirectory(config).status);
    const ZoneEntry entry = findZoneEntry(config, 75);
    EXPECT_EQ(c.want, entry.status);
    EXPECT_EQ(c.diskNumber, entry.diskNumber);
    EXPECT_EQ(c.entriesBefore, entry.entriesBefore);
  }
}

TEST(FindZoneEntry, SaysHowAnEntryFailed) {
  ScratchDir dir;
  // One line for each of the three calls below, which share the stream: each must go on where the
  // last one stopped, even after the failed x. Reordering the lines or the calls changes what each
  // one meets.
  dir.write("vesk.cfg", "'cat/'\nx zone0075.acc\n, zone0075.acc\n3 zone0075.acc extra");
  InStream config = openConfiguration(dir.file("vesk.cfg"));
  (void)readCatalogueDirectory(config);
  const ZoneEntry bad = findZoneEntry(config, 75);
  EXPECT_EQ(readInvalidNumber, bad.readStatus);
  EXPECT_EQ("list in", bad.failure.context);
  // A null disk number: the entry names the zone without one.
  const ZoneEntry null = findZoneEntry(config, 75);
  EXPECT_EQ(EntryStatus::ok, null.status);
  EXPECT_FALSE(null.diskStored);
  // Both values read, then the end of the file: no tested point was met.
  const ZoneEntry unended = findZoneEntry(config, 75);
  EXPECT_EQ(EntryStatus::unreadable, unended.status);
  EXPECT_EQ(readEnd, unended.readStatus);
  EXPECT_EQ("", unended.failure.context);
  EXPECT_TRUE(unended.named);
  EXPECT_TRUE(unended.diskStored);
}

TEST(AcceleratorPath, PutsNothingBetweenThePrefixAndTheName) {
  EXPECT_EQ("E:\\ZONESzone0075.acc", acceleratorPath("E:\\ZONES", 75));
  EXPECT_EQ("zone1725.acc", acceleratorPath("", 1725));
  // Paths for other programs are not cut at 80 characters.
  const std::string longPrefix(100, 'd');
  EXPECT_EQ(longPrefix + "zone0000.acc", acceleratorPath(longPrefix, 0));
  EXPECT_EQ(longPrefix + "zone0000.cat", starPathOf(acceleratorPath(longPrefix, 0)));
}

TEST(LoadZoneTable, ReadsTheNinetySixLines) {
  ScratchDir dir;
  // The 97th line must be left unread: lines stays 96 and the table's last bin keeps its own
  // values.
  dir.write("zone0075.acc", countingTable() + "   97    9999    9999\n");
  AcceleratorTable table;
  const TableLoad load = loadZoneTable(dir.file("zone0075.acc"), table);
  EXPECT_EQ(TableStatus::ok, load.status);
  EXPECT_EQ(96, load.lines);
  EXPECT_EQ(1, table.accFirst[0]);
  EXPECT_EQ(1, table.accCount[0]);
  EXPECT_EQ(4561, table.accFirst[95]);
  EXPECT_EQ(96, table.accCount[95]);
}

struct TableCase {
  const char* what;
  std::string text;
  TableStatus want;
  int line;
  int lines;
  std::vector<int> badLines;
};

TEST(LoadZoneTable, TellsTheFirstFailureThatVeskMeets) {
  const std::string table = countingTable();
  // The cuts below fall on line boundaries only while this equals the length that accLine gives.
  const std::size_t lineBytes = acceleratorLineBytes;
  const std::string first95 = table.substr(0, 95 * lineBytes);
  const TableCase cases[] = {
      {"the last line without a line end",
       table.substr(0, table.size() - 1),
       TableStatus::ok,
       0,
       96,
       {}},
      {"the last line ended by commas", first95 + "   96     6,0,", TableStatus::ok, 0, 96, {}},
      {"a short line reads as zeros", first95 + "    1      1\n", TableStatus::ok, 0, 96, {}},
      {"95 lines", first95, TableStatus::shortFile, 96, 95, {}},
      {"no lines", "", TableStatus::shortFile, 1, 0, {}},
      {"the last line cut in a field",
       first95 + "   96     6,0",
       TableStatus::shortFile,
       96,
       96,
       {}},
      {"a letter on lines 3 and 5",
       table.substr(0, 2 * lineBytes) + "    3           x           3\n" +
           table.substr(3 * lineBytes, lineBytes) + "    5    1x\n" + table.substr(5 * lineBytes),
       TableStatus::badCharacter,
       3,
       96,
       {3, 5}},
      {"a letter, then the file ends",
       table.substr(0, 2 * lineBytes) + "    3    x\n",
       TableStatus::badCharacter,
       3,
       3,
       {3}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("zone0075.acc", c.text);
    AcceleratorTable loaded;
    const TableLoad load = loadZoneTable(dir.file("zone0075.acc"), loaded);
    EXPECT_EQ(c.want, load.status);
    EXPECT_EQ(c.line, load.line);
    EXPECT_EQ(c.lines, load.lines);
    EXPECT_EQ(c.badLines, load.badLines);
  }
}

TEST(LoadZoneTable, SaysWhereTheFileEnded) {
  ScratchDir dir;
  dir.write("zone0075.acc", countingTable().substr(0, 10 * acceleratorLineBytes + 3));
  AcceleratorTable table;
  const TableLoad load = loadZoneTable(dir.file("zone0075.acc"), table);
  EXPECT_EQ(TableStatus::shortFile, load.status);
  EXPECT_EQ(11, load.line);
  EXPECT_EQ(11, load.shortLine);
  EXPECT_EQ("fmt", load.failure.context);
  EXPECT_EQ("end of file", load.failure.what);
  EXPECT_EQ("(5X,2I12)", load.failure.lastFormat);
  EXPECT_EQ(TableStatus::cannotOpen, loadZoneTable(dir.file("zone0150.acc"), table).status);
}

}  // namespace
}  // namespace vesk
