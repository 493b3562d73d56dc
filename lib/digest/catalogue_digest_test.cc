/*
 * Checks which of two files a catalogue's digest is made from, and the failure told when none can
 * be made. Each test writes its files into a scratch directory, calls catalogueDigest and compares
 * the digest, its source and the failure.
 */
#include "digest/catalogue_digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/scratch.h"

namespace vesk {
namespace {

// The SHA-256 digests of "abc" and of the empty text, as published with
// the algorithm.
constexpr const char* abcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* emptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(CatalogueDigest, TheManifestsOrElseTheConfigurations) {
  const test::ScratchDir dir;
  dir.write("vesk.cfg", "");
  // The two files differ in content, so the digest itself shows which one was read.
  dir.write("zones/SHA256SUMS", "abc");
  const CatalogueDigest manifest =
      catalogueDigest(dir.file("vesk.cfg"), dir.file("zones/SHA256SUMS"));
  EXPECT_EQ(abcDigest, manifest.sha256);
  EXPECT_EQ(DigestSource::manifest, manifest.source);
  EXPECT_EQ("", manifest.failure);

  const CatalogueDigest configuration =
      catalogueDigest(dir.file("vesk.cfg"), dir.file("zones/none"));
  EXPECT_EQ(emptyDigest, configuration.sha256);
  EXPECT_EQ(DigestSource::configuration, configuration.source);
  EXPECT_EQ("", configuration.failure);
}

TEST(CatalogueDigest, OnlyARegularFileIsRead) {
  const test::ScratchDir dir;
  dir.write("vesk.cfg", "abc");
  // A FIFO without a writer: it is never waited on.
  ASSERT_EQ(0, ::mkfifo(dir.file("SHA256SUMS").c_str(), 0600));
  // A manifest path that exists but is no regular file is a failure: the readable vesk.cfg does
  // not stand in for it.
  const CatalogueDigest fifo = catalogueDigest(dir.file("vesk.cfg"), dir.file("SHA256SUMS"));
  EXPECT_EQ("", fifo.sha256);
  EXPECT_EQ(dir.file("SHA256SUMS") + ": is not a regular file", fifo.failure);

  const CatalogueDigest directory = catalogueDigest(dir.file("vesk.cfg"), dir.path());
  EXPECT_EQ(dir.path() + ": is not a regular file", directory.failure);

  // With neither file there, the failure names the configuration, which is tried last.
  const CatalogueDigest none = catalogueDigest(dir.file("none.cfg"), dir.file("none"));
  EXPECT_EQ("", none.sha256);
  EXPECT_EQ(DigestSource::configuration, none.source);
  EXPECT_EQ(dir.file("none.cfg") + ": cannot be opened (No such file or directory)", none.failure);
}

}  // namespace
}  // namespace vesk
