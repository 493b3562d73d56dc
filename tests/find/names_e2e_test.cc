// Target names that hold anything (control characters, line ends, quotes,
// bytes that are not UTF-8, NUL, a name longer than a column) through every
// table format: each row stays one row, and astropy and pandas read each
// name back as it went in, or changed as the README lists
// (find/read_names.py).

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

const std::string python = "/usr/bin/python3";

// A star at ra 10, dec 10, and a target list of the names there.
class Names : public testing::Test {
 protected:
  void SetUp() override { writeCatalogue(dir.file("cat"), {{3600000, 36000000, 131123}}); }

  // The names as a quoted CSV list, a name's quotes doubled.
  void writeTargets(const std::vector<std::string>& names) {
    std::string list = "name,ra,dec\n";
    for (const std::string& name : names) {
      std::string quoted;
      for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
      }
      list += "\"" + quoted + "\",10,10\n";
    }
    writeFile(dir.file("t.csv"), list);
  }

  ProgramRun table(const std::string& format) {
    return runFind({"--catalogue", dir.file("cat"), "--targets", dir.file("t.csv"), "--name-column",
                    "name", "--ra-unit", "deg", "--radius", "1s", "--columns", "target,target_name",
                    "--target-columns", "none", "--format", format});
  }

  TempDir dir;
};

// Worked by hand: each name on its row, in each format's own way.
TEST_F(Names, EachNameStaysOnItsRow) {
  const std::string seventy(70, 'x');
  writeTargets({"tab\there", "line\nend", "ls\xE2\x80\xA8here", "back\\slash", "bad\xFF",
                std::string("nul\0", 4), "say \"hi\"", seventy});
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string note = "vesk-find: " + dir.file("t.csv") +
                           ": 2 names hold bytes that are not UTF-8 or NUL bytes, each written "
                           "as U+FFFD\n";
  const struct {
    const char* format;
    std::string rows;
  } cases[] = {
      {"csv",
       "target,target_name\n"
       "1,\"tab\there\"\n"
       "2,\"line\nend\"\n"
       "3,\"ls\xE2\x80\xA8here\"\n"
       "4,back\\slash\n"
       "5,bad" +
           fffd + "\n6,nul" + fffd +
           "\n"
           "7,\"say \"\"hi\"\"\"\n"
           "8," +
           seventy + "\n"},
      {"tsv",
       "target\ttarget_name\n"
       "1\ttab\\there\n"
       "2\tline\\nend\n"
       "3\tls\\u2028here\n"
       "4\tback\\\\slash\n"
       "5\tbad" +
           fffd + "\n6\tnul" + fffd +
           "\n"
           "7\tsay \"hi\"\n"
           "8\t" +
           seventy + "\n"},
      // The text table's column is 64 characters wide, its name marked: a
      // longer name is cut to 63 and "…".
      {"text", "    target  " + std::string(52, ' ') + "target_name\xE2\x80\xA6\n" +
                   "         1  " + std::string(55, ' ') + "tab\\there\n" + "         2  " +
                   std::string(55, ' ') + "line\\nend\n" + "         3  " + std::string(52, ' ') +
                   "ls\\u2028here\n" + "         4  " + std::string(53, ' ') + "back\\\\slash\n" +
                   "         5  " + std::string(60, ' ') + "bad" + fffd + "\n" + "         6  " +
                   std::string(60, ' ') + "nul" + fffd + "\n" + "         7  " +
                   std::string(56, ' ') + "say \"hi\"\n" + "         8  " + std::string(63, 'x') +
                   "\xE2\x80\xA6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ProgramRun run = table(c.format);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(note, run.errors);
    EXPECT_EQ(c.rows, run.output);
  }
  // ECSV quotes what a reader would take for a line end.
  const ProgramRun ecsv = table("ecsv");
  EXPECT_NE(std::string::npos, ecsv.output.find("\ntarget,target_name\n"
                                                "1,\"tab\there\"\n"
                                                "2,\"line\nend\"\n"
                                                "3,\"ls\xE2\x80\xA8here\"\n"
                                                "4,back\\slash\n"))
      << ecsv.output;
}

// A million-character name makes a text table of one row the width of the
// column, not a megabyte per row.
TEST_F(Names, ALongNameIsCutInTheTextTable) {
  writeTargets({std::string(1000000, 'n'), "short"});
  const ProgramRun run = table("text");
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ(3, std::count(run.output.begin(), run.output.end(), '\n'));
  EXPECT_LT(run.output.size(), 300u);
  // Every format but the text table keeps the name whole.
  EXPECT_GT(table("csv").output.size(), 1000000u);
}

bool astropyAvailable() {
  if (::access(python.c_str(), X_OK) != 0) return false;
  Launch launch;
  launch.program = python;
  launch.arguments = {"-c", "import astropy.table"};
  return runProgram(launch).status == 0;
}

TEST_F(Names, AstropyAndPandasReadEveryNameBack) {
  if (!astropyAvailable()) GTEST_SKIP() << python << " cannot import astropy";
  Launch launch;
  launch.program = python;
  launch.arguments = {VESK_READ_NAMES_SCRIPT, VESK_FIND_BINARY, dir.file("cat"), dir.path()};
  const ProgramRun run = runProgram(launch);
  if (run.status == 77) GTEST_SKIP() << run.output;
  EXPECT_EQ(0, run.status) << run.output << run.errors;
  EXPECT_EQ("", run.output);
}

}  // namespace
}  // namespace vesk::findtest
