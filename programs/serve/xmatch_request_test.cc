/*
 * Checks how the parameters of a cross-match turn into a request, and the exact words that come
 * back when one of them is wrong. The first test reads good parameters and looks at the fields and
 * at the columns derived from them. The second runs a table of bad ones and compares the problem's
 * words. Both call the reader directly, under the same limits.
 */
#include "serve/xmatch_request.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The 10 is the largest radius in degrees: the case with 11d below is refused with that number in
// its words, so the two change together.
const ConeLimits limits{1000, 10};

TEST(XmatchRequest, TheParameters) {
  RequestProblem problem;
  // The parameter names mix cases, the content type carries a charset that must not hide the tsv
  // type in front of it, and NEAREST=yes has to give the match mode with no MATCH present.
  const XmatchRequest request =
      readXmatchRequest({{"radius", "5s"},
                         {"RA_COLUMN", "RAdeg"},
                         {"dec_column", "DEdeg"},
                         {"NAME_COLUMN", "id"},
                         {"NEAREST", "yes"},
                         {"UNMATCHED", "no"},
                         {"VERB", "1"},
                         {"RESPONSEFORMAT", "csv"},
                         {"MAG_LIMIT", "12"},
                         {"BAND", "blue"}},
                        limits, "text/tab-separated-values; charset=utf-8", problem);
  EXPECT_EQ("", problem.words);
  // 5s is five seconds of arc, 5 / 3600 or about 0.00139 degrees. The comparison is exact, so the
  // reader must round as this division does.
  EXPECT_EQ(5.0 / 3600, request.source.radiusDeg);
  EXPECT_EQ("RAdeg", request.source.raColumn);
  EXPECT_EQ("DEdeg", request.source.decColumn);
  EXPECT_EQ("id", request.source.nameColumn);
  EXPECT_EQ(TableKind::tsv, request.source.format);
  EXPECT_EQ(MatchMode::nearest, request.match);
  EXPECT_FALSE(request.unmatched);
  EXPECT_EQ(TableFormat::csv, request.format.table);
  EXPECT_EQ(12, request.magLimit);
  EXPECT_EQ(MagnitudeBand::blue, request.band);
  // The target's columns come first, its name among them since the request names a column for it.
  // VERB=1 then adds just the star's id and position.
  EXPECT_EQ((std::vector<Column>{Column::target, Column::targetName, Column::targetRa,
                                 Column::targetDec, Column::id, Column::ra, Column::dec}),
            xmatchColumns(request));
  const XmatchRequest plain = readXmatchRequest({{"RADIUS", "0.001"}}, limits, "", problem);
  EXPECT_EQ(0.001, plain.source.radiusDeg);
  EXPECT_EQ(MatchMode::all, plain.match);
  // The pair type written out in the first element is what lets the braced elements after it
  // compile.
  for (const auto& [word, mode] : {std::pair<const char*, MatchMode>{"all", MatchMode::all},
                                   {"Nearest", MatchMode::nearest},
                                   {"SYMMETRIC", MatchMode::symmetric}}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(mode,
              readXmatchRequest({{"RADIUS", "1"}, {"match", word}}, limits, "", problem).match);
    EXPECT_EQ("", problem.words);
  }
  // Both ways of asking for the nearest star agree here, so together they are no problem.
  EXPECT_EQ(MatchMode::nearest,
            readXmatchRequest({{"RADIUS", "1"}, {"MATCH", "nearest"}, {"NEAREST", "yes"}}, limits,
                              "", problem)
                .match);
  EXPECT_EQ("", problem.words);
  // No type: the reader finds the format from the list's content.
  EXPECT_EQ(std::nullopt, plain.source.format);
  EXPECT_EQ(TableKind::votable,
            readXmatchRequest({{"RADIUS", "1"}}, limits, "application/x-votable+xml", problem)
                .source.format);
  // The answer's format has a default of its own, unlike the list's format, which stays unset in
  // the same request.
  EXPECT_EQ(TableFormat::votable, plain.format.table);
  // TARGETS_FORMAT wins over the content type: a list sent as text/csv is still taken as FITS.
  EXPECT_EQ(TableKind::fits, readXmatchRequest({{"RADIUS", "1"}, {"TARGETS_FORMAT", "FITS"}},
                                               limits, "text/csv", problem)
                                 .source.format);
}

TEST(XmatchRequest, Problems) {
  const struct {
    // Keeps a name that is given twice, which the case with two RADIUS values needs.
    RequestParameters parameters;
    const char* contentType;
    const char* want;
  } cases[] = {
      {{}, "", "RADIUS is missing (every target's radius: 0.001 in degrees, or 5s, 30m, 0.5d)"},
      {{{"RADIUS", "0"}}, "", "RADIUS: '0' is not an angle above 0 (write 0.001, 5s, 30m or 0.5d)"},
      {{{"RADIUS", "11d"}}, "", "RADIUS: '11d' is more than this service's 10 degrees"},
      {{{"RADIUS", "1"}, {"RADIUS", "2"}}, "", "RADIUS is given more than once"},
      {{{"RADIUS", "1"}, {"TARGETS_FORMAT", "xls"}},
       "",
       "TARGETS_FORMAT: 'xls' is not a target list format (choose csv, tsv, fits, votable or "
       "ecsv)"},
      {{{"RADIUS", "1"}, {"NEAREST", "maybe"}}, "", "NEAREST: 'maybe' is not yes or no"},
      {{{"RADIUS", "1"}, {"MATCH", "best"}},
       "",
       "MATCH: 'best' is not a match mode (choose all, nearest or symmetric)"},
      {{{"RADIUS", "1"}, {"NEAREST", "yes"}, {"MATCH", "symmetric"}},
       "",
       "NEAREST=yes and MATCH=symmetric cannot be used together"},
      {{{"RADIUS", "1"}, {"VERB", "0"}}, "", "VERB: '0' is not 1, 2 or 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    RequestProblem problem;
    readXmatchRequest(c.parameters, limits, c.contentType, problem);
    EXPECT_EQ(c.want, problem.words);
  }
}

}  // namespace
}  // namespace vesk
