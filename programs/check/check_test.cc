/*
 * Builds small star catalogues in temporary directories, damages them in known ways and compares
 * the lines that checkCatalogue emits, word for word, with those expected. The fixture writes an
 * undamaged catalogue with a matching manifest before each of its tests; a test then replaces
 * files, runs check() and reads the counts of that run from result. Expected numbers follow from
 * seven known stars, five of them in zone 900, so changing a star or the layout of a line shifts
 * offsets and messages in many cases. One test damages copies of the sample catalogue instead, and
 * the last two cover the command line.
 */
#include "check/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "catalogue/manifest.h"
#include "digest/sha256.h"
#include "tests/support/test_catalogue.h"
#include "tests/tools/tools_test_support.h"

namespace vesk {
namespace {

using tooltest::readFile;
using tooltest::recordBytes;
using tooltest::runEndOf;
using tooltest::TempDir;
using tooltest::writeFile;

// Zone 900 gets five stars: bin 1 one, bin 2 one, bin 3 three (records 3
// to 5); zone 825 one in bin 96; zone 1725 one at the north pole.
const std::vector<StarRecord> catalogueStars = {
    {3600000, 32760000, 55050}, {1350000, 33120000, 60},    {3600000, 33480000, 73070},
    {0, 32400000, 80080},       {3960000, 32940000, 60060}, {129596400, 32040000, 90090},
    {36000000, 64800000, 50050}};

// The zone 900 records in file order, and its accelerator lines 1 to 4.
const std::vector<StarRecord> zone900 = {{0, 32400000, 80080},
                                         {1350000, 33120000, 60},
                                         {3600000, 32760000, 55050},
                                         {3600000, 33480000, 73070},
                                         {3960000, 32940000, 60060}};

std::string accLine(int bin, int first, int count) {
  char line[40];
  std::snprintf(line, sizeof line, "%5d%12d%12d\n", bin, first, count);
  return line;
}

// Bins are 1350000 wide in right ascension, so the five stars fall into bins 1 to 3. Each bin
// begins where the one before ends: bin 3 begins at 3 and counts 3, so the empty bins 4 to 96 all
// begin at 6, one past the last record.
std::string zone900Accelerator() {
  std::string text = accLine(1, 1, 1) + accLine(2, 2, 1) + accLine(3, 3, 3);
  for (int k = 4; k <= 96; ++k) text += accLine(k, 6, 0);
  return text;
}

// googletest makes a new fixture object for each test, so a test may leave its catalogue damaged.
// Cases inside one test share the files and must restore or overwrite what they change.
class CheckTest : public testing::Test {
 protected:
  // Runs before each test body. The star files must be written before the manifest, since the
  // digests are taken from the bytes on disk.
  void SetUp() override {
    // As the tools write it: every zone, and the manifest of its files.
    const std::string zones = test::writeCatalogue(catalogue(), catalogueStars);
    std::vector<ManifestEntry> manifest;
    for (int k = 0; k < zoneCount; ++k) {
      for (const std::string& name :
           {acceleratorFileName(zoneNumberOf(k)), starFileName(zoneNumberOf(k))}) {
        manifest.push_back({sha256Hex(readFile(zones + name)), name});
      }
    }
    writeFile(zones + std::string(manifestFileName), manifestText(manifest));
  }

  std::string catalogue() const { return dir.file("cat"); }
  // The name is relative to the catalogue, such as "zones/zone0900.acc". Emitted messages use the
  // same form because vesk.cfg names the directory as 'zones/'.
  std::string file(const std::string& name) const { return catalogue() + "/" + name; }

  // Runs the check on the catalogue; the lines it emitted.
  std::vector<std::string> check(CheckOptions options = {}) {
    // Overwrites whatever directory the caller set, so callers fill in only the other options.
    options.directory = catalogue();
    std::vector<std::string> lines;
    // The lambda holds a reference to the local lines, which is enough because the lines are
    // emitted before checkCatalogue returns. The whole result is replaced, so assertions on it
    // must follow the check() call they belong to.
    result = checkCatalogue(options, [&lines](const std::string& line) { lines.push_back(line); });
    return lines;
  }

