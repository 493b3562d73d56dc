/*
 * Checks the meta entries of vesk-find's tables by flattening them to text and comparing whole
 * blocks, so that order, keyword, kind, unit and UCD are all pinned along with the values. The
 * first tests go from options to entries for a cone, a box and a cross-match. The next edits the
 * facts by hand to reach the entries that options alone cannot give, and the last checks how a
 * real number is spelled.
 */
#include "find/query_meta.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>

#include "tests/support/scratch.h"

namespace vesk {
namespace {

// One line per entry: name, keyword, kind, value, unit in brackets, UCD. The space before the UCD
// is written even when the UCD is empty, which is why most expected lines end in "[] " before the
// line feed.
std::string described(const std::vector<MetaEntry>& meta) {
  std::string text;
  for (const MetaEntry& entry : meta) {
    const char* kind = entry.kind == MetaKind::text   ? "text"
                       : entry.kind == MetaKind::real ? "real"
                                                      : "integer";
    text += entry.name + " " + entry.keyword + " " + kind + " " + entry.value + " [" + entry.unit +
            "] " + entry.ucd + "\n";
  }
  return text;
}

TEST(QueryMeta, ACone) {
  test::ScratchDir dir;
  FindOptions options;
  options.shape = SearchShape::cone;
  options.raDeg = 279.2345833;
  options.decDeg = -0.5;
  options.sizeDeg = 0.5;
  options.magLimit = 12;
  options.band = MagnitudeBand::listing;
  options.sort = SortKey::combined;
  options.maxRows = 10;
  // The needless "/./" shows that the meta gives the resolved directory, not the text of the
  // option.
  options.catalogueDir = dir.path() + "/./";
  char resolved[PATH_MAX];
  // The expected path goes through realpath too, since the scratch directory may itself lie behind
  // a symbolic link.
  ASSERT_NE(nullptr, ::realpath(dir.path().c_str(), resolved));
  EXPECT_EQ(
      "program PROGRAM text vesk-find [] \n"
      "version VERSION text 1.3 [] \n"
      "shape SHAPE text cone [] \n"
      "frame RADESYS text ICRS [] \n"
      "equinox EQUINOX real 2000.0 [yr] \n"
      "centre_ra RA_CENT real 279.2345833 [deg] pos.eq.ra\n"
      "centre_dec DEC_CENT real -0.5 [deg] pos.eq.dec\n"
      "radius RADIUS real 0.5 [deg] \n"
      "mag_limit MAGLIMIT real 12.0 [mag] \n"
      "band BAND text listing [] \n"
      "sort SORT text combined [] \n"
      "max_rows MAXROWS integer 10 [] \n"
      "catalogue CATALOG text " +
          std::string(resolved) + " [] \n",
      described(queryMeta(options)));
}

// With neither a limit nor a maximum set, the mag_limit and max_rows lines must be absent, not
// empty. The size appears as half_size here, where a cone has radius.
TEST(QueryMeta, ABoxWithoutLimitOrMaximum) {
  FindOptions options;
  options.shape = SearchShape::box;
  options.raDeg = 84;
  options.decDeg = 90;
  // One arcsecond, a value with no short decimal form: it must come out in full digits and without
  // an exponent.
  options.sizeDeg = 1.0 / 3600;
  options.sort = SortKey::catalogue;
  // A directory that does not exist cannot be resolved, so it is expected just as given.
  options.catalogueDir = "/no/such/directory";
  EXPECT_EQ(
      "program PROGRAM text vesk-find [] \n"
      "version VERSION text 1.3 [] \n"
      "shape SHAPE text box [] \n"
      "frame RADESYS text ICRS [] \n"
      "equinox EQUINOX real 2000.0 [yr] \n"
      "centre_ra RA_CENT real 84.0 [deg] pos.eq.ra\n"
      "centre_dec DEC_CENT real 90.0 [deg] pos.eq.dec\n"
      "half_size HALFSIZE real 0.0002777777777777778 [deg] \n"
      "band BAND text combined [] \n"
      "sort SORT text catalogue [] \n"
      "catalogue CATALOG text /no/such/directory [] \n",
      described(queryMeta(options)));
}

// A cross-match has no single centre, so the target list and its columns stand where centre_ra and
// centre_dec would. The sort is expected as "target" although the options leave it unset.
TEST(QueryMeta, ACrossMatch) {
  FindOptions options;
  options.shape = SearchShape::crossMatch;
  options.targets = TargetSource{.path = "/no/such/list.csv",
                                 .raColumn = "RAJ2000",
                                 .decColumn = "dec",
                                 .radiusColumn = "r",
                                 .radiusDeg = 0.5};
  options.match = MatchMode::symmetric;
  options.unmatchedOnly = true;
  options.catalogueDir = "/no/such/directory";
  EXPECT_EQ(
      "program PROGRAM text vesk-find [] \n"
      "version VERSION text 1.3 [] \n"
      "shape SHAPE text crossmatch [] \n"
      "frame RADESYS text ICRS [] \n"
      "equinox EQUINOX real 2000.0 [yr] \n"
      "targets TARGETS text /no/such/list.csv [] \n"
      "ra_column RA_COL text RAJ2000 [] \n"
      "dec_column DEC_COL text dec [] \n"
      "radius_column RAD_COL text r [] \n"
      "radius RADIUS real 0.5 [deg] \n"
      "match MATCH text symmetric [] \n"
      "nearest NEAREST text no [] \n"
      "unmatched UNMATCH text only [] \n"
      "band BAND text combined [] \n"
      "sort SORT text target [] \n"
      "catalogue CATALOG text /no/such/directory [] \n",
      described(queryMeta(options)));
  // A fresh TargetSource replaces the old one whole, so the radius column set above is gone and
  // RAD_COL must vanish. The path "-" is spelled out as standard input.
  options.targets = TargetSource{.path = "-", .nameColumn = "name"};
  const std::string text = described(queryMeta(options));
  EXPECT_NE(std::string::npos, text.find("targets TARGETS text standard input [] \n"));
  EXPECT_NE(std::string::npos, text.find("name_column NAME_COL text name [] \n"));
  EXPECT_EQ(std::string::npos, text.find("RAD_COL"));
}

// The rows that --max cut, and the catalogue by its content, when known.
TEST(QueryMeta, RowsFoundAndTheCataloguesDigest) {
  FindOptions options;
  options.shape = SearchShape::cone;
  options.maxRows = 10;
  options.catalogueDir = "/no/such/directory";
  // The digest is set by hand on the facts, so the test needs no catalogue on disk and does not
  // depend on whether the build can compute digests.
  QueryFacts facts = queryFactsOf(options);
  facts.catalogueSha256 = std::string(64, 'a');
  facts.catalogueSha256Of = "SHA256SUMS";
  const std::string tail =
      "catalogue CATALOG text /no/such/directory [] \n"
      "catalogue_sha256 CATSHA text " +
      std::string(64, 'a') +
      " [] \n"
      "catalogue_sha256_of CATSHAOF text SHA256SUMS [] \n";
  // With a maximum of 10: an unknown count adds no entry, 10 found is not a cut because every row
  // fitted, and 11 found is the smallest count that is.
  const struct {
    std::optional<std::int64_t> found;
    const char* want;
  } cases[] = {
      {std::nullopt, "max_rows MAXROWS integer 10 [] \n"},
      {10,
       "max_rows MAXROWS integer 10 [] \nrows_found NFOUND integer 10 [] \n"
       "max_cut MAXCUT text no [] \n"},
      {11,
       "max_rows MAXROWS integer 10 [] \nrows_found NFOUND integer 11 [] \n"
       "max_cut MAXCUT text yes [] \n"},
  };
  for (const auto& c : cases) {
    facts.rowsFound = c.found;
    const std::string text = described(queryMeta(facts));
    // Comparing the end of the text from the sort line on also proves that nothing else slips in
    // between the maximum, the count and the catalogue.
    EXPECT_TRUE(text.ends_with(std::string("sort SORT text distance [] \n") + c.want + tail))
        << text;
  }
}

// A whole number keeps a point and a zero (12 gives "12.0"), so it still reads as a real; negative
// zero keeps its sign; very small and very large values are written out without an exponent.
TEST(QueryMeta, RealsAreFixedWithAPoint) {
  const struct {
    double value;
    const char* want;
  } cases[] = {
      {0.5, "0.5"},
      {12, "12.0"},
      {-0.0, "-0.0"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000.0"},
      {279.2345833333334, "279.2345833333334"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, realEntry("x", "X", c.value, "", "", "").value);
  }
}

}  // namespace
}  // namespace vesk
