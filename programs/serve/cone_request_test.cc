/*
 * Checks how readConeRequest reads good and bad parameters, and which columns verbColumns gives.
 * The tests of requests go through the helper read, which applies one set of small limits and
 * either expects no problem or hands its words back. Accepted values are compared field by field,
 * and refusals by their whole text, so a change of wording in the reader shows up here.
 */
#include "serve/cone_request.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Small enough for the cases to pass both: 5000 rows against 1000, and 10.5 degrees against 10.
const ConeLimits limits{1000, 10};

// Without problemWords a problem fails the test, with its words in the message; with it, the words
// are handed over and nothing is expected here, which the cases of refusal need.
ConeRequest read(const RequestParameters& parameters, std::string* problemWords = nullptr) {
  RequestProblem problem;
  ConeRequest request = readConeRequest(parameters, limits, problem);
  if (problemWords != nullptr) {
    *problemWords = problem.words;
  } else {
    EXPECT_TRUE(problem.none()) << problem.words;
  }
  return request;
}

TEST(ConeRequest, TheThreeNumbersAndTheDefaults) {
  // Mixes the case of the names, a plus sign and an exponent, and adds an unknown name that must
  // cause no problem.
  const ConeRequest request = read({{"ra", "+10.5"}, {"Dec", "-1e-1"}, {"SR", "0.25"}, {"x", "?"}});
  EXPECT_EQ(10.5, request.raDeg);
  // Exact equality holds because "-1e-1" and the literal -0.1 both round to the same nearest
  // double.
  EXPECT_EQ(-0.1, request.decDeg);
  EXPECT_EQ(0.25, request.srDeg);
  EXPECT_EQ(2, request.verb);
  // The row limit passed in, not the 100000 that ConeLimits has by default.
  EXPECT_EQ(1000, request.maxRec);
  EXPECT_EQ(TableFormat::votable, request.format.table);
  EXPECT_FALSE(request.format.binary2);
  EXPECT_EQ(std::nullopt, request.magLimit);
  EXPECT_EQ(SortKey::catalogue, request.sort);
  EXPECT_FALSE(request.metadataOnly());
  // The names come back in capitals but the values untouched, plus sign and all, and the unknown x
  // is left out. The extra parentheses keep the commas inside the braces from splitting the
  // macro's arguments.
  EXPECT_EQ((RequestParameters{{"RA", "+10.5"}, {"DEC", "-1e-1"}, {"SR", "0.25"}}), request.echoed);
}

TEST(ConeRequest, TheOtherParameters) {
  // RA, DEC and SR each sit on their upper bound, which must be accepted: 10 is not more than the
  // service's 10 degrees.
  const ConeRequest request = read({{"RA", "360"},
                                    {"DEC", "90"},
                                    {"SR", "10"},
                                    {"VERB", "3"},
                                    {"MAXREC", "7"},
                                    {"RESPONSEFORMAT", "Text/CSV"},
                                    {"mag_limit", "12.5"},
                                    {"BAND", "red"},
                                    {"SORT", "distance"}});
  EXPECT_EQ(0, request.raDeg);  // 360 is 0
  EXPECT_EQ(90, request.decDeg);
  EXPECT_EQ(3, request.verb);
  EXPECT_EQ(7, request.maxRec);
  EXPECT_EQ(TableFormat::csv, request.format.table);
  EXPECT_EQ(12.5, request.magLimit);
  EXPECT_EQ(MagnitudeBand::red, request.band);
  EXPECT_EQ(SortKey::distance, request.sort);
  // MAXREC above the service's most is the most; 0 and SR=0 are the metadata.
  EXPECT_EQ(1000, read({{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"MAXREC", "5000"}}).maxRec);
  // Too large for 64 bits, so it takes the overflow path of the reader, where 5000 is parsed and
  // then found above the limit.
  EXPECT_EQ(
      1000,
      read({{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"MAXREC", "99999999999999999999999"}}).maxRec);
  // MAXREC=0 gives metadata though SR is 1; the next line does the same by SR=0 alone, with MAXREC
  // left at its default.
  EXPECT_TRUE(read({{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"MAXREC", "0"}}).metadataOnly());
  EXPECT_TRUE(read({{"RA", "1"}, {"DEC", "1"}, {"SR", "0"}}).metadataOnly());
  // Short words and media types must lead to the same format; binary2 is set only by the
  // serialization parameter or by the word of its own.
  const struct {
    const char* text;
    TableFormat format;
    bool binary2;
  } formats[] = {{"votable", TableFormat::votable, false},
                 {"application/x-votable+xml", TableFormat::votable, false},
                 {"text/xml", TableFormat::votable, false},
                 {"application/x-votable+xml; serialization=BINARY2", TableFormat::votable, true},
                 {"VOTABLE-BINARY2", TableFormat::votable, true},
                 {"tsv", TableFormat::tsv, false},
                 {"text/tab-separated-values", TableFormat::tsv, false},
                 {"ecsv", TableFormat::ecsv, false},
                 {"application/fits", TableFormat::fits, false}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.text);
    const ConeRequest asked =
        read({{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"RESPONSEFORMAT", f.text}});
    EXPECT_EQ(f.format, asked.format.table);
    EXPECT_EQ(f.binary2, asked.format.binary2);
  }
}