  TempDir dir;
  // The counts of the latest check() call; all zero and false until the first one.
  CheckResult result;
};

TEST_F(CheckTest, ABuiltCatalogueHasNoProblems) {
  // These two assertions tie the hand-made text and records to what writeCatalogue wrote. Later
  // tests cut and patch the hand-made versions, and their offsets mean nothing if the two differ,
  // so the test stops here on a mismatch.
  ASSERT_EQ(zone900Accelerator(), readFile(file("zones/zone0900.acc")));
  ASSERT_EQ(recordBytes(zone900), readFile(file("zones/zone0900.cat")));
  EXPECT_EQ(std::vector<std::string>{}, check());
  EXPECT_EQ(24, result.zones);
  // Five records in zone 900 and one each in zones 825 and 1725; the other 21 zones have empty
  // star files and still count as read.
  EXPECT_EQ(7, result.records);
  EXPECT_EQ(0, result.problems);
  EXPECT_EQ("vesk-check: 24 zones, 7 records: no problems", checkSummary({}, result));
}

TEST_F(CheckTest, ReportsDamagedFilesOneLineEach) {
  const std::string acc = zone900Accelerator();
  const std::string cat = recordBytes(zone900);
  // Records 4 and 5 change places, giving right ascensions 3960000 and then 3600000. Both lie in
  // bin 3, so the order is the only thing wrong.
  std::vector<StarRecord> swapped = zone900;
  std::swap(swapped[3], swapped[4]);
  // Tries both limits: 32399999 is one below the lower one, and 35100000 is the upper one itself,
  // which already belongs to the zone above. Right ascensions stay as they were, so no other check
  // reports anything.
  std::vector<StarRecord> outOfZone = zone900;
  outOfZone[0].spd = 32399999;
  outOfZone[4].spd = 35100000;
  // 2700000 is the upper limit of bin 2 and so the first value of bin 3. It still lies between its
  // neighbours 0 and 3600000, which keeps the file sorted and leaves one problem.
  std::vector<StarRecord> outOfBin = zone900;
  outOfBin[1].ra = 2700000;
  // One replacement of one file, with the complete list of lines it must cause. A follow-on
  // message that is not in want fails the case.
  struct Case {
    const char* what;
    const char* file;
    std::string content;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"unsorted records",
       "zones/zone0900.cat",
       recordBytes(swapped),
       {"zones/zone0900.cat: record 5: ra 3600000 is below the ra of the record before, "
        "3960000: not sorted by right ascension"}},
      {"a record missing",
       "zones/zone0900.cat",
       cat.substr(0, 48),
       {"zones/zone0900.cat: holds 4 records; its accelerator file counts 5"}},
      {"a record cut",
       "zones/zone0900.cat",
       cat.substr(0, 55),
       {"zones/zone0900.cat: is 55 bytes long, not a whole number of 12-byte records",
        "zones/zone0900.cat: holds 4 records; its accelerator file counts 5"}},
      {"records outside the zone",
       "zones/zone0900.cat",
       recordBytes(outOfZone),
       {"zones/zone0900.cat: record 1: spd 32399999 lies outside zone 900 (32400000 to below "
        "35100000)",
        "zones/zone0900.cat: record 5: spd 35100000 lies outside zone 900 (32400000 to below "
        "35100000)"}},
      {"a record outside its bin",
       "zones/zone0900.cat",
       recordBytes(outOfBin),
       {"zones/zone0900.cat: record 2: ra 2700000 lies outside bin 2 (1350000 to below "
        "2700000)"}},
      {"a count too large",
       "zones/zone0900.acc",
       accLine(1, 1, 1) + accLine(2, 2, 2) + acc.substr(60),
       {"zones/zone0900.acc: bin 3 begins at record 3; right after bin 2 it would begin at 4"}},
      {"a count that the star file does not match",
       "zones/zone0900.acc",
       acc.substr(0, 95 * 30) + accLine(96, 6, 1),
       {"zones/zone0900.cat: holds 5 records; its accelerator file counts 6"}},
      {"a negative count",
       "zones/zone0900.acc",
       acc.substr(0, 90) + accLine(4, 6, -1) + acc.substr(120),
       {"zones/zone0900.acc: bin 4 has a negative count, -1"}},
      {"a first bin not at record 1",
       "zones/zone0900.acc",
       accLine(1, 0, 1) + acc.substr(30),
       {"zones/zone0900.acc: bin 1 begins at record 0; the first bin begins at record 1",
        "zones/zone0900.acc: bin 2 begins at record 2; right after bin 1 it would begin at 1"}},
      {"95 lines",
       "zones/zone0900.acc",
       acc.substr(0, 95 * 30),
       {"zones/zone0900.acc: has 95 lines; vesk reads 96"}},
      {"no lines", "zones/zone0900.acc", "", {"zones/zone0900.acc: has 0 lines; vesk reads 96"}},
      {"a last line cut short",
       "zones/zone0900.acc",
       acc.substr(0, 95 * 30 + 17),
       {"zones/zone0900.acc: line 96 is cut short by the end of the file"}},
      {"a letter in a field",
       "zones/zone0900.acc",
       acc.substr(0, 60) + "    3           x           3\n" + acc.substr(90),
       {"zones/zone0900.acc: line 3: a field holds a character other than a digit, a blank or a "
        "sign"}},
      {"no star file", "zones/zone0900.cat", "", {"zones/zone0900.cat: cannot be opened"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = file(c.file);
    const std::string before = readFile(path);
    // Writing the empty content would leave a file of no bytes, which is a different problem from
    // a file that cannot be opened. The conversion to std::string makes this compare text and not
    // pointers.
    if (std::string(c.what) == "no star file") {
      std::filesystem::remove(path);
    } else {
      writeFile(path, c.content);
    }
    EXPECT_EQ(c.want, check());
    // Holds because no case has more than 10 problems in a file; beyond that a closing line would
    // be emitted that is not itself a problem.
    EXPECT_EQ(static_cast<std::int64_t>(c.want.size()), result.problems);
    // Puts the bytes back, also creating the removed file again, so that each case starts from an
    // undamaged catalogue. The check after the loop confirms it.
    writeFile(path, before);
  }
  EXPECT_EQ(std::vector<std::string>{}, check());
}

TEST_F(CheckTest, ALastLineWithoutLineEndIsFineWhenItsFieldsAreWhole) {
  const std::string acc = zone900Accelerator();
  writeFile(file("zones/zone0900.acc"), acc.substr(0, acc.size() - 1));
  EXPECT_EQ(std::vector<std::string>{}, check());
  // A comma ends a field early: the fields are whole before column 29.
  writeFile(file("zones/zone0900.acc"), acc.substr(0, 95 * 30) + "   96     6,0,");
  EXPECT_EQ(std::vector<std::string>{}, check());
  // Without the second comma nothing ends the last field before column 29, so the end of the file
  // cuts it short although a 0 has been read.
  writeFile(file("zones/zone0900.acc"), acc.substr(0, 95 * 30) + "   96     6,0");
  EXPECT_EQ(
      std::vector<std::string>{"zones/zone0900.acc: line 96 is cut short by the end of the file"},
      check());
}

TEST_F(CheckTest, ReportsConfigurationProblems) {
  const std::string config = readFile(file("vesk.cfg"));
  // 69 characters with the slash, one more than the longest directory allowed.
  const std::string longPrefix = std::string(68, 'p') + "/";
  // Here zones is the number of zones whose star files are still read despite the problem.
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> want;
    int zones;
  };
  // An entry such as "0 zone0825.acc" takes 15 characters with its line end, so adding 15 to its
  // position skips the whole entry. The replacement entries below have that length too.
  const std::size_t entry825 = config.find("0 zone0825.acc\n");
  const std::size_t entry450 = config.find("0 zone0450.acc\n");
  // An entry that is missing or lacks its disk number costs only its own zone, leaving 23. One
  // that cannot be read ends the reading: zone 450 is entry 7, since 450 / 75 = 6 entries come
  // before it, so 6 zones are checked and 24 - 7 = 17 more are lost. A fault in the directory
  // value leaves no zone to check. The first line, 'zones/' in quotes, is 9 characters with its
  // line end, so config.substr(9) is the entries alone.
  const Case cases[] = {
      {"no entry",
       config.substr(0, entry825) + config.substr(entry825 + 15),
       {"vesk.cfg: has no entry for zone0825.acc, so vesk ends a query in that zone with an "
        "end-of-file diagnostic"},
       23},
      {"an unreadable entry",
       config.substr(0, entry450) + "x zone0450.acc\n" + config.substr(entry450 + 15),
       {"vesk.cfg: entry 7 cannot be read (invalid number); vesk stops there looking for "
        "zone0450.acc and 17 more zones"},
       6},
      {"the last entry without a line end", config.substr(0, config.size() - 1), {}, 24},
      {"the last entry followed by more without a line end",
       config.substr(0, config.size() - 1) + " extra",
       {"vesk.cfg: the entry for zone1725.acc ends the file without a line end; vesk cannot read "
        "it"},
       23},
      {"an entry without disk number",
       config.substr(0, entry450) + ", zone0450.acc\n" + config.substr(entry450 + 15),
       {"vesk.cfg: the entry for zone0450.acc has no disk number"},
       23},
      {"a prefix too long",
       "'" + longPrefix + "'\n",
       {"vesk.cfg: the catalogue directory has 69 characters; with more than 68 the paths of its "
        "files are cut"},
       0},
      {"no value",
       "\n\n",
       {"vesk.cfg: holds no value; its first line must name the catalogue directory"},
       0},
      {"only the directory",
       "'zones/'",
       {"vesk.cfg: has no entries after the catalogue directory"},
       0},
      {"the directory followed by more without a line end",
       "'zones/' x",
       {"vesk.cfg: ends on the line of the catalogue directory, without a line end"},
       0},
      // Every zone would fail the same way: one line says why.
      {"a directory that does not exist",
       "'elsewhere/'\n" + config.substr(9),
       {"vesk.cfg: the catalogue directory 'elsewhere/' does not exist"},
       0},
  };
  // No restoring is needed between cases, because each one writes the whole of vesk.cfg from the
  // text saved at the start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(file("vesk.cfg"), c.content);
    EXPECT_EQ(c.want, check());
    EXPECT_EQ(c.zones, result.zones);
  }
  std::filesystem::remove(file("vesk.cfg"));
  EXPECT_EQ(std::vector<std::string>{"vesk.cfg: cannot be opened: there is none in " + catalogue()},
            check());
  // A single problem is written in the singular, while zero zones and zero records take the
  // plural.
  EXPECT_EQ("vesk-check: 0 zones, 0 records: 1 problem", checkSummary({}, result));
  EXPECT_TRUE(result.noCatalogue);
}

TEST_F(CheckTest, ACatalogueDirectoryWithSomeOfTheFilesHasEachMissingOneNamed) {
  const std::string config = readFile(file("vesk.cfg"));
  // Points the catalogue at its own top directory, where only the two files of zone 900 are then
  // placed. The directory exists, so each missing file gets its own line: 48 - 2 = 46.
  writeFile(file("vesk.cfg"), "'./'\n" + config.substr(9));
  writeFile(file("zone0900.acc"), readFile(file("zones/zone0900.acc")));
  writeFile(file("zone0900.cat"), readFile(file("zones/zone0900.cat")));
  const std::vector<std::string> lines = check();
  ASSERT_EQ(46u, lines.size());
  EXPECT_EQ("./zone0000.acc: cannot be opened", lines[0]);
  EXPECT_EQ("./zone0000.cat: cannot be opened", lines[1]);
  EXPECT_EQ("./zone1725.cat: cannot be opened", lines[45]);
  EXPECT_EQ(1, result.zones);
  EXPECT_EQ(5, result.records);
}

TEST_F(CheckTest, ShowsTenProblemsOfAFileUnlessAskedForAll) {
  std::vector<StarRecord> stars;
  // Right ascensions 0 to 11 are sorted and all lie in bin 1, and the accelerator file written
  // below counts 12 there. That leaves exactly one problem for each record, its polar distance.
  for (int i = 0; i < 12; ++i) stars.push_back({i, 1, 0});  // zone 0's spd, in zone 900
  writeFile(file("zones/zone0900.cat"), recordBytes(stars));
  std::string acc = accLine(1, 1, 12);
  for (int k = 2; k <= 96; ++k) acc += accLine(k, 13, 0);
  writeFile(file("zones/zone0900.acc"), acc);

  const std::vector<std::string> some = check();
  // Ten problems and the line that counts the other two.
  ASSERT_EQ(11u, some.size());
  EXPECT_EQ(
      "zones/zone0900.cat: record 10: spd 1 lies outside zone 900 (32400000 to below 35100000)",
      some[9]);
  EXPECT_EQ("zones/zone0900.cat: 2 more problems not shown (--all shows them)", some[10]);
  // Problems that were not shown are counted as well, so the count does not depend on showAll.
  EXPECT_EQ(12, result.problems);

  CheckOptions all;
  all.showAll = true;
  // With showAll there is no closing line, so the lines are just the 12 problems.
  EXPECT_EQ(12u, check(all).size());
}

TEST_F(CheckTest, ChecksOnlyTheZonesNamed) {
  // A missing star file is a problem when its zone is checked, so an empty list below shows that
  // zone 0 was left alone.
  std::filesystem::remove(file("zones/zone0000.cat"));
  CheckOptions some;
  some.zones = {900, 1725};
  EXPECT_EQ(std::vector<std::string>{}, check(some));
  EXPECT_EQ(2, result.zones);
  EXPECT_EQ(6, result.records);
}

TEST_F(CheckTest, SumsFindWhatTheManifestDoesNotAgreeWith) {
  CheckOptions sums;
  sums.sums = true;
  EXPECT_EQ(std::vector<std::string>{}, check(sums));
  EXPECT_EQ(48, result.checksums);
  EXPECT_EQ("vesk-check: 24 zones, 7 records, 48 checksums: no problems",
            checkSummary(sums, result));

  const std::string manifest = readFile(file("zones/SHA256SUMS"));
  // A manifest line is 64 hex digits, two spaces and the name. Searching for the name with its two
  // spaces and stepping back 64 gives the start of the digest.
  const std::string digest900 = manifest.substr(manifest.find("  zone0900.cat") - 64, 64);
  std::string upper900 = digest900;
  for (char& c : upper900) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Returns the manifest less the line of one file: 64 digits, 2 spaces, the name and the line
  // end, 79 characters for zone0900.cat. erase returns a reference to the local text, but the
  // lambda's deduced return type is a plain string, so the caller gets a copy.
  const auto without = [&](const std::string& name) {
    std::string text = manifest;
    const std::size_t at = text.find("  " + name + "\n") - 64;
    return text.erase(at, 64 + 2 + name.size() + 1);
  };
  struct Case {
    const char* what;
    std::string manifest;
    std::vector<std::string> want;
  };
  // digest900 serves as a well-formed digest wherever the line must parse. Given to zone0075.acc
  // it is a wrong checksum; given to zone0900.lut it reaches the attempt to read a file that does
  // not exist. Lines are removed before being replaced, so no file is listed twice.
  const Case cases[] = {
      {"a file the manifest does not name",
       without("zone0900.cat"),
       {"zones/SHA256SUMS: has no checksum for zone0900.cat"}},
      {"a line that is not a checksum line",
       manifest + "nonsense\n",
       {"zones/SHA256SUMS: line 49 is not a checksum line ('<64 hex digits>  <file name>')"}},
      {"a name outside the zone directory",
       manifest + digest900 + "  ../vesk.cfg\n",
       {"zones/SHA256SUMS: '../vesk.cfg' is not the name of a file in the zone directory"}},
      {"a file that is not there",
       manifest + digest900 + "  zone0900.lut\n",
       {"zones/zone0900.lut: cannot be read to verify its checksum (No such file or directory)"}},
      {"a wrong checksum",
       without("zone0075.acc") + digest900 + "  zone0075.acc\n",
       {"zones/zone0075.acc: does not match its checksum in zones/SHA256SUMS"}},
      // sha256sum marks binary mode with '*', and takes capital digits.
      {"binary mode and capital digits",
       without("zone0900.cat") + upper900 + " *zone0900.cat\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(file("zones/SHA256SUMS"), c.manifest);
    EXPECT_EQ(c.want, check(sums));
    EXPECT_EQ(static_cast<std::int64_t>(c.want.size()), result.problems);
  }

  // Only the named zones' files are verified, and each must be listed.
  writeFile(file("zones/SHA256SUMS"), without("zone0900.cat"));
  // The manifest now lacks zone0900.cat, which is no problem while zone 900 is not checked. Two
  // zones with two files each make 4 checksums.
  CheckOptions some = sums;
  some.zones = {0, 1725};
  EXPECT_EQ(std::vector<std::string>{}, check(some));
  EXPECT_EQ(4, result.checksums);

  // Without a manifest, the catalogue is checked as without --sums.
  std::filesystem::remove(file("zones/SHA256SUMS"));
  // A missing manifest is not a problem in itself; only noManifest tells the caller, and the
  // summary drops its checksum part although sums is set.
  EXPECT_EQ(std::vector<std::string>{}, check(sums));
  EXPECT_TRUE(result.noManifest);
  EXPECT_EQ("zones/SHA256SUMS", result.manifestPath);
  EXPECT_EQ("vesk-check: 24 zones, 7 records: no problems", checkSummary(sums, result));
}

// Only regular files of the zone directory are read: a FIFO is not waited
// on, a device not read, a link out of the directory not followed; a link
// that stays inside is.
TEST_F(CheckTest, SumsReadOnlyRegularFilesInsideTheZoneDirectory) {
  CheckOptions sums;
  sums.sums = true;
  const std::string manifest = readFile(file("zones/SHA256SUMS"));
  const std::string digest900 = manifest.substr(manifest.find("  zone0900.cat") - 64, 64);
  // The file outside has the very bytes that digest900 belongs to. If a link to it were followed,
  // its checksum would match and no line would appear, so the expected lines prove that it was
  // refused.
  writeFile(file("outside.txt"), readFile(file("zones/zone0900.cat")));
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a check
  // that opened it that way would hang instead of failing.
  ASSERT_EQ(0, ::mkfifo(file("zones/zone0000.lut").c_str(), 0600));
  std::filesystem::create_symlink("/dev/zero", file("zones/zone0075.lut"));
  // A relative link is resolved from the directory that holds it, so this leads to outside.txt
  // beside zones. The next one reaches the same file by its full path.
  std::filesystem::create_symlink("../outside.txt", file("zones/zone0150.lut"));
  std::filesystem::create_symlink(file("outside.txt"), file("zones/zone0225.lut"));
  // Stays inside the directory and leads to the file that digest900 was taken from, so it verifies
  // and has no line among those expected.
  std::filesystem::create_symlink("zone0900.cat", file("zones/zone0300.lut"));
  std::filesystem::create_directory(file("zones/zone0375.lut"));
  std::string listed = manifest;
  for (const char* name : {"zone0000.lut", "zone0075.lut", "zone0150.lut", "zone0225.lut",
                           "zone0300.lut", "zone0375.lut"}) {
    listed += digest900 + "  " + name + "\n";
  }
  writeFile(file("zones/SHA256SUMS"), listed);
  EXPECT_EQ((std::vector<std::string>{
                "zones/zone0000.lut: is not a regular file: not read to verify its checksum",
                "zones/zone0075.lut: is a link that leads out of the zone directory: not read to "
                "verify its checksum",
                "zones/zone0150.lut: is a link that leads out of the zone directory: not read to "
                "verify its checksum",
                "zones/zone0225.lut: is a link that leads out of the zone directory: not read to "
                "verify its checksum",
                "zones/zone0375.lut: is not a regular file: not read to verify its checksum"}),
            check(sums));
  // The 48 files of the catalogue and the 6 added names. The five that were refused are counted
  // too.
  EXPECT_EQ(54, result.checksums);

  // The manifest itself, alike.
  std::filesystem::remove(file("zones/SHA256SUMS"));
  // mkfifo fails when the name is already taken, which is why the manifest is removed first.
  ASSERT_EQ(0, ::mkfifo(file("zones/SHA256SUMS").c_str(), 0600));
  EXPECT_EQ(std::vector<std::string>{"zones/SHA256SUMS: is not a regular file: not read"},
            check(sums));
  std::filesystem::remove(file("zones/SHA256SUMS"));
  std::filesystem::create_symlink("/dev/zero", file("zones/SHA256SUMS"));
  EXPECT_EQ(std::vector<std::string>{"zones/SHA256SUMS: is a link that leads out of the zone "
                                     "directory: not read"},
            check(sums));
}

// Copies of the sample catalogue with one byte changed: at the first and
// the last byte of each zone file and at a few offsets between, drawn from
// a fixed seed. The check with --sums names the file, and no other.
TEST(CheckSums, NameEveryZoneFileOfTheSampleWithAByteChanged) {
  TempDir dir;
  std::filesystem::copy(VESK_SAMPLE_DIR "/vesk.cfg", dir.file("vesk.cfg"));
  std::filesystem::copy(VESK_SAMPLE_DIR "/zones", dir.file("zones"));
  CheckOptions options;
  options.directory = dir.path();
  options.sums = true;
  // The standard fixes the sequence of mt19937 for a given seed, and remainders are used because
  // the standard distributions may give different values in different libraries. Offsets and bits
  // can thus be repeated as long as the names come in the same order.
  std::mt19937 random(20261225);
  int files = 0;
  for (const std::string& name : tooltest::namesIn(dir.file("zones"))) {
    // The manifest has no checksum of its own, and damage to it would give other messages.
    if (name == "SHA256SUMS") continue;
    const std::string path = dir.file("zones/" + name);
    const std::string original = readFile(path);
    // An empty file has no byte to change: size() - 1 would wrap round and the remainder would
    // divide by zero.
    if (original.empty()) continue;
    ++files;
    std::vector<std::size_t> offsets = {0, original.size() - 1};
    for (int i = 0; i < 3; ++i) offsets.push_back(random() % original.size());
    for (const std::size_t offset : offsets) {
      SCOPED_TRACE(name + " at " + std::to_string(offset));
      std::string damaged = original;
      // Flipping one bit always gives a different byte, whereas a random byte could equal the old
      // one. Bit 0 turns '0' into '1', for example.
      damaged[offset] = static_cast<char>(damaged[offset] ^ (1 << (random() % 8)));
      writeFile(path, damaged);
      std::vector<std::string> sumLines;
      checkCatalogue(options, [&](const std::string& line) {
        // A changed byte may also break the sorting, a bin or a field, and those lines vary with
        // the offset. Only lines about checksums are kept, whatever file they name, so a second
        // file named by mistake would show.
        if (line.find("checksum") != std::string::npos) sumLines.push_back(line);
      });
      EXPECT_EQ(std::vector<std::string>{"zones/" + name +
                                         ": does not match its checksum in zones/SHA256SUMS"},
                sumLines);
    }
    // Restored before the next file is damaged, so that one file at a time is wrong.
    writeFile(path, original);
  }
  // Shows that both files of all 24 zones were present and not empty, so the loop skipped none of
  // them.
  EXPECT_EQ(48, files);
}

TEST(CheckArguments, TakesZonesAndOptions) {
  // Options and zone numbers may be mixed, and -C takes the argument after it. The zones keep the
  // order given, 900 before 0, since they are checked in that order.
  const CheckOptions options = parseCheckArguments({"-a", "900", "-C", "sample", "0", "--sums"});
  EXPECT_TRUE(options.sums);
  EXPECT_FALSE(parseCheckArguments({}).sums);
  EXPECT_TRUE(options.showAll);
  EXPECT_EQ("sample", options.directory);
  EXPECT_EQ((std::vector<std::int32_t>{900, 0}), options.zones);

  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  // 80 is in range but no multiple of 75, and 1800 is a multiple but past the last zone. A file
  // name is not accepted for its number, and an option that takes a value may not come last.
  const Case cases[] = {
      {{"80"}, "'80' is not a zone number (0, 75, ..., 1725)"},
      {{"1800"}, "'1800' is not a zone number (0, 75, ..., 1725)"},
      {{"zone0075"}, "'zone0075' is not a zone number (0, 75, ..., 1725)"},
      {{"-x"}, "unknown option '-x'"},
      {{"-C"}, "-C needs a value"},
      {{"--catalogue"}, "--catalogue needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // runEndOf gives a value only if the call ended the run, so the assertion after it must come
    // before end is dereferenced.
    const std::optional<RunEnd> end = runEndOf([&] { parseCheckArguments(c.arguments); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(2, end->status);
    EXPECT_EQ("vesk-check: " + c.problem + "\nTry 'vesk-check --help'.\n", end->text);
  }
}

TEST(CheckArguments, HelpAndVersionEndTheRunWithStatus0) {
  // A zone number before --help does not stop the help from being shown.
  const std::optional<RunEnd> help = runEndOf([] { parseCheckArguments({"900", "--help"}); });
  ASSERT_TRUE(help.has_value());
  EXPECT_EQ(0, help->status);
  EXPECT_EQ(EndChannel::standardOutput, help->channel);
  EXPECT_EQ(checkHelp, help->text);
  const std::optional<RunEnd> version = runEndOf([] { parseCheckArguments({"--version"}); });
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(0, version->status);
  EXPECT_EQ(EndChannel::standardOutput, version->channel);
  // The version is written out here, so a new version number needs a change to this line as well.
  EXPECT_EQ("vesk-check 1.3\n", version->text);
}

}  // namespace
}  // namespace vesk
