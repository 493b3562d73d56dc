/*
 * Calls readFormSearch with field lists as a browser would send them and checks the resulting
 * cone, or the exact words of the refusal.
 */
#include "serve/form_page.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(FormPage, TheFieldsBecomeAConeInDegrees) {
  const FormSearch search = readFormSearch({{"ra", "18:36:56.3"},
                                            {"dec", "+38:47:01"},
                                            {"radius", "30"},
                                            {"unit", "arcsec"},
                                            {"format", "csv"}});
  EXPECT_EQ("", search.problem);
  EXPECT_FALSE(search.chart);
  ASSERT_EQ(5u, search.cone.size());
  EXPECT_EQ("RA", search.cone[0].first);
  // 18:36:56.3 is 18.615639 hours, and 15 degrees to the hour make 279.234583.
  EXPECT_DOUBLE_EQ(279.2345833333333, std::stod(search.cone[0].second));
  EXPECT_EQ("DEC", search.cone[1].first);
  // 38 + 47/60 + 1/3600 degrees.
  EXPECT_DOUBLE_EQ(38.78361111111111, std::stod(search.cone[1].second));
  // Compared as text, so this also holds the number to its shortest form: 30 / 3600 with no
  // trailing digits.
  EXPECT_EQ((std::pair<std::string, std::string>{"SR", "0.008333333333333333"}), search.cone[2]);
  EXPECT_EQ((std::pair<std::string, std::string>{"VERB", "3"}), search.cone[3]);
  EXPECT_EQ((std::pair<std::string, std::string>{"RESPONSEFORMAT", "csv"}), search.cone[4]);
  const FormSearch chart = readFormSearch(
      {{"ra", "279.2346d"}, {"dec", "-5"}, {"radius", "1"}, {"unit", "deg"}, {"format", "chart"}});
  // A chart carries no RESPONSEFORMAT, hence four parameters below. The ra needs no ra_unit
  // because its d already says degrees.
  EXPECT_TRUE(chart.chart);
  EXPECT_EQ(4u, chart.cone.size());
  // A plain number as the form says it is.
  for (const auto& [unit, degrees] :
       {std::pair<const char*, const char*>{"hours", "15"}, {"degrees", "1"}}) {
    // One hour is 15 degrees, while one degree stays 1. Neither unit nor format is sent, so the
    // defaults must be accepted too.
    const FormSearch plain =
        readFormSearch({{"ra", "1"}, {"ra_unit", unit}, {"dec", "0"}, {"radius", "1"}});
    EXPECT_EQ("", plain.problem);
    EXPECT_EQ(degrees, plain.cone[0].second);
  }
}

TEST(FormPage, Problems) {
  // Each case stops at a different check or a different wording of it. The first also shows the
  // order: its ra is a plain number without a unit, but the missing radius is reported first. In
  // the case of 12347 no unit is sent, and the message must name the arcmin that was assumed.
  const struct {
    RequestParameters fields;
    const char* want;
  } cases[] = {
      {{{"ra", "1"}, {"dec", "1"}},
       "the right ascension, the declination and the radius are needed"},
      {{{"ra", "18.6"}, {"dec", "1"}, {"radius", "1"}},
       "the right ascension '18.6' is a plain number: say whether it is hours or degrees (or "
       "write 18.6h or 279.2d)"},
      {{{"ra", "25"}, {"ra_unit", "hours"}, {"dec", "1"}, {"radius", "1"}},
       "the right ascension '25' cannot be read (write 18:36:56.3, 18h36m56.3s or 279.2346d; 0h "
       "to 24h)"},
      {{{"ra", "1h"}, {"dec", "x"}, {"radius", "1"}},
       "the declination 'x' cannot be read (write +38:47:01 or 38.7836; -90 to +90)"},
      {{{"ra", "1h"}, {"dec", "1"}, {"radius", "0"}}, "the radius '0' is not a number above 0"},
      {{{"ra", "1h"}, {"dec", "1"}, {"radius", "12347"}},
       "the radius '12347 arcmin' is more than 180 degrees"},
      {{{"ra", "1h"}, {"dec", "1"}, {"radius", "181"}, {"unit", "deg"}},
       "the radius '181 deg' is more than 180 degrees"},
      {{{"ra", "1h"}, {"dec", "1"}, {"radius", "1"}, {"unit", "pc"}},
       "the unit 'pc' is none of arcsec, arcmin and deg"},
      {{{"ra", "1h"}, {"dec", "1"}, {"radius", "1"}, {"format", "pdf"}},
       "the format 'pdf' is not one the service gives"},
  };
  for (const auto& c : cases) {
    // Names the expected words when a case fails, since the loop alone would not show which one it
    // was.
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, readFormSearch(c.fields).problem);
  }
  // Markup in the problem must reach the page as text.
  EXPECT_NE(std::string::npos, formProblemPage("<b>").find("<p id=\"problem\">&lt;b&gt;</p>"));
}

}  // namespace
}  // namespace vesk