// The cases cover missing, malformed, out of range and repeated parameters. SR has two refusals:
// -1 breaks the fixed 0 to 180, while 10.5 is within it but above the service's limit. In the last
// case all three numbers are bad and SR comes first, yet RA is told; its 50 nines parse as a
// finite number, so the problem is the range.
TEST(ConeRequest, Problems) {
  const struct {
    RequestParameters parameters;
    const char* want;
  } cases[] = {
      {{{"DEC", "1"}, {"SR", "1"}}, "RA is missing"},
      {{{"RA", "1"}, {"SR", "1"}}, "DEC is missing"},
      {{{"RA", "1"}, {"DEC", "1"}}, "SR is missing"},
      {{{"RA", "x"}, {"DEC", "1"}, {"SR", "1"}}, "RA: 'x' is not a number of degrees (write 12.5)"},
      {{{"RA", ""}, {"DEC", "1"}, {"SR", "1"}}, "RA: '' is not a number of degrees (write 12.5)"},
      {{{"RA", "nan"}, {"DEC", "1"}, {"SR", "1"}},
       "RA: 'nan' is not a number of degrees (write 12.5)"},
      {{{"RA", "1 "}, {"DEC", "1"}, {"SR", "1"}},
       "RA: '1 ' is not a number of degrees (write 12.5)"},
      {{{"RA", "++1"}, {"DEC", "1"}, {"SR", "1"}},
       "RA: '++1' is not a number of degrees (write 12.5)"},
      {{{"RA", "-0.5"}, {"DEC", "1"}, {"SR", "1"}},
       "RA: '-0.5' is out of range (0 to 360 degrees)"},
      {{{"RA", "1"}, {"DEC", "91"}, {"SR", "1"}}, "DEC: '91' is out of range (-90 to 90 degrees)"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "-1"}}, "SR: '-1' is out of range (0 to 180 degrees)"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "10.5"}},
       "SR: '10.5' is more than this service's 10 degrees"},
      {{{"RA", "1"}, {"RA", "2"}, {"DEC", "1"}, {"SR", "1"}}, "RA is given more than once"},
      {{{"RA", "1"}, {"ra", "1"}, {"DEC", "1"}, {"SR", "1"}}, "RA is given more than once"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"VERB", "4"}}, "VERB: '4' is not 1, 2 or 3"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"MAXREC", "-1"}},
       "MAXREC: '-1' is not a number of rows (write 0, 1, 2, ...)"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"RESPONSEFORMAT", "votable/td"}},
       "RESPONSEFORMAT: 'votable/td' is not a format (choose votable, votable-binary2, csv, tsv, "
       "ecsv, fits or html)"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"MAG_LIMIT", "bright"}},
       "MAG_LIMIT: 'bright' is not a magnitude (write 12 or 12.5)"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"BAND", "V"}},
       "BAND: 'V' is not a band (choose red, blue, combined or listing)"},
      {{{"RA", "1"}, {"DEC", "1"}, {"SR", "1"}, {"SORT", "id"}},
       "SORT: 'id' is not a sort key (choose distance, ra, dec, red, blue, combined or none)"},
      // The first problem in the order of the parameters' names is told,
      // and a long value is cut short.
      {{{"SR", "x"}, {"DEC", "x"}, {"RA", std::string(50, '9')}},
       "RA: '9999999999999999999999999999999999999999...' is out of range (0 to 360 degrees)"},
  };
  for (const auto& c : cases) {
    // Names the failing case by the words it wanted, as all cases share the same lines.
    SCOPED_TRACE(c.want);
    std::string words;
    // Only the words matter here, so the request returned is dropped.
    read(c.parameters, &words);
    EXPECT_EQ(c.want, words);
  }
}

// Comparing whole vectors checks the order of the columns as well as which they are; for VERB 3
// only their number is checked.
TEST(ConeRequest, VerbColumns) {
  EXPECT_EQ((std::vector<Column>{Column::id, Column::ra, Column::dec}), verbColumns(1));
  EXPECT_EQ((std::vector<Column>{Column::id, Column::ra, Column::dec, Column::magRed,
                                 Column::magBlue, Column::magCombined, Column::dist}),
            verbColumns(2));
  EXPECT_EQ(defaultColumnCount, verbColumns(3).size());
}

}  // namespace
}  // namespace vesk
