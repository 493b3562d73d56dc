// What vesk does when the world around a query changes: a catalogue rebuilt
// while the query waits, a listing file that names a file of the catalogue,
// a file-size limit, memory that runs out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/vesk/e2e_test_support.h"

namespace vesk::e2e {
namespace {

// One star in zone 825 (declination -0.27778) and one in zone 900
// (+0.27778), both at ra 0; the query "0 0 1" takes zone 825 first.
void writeTwoZones(const TempDir& dir, std::int32_t word825, std::int32_t word900,
                   const std::string& entries) {
  Catalogue catalogue(dir);
  catalogue.add(825, {{0, 32300000, word825}});
  catalogue.add(900, {{0, 32500000, word900}});
  catalogue.write(entries);
}

const std::string line825 = "         1      .00000     -.27778      10.00   .00\n";
const std::string line900 = "         2      .00000      .27778      20.00   .00\n";
const std::string changed = " Catalogue changed during the query: vesk.cfg\n";

TEST(Reliability, ACatalogueRebuiltWhileTheQueryWaitsEndsTheRunBeforeItsStars) {
  TempDir dir;
  writeTwoZones(dir, 100, 200, "0 zone0825.acc\n3 zone0900.acc\n");
  Conversation vesk({"0", "0", "1", "-0"}, dir.path());
  // Zone 825 is listed; vesk now waits for disk 3, which holds zone 900.
  ASSERT_EQ(line825, vesk.readUntil(line825));
  // The rebuild: other stars, and a vesk.cfg with other bytes.
  writeTwoZones(dir, 300, 400, "0 zone0825.acc\n4 zone0900.acc\n");
  vesk.send("\n");
  EXPECT_EQ(line825 + changed, vesk.readUntil(changed));
  EXPECT_EQ(1, vesk.wait());
}

TEST(Reliability, AnotherCopyOfTheSameVeskCfgIsTheSameCatalogue) {
  // The working directory may be a removable disk with its own copy.
  TempDir dir;
  writeTwoZones(dir, 100, 200, "0 zone0825.acc\n3 zone0900.acc\n");
  Conversation vesk({"0", "0", "1", "-0"}, dir.path());
  ASSERT_EQ(line825, vesk.readUntil(line825));
  const std::string copy = dir.read("vesk.cfg");
  dir.write("vesk.cfg.new", copy);
  std::filesystem::rename(dir.file("vesk.cfg.new"), dir.file("vesk.cfg"));
  vesk.send("\n");
  vesk.closeInput();
  EXPECT_EQ(line825 + line900, vesk.readUntil(line825 + line900));
  EXPECT_EQ(0, vesk.wait());
}

TEST(Reliability, ListingFileNamesOfTheCatalogueAreAskedForAgain) {
  TempDir dir;
  writeTwoZones(dir, 100, 200, "");
  std::filesystem::create_hard_link(dir.file("cat/zone0900.cat"), dir.file("other-name"));
  const std::vector<std::string> catalogueFiles = {"vesk.cfg", "cat/zone0825.acc",
                                                   "cat/zone0825.cat", "cat/zone0900.cat"};
  std::vector<std::string> before;
  for (const std::string& name : catalogueFiles) before.push_back(dir.read(name));
  const std::string input = "0\n0\n1\n99\nvesk.cfg\ncat/zone0825.cat\n" + dir.file("vesk.cfg") +
                            "\ncat/zone0825.acc\nother-name\nlist.txt\n";
  const Outcome outcome = runVesk({}, input, dir.path());
  std::string questions;
  for (int i = 0; i < 6; ++i) questions += " Enter Output File: \n";
  EXPECT_EQ(
      " Enter Alpha [hh:mm:ss.ss]: \n"
      " Enter Delta [dd:mm:ss.ss]: \n"
      " Enter  Size [d.d]: \n"
      "  Enter Magnitude limit [mag.mag]: \n" +
          questions,
      outcome.output);
  EXPECT_EQ(0, outcome.status);
  EXPECT_EQ(
      "     1 00 00   .000 -00 16 40.00 10.00       XR\n"
      "     2 00 00   .000 +00 16 40.00 20.00       XR\n",
      dir.read("list.txt"));
  for (std::size_t i = 0; i < catalogueFiles.size(); ++i) {
    EXPECT_EQ(before[i], dir.read(catalogueFiles[i])) << catalogueFiles[i];
  }
}

TEST(Reliability, AFileSizeLimitIsAWriteFailure) {
  // Six listing lines of 48 bytes; the limit lets three and a part of the
  // fourth through, and the 136 bytes of the dialogue.
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(825, {});
  catalogue.add(900, std::vector<Star>(6, Star{0, 32500000, 100}));
  catalogue.write();
  Launch launch;
  launch.input = "0\n0\n1\n99\nlist.txt\n";
  launch.directory = dir.path();
  launch.fileSizeLimit = 150;
  const Outcome outcome = runVesk(launch);
  EXPECT_EQ(" Fatal Error Writing list.txt\n", outcome.errors);
  EXPECT_EQ(1, outcome.status);
  std::string want;
  for (const char* number : {"1", "2", "3"}) {
    want += std::string("     ") + number + " 00 00   .000 +00 16 40.00 10.00       XR\n";
  }
  EXPECT_EQ(want, dir.read("list.txt"));
}

TEST(Reliability, NoMemoryForTheRunEndsItWithItsLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  // Enough for the program, not for its star buffer.
  TempDir dir;
  writeTwoZones(dir, 100, 200, "");
  Launch launch;
  launch.arguments = {"0", "0", "1", "-0"};
  launch.directory = dir.path();
  launch.memoryLimit = 10 << 20;
  const Outcome outcome = runVesk(launch);
  EXPECT_EQ("vesk: out of memory\n", outcome.errors);
  EXPECT_EQ("", outcome.output);
  EXPECT_EQ(1, outcome.status);
#endif
}

}  // namespace
}  // namespace vesk::e2e
