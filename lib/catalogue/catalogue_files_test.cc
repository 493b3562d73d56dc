/*
 * Checks the catalogue's file list by its size, order and end entries, and the path comparison
 * against real files in a scratch directory. The comparison cases cover both ways to match: by
 * identity for files that exist, and by name and directory for one that does not.
 */
#include "catalogue/catalogue_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace vesk {
namespace {

using test::ScratchDir;

TEST(CatalogueFiles, EveryFileOfAZoneDirectoryAndVeskCfg) {
  const std::vector<std::string> files = catalogueFiles("c/vesk.cfg", "c/zones/");
  ASSERT_EQ(1u + 24 * 3 + 1, files.size());
  EXPECT_EQ("c/vesk.cfg", files.front());
  EXPECT_EQ("c/zones/zone0000.acc", files[1]);
  EXPECT_EQ("c/zones/zone0000.cat", files[2]);
  EXPECT_EQ("c/zones/zone0000.lut", files[3]);
  // The last lookup file: 1 for vesk.cfg, 23 zones of 3 names before it, and 2 more within its own
  // zone give index 72.
  EXPECT_EQ("c/zones/zone1725.lut", files[72]);
  EXPECT_EQ("c/zones/SHA256SUMS", files.back());
}

TEST(IsOneOfFiles, SameFileOrSameNameInTheSameDirectory) {
  ScratchDir dir;
  dir.write("cat/vesk.cfg", "'zones/'\n");
  // Only the star file is written; zone0075.acc stays absent so that its cases reach the
  // comparison by name.
  dir.write("cat/zones/zone0075.cat", "");
  std::filesystem::create_symlink(dir.file("cat/vesk.cfg"), dir.file("link"));
  // A hard link shares the inode, so it must match although its name and directory differ.
  std::filesystem::create_hard_link(dir.file("cat/zones/zone0075.cat"), dir.file("hard"));
  const std::vector<std::string> files{dir.file("cat/vesk.cfg"), dir.file("cat/zones/zone0075.cat"),
                                       dir.file("cat/zones/zone0075.acc")};
  const struct {
    std::string name;
    bool want;
  } cases[] = {
      {dir.file("cat/vesk.cfg"), true},
      {dir.file("cat/../cat/vesk.cfg"), true},
      {dir.file("link"), true},
      {dir.file("hard"), true},
      {dir.file("cat/zones/zone0075.acc"), true},  // missing, but the catalogue's name
      {dir.file("cat/zones/./zone0075.acc"), true},
      {dir.file("cat/zones/zone0150.acc"), false},
      {dir.file("vesk.cfg"), false},
      {dir.file("cat/out.csv"), false},
      {"-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, isOneOfFiles(c.name, files));
  }
}

}  // namespace
}  // namespace vesk
