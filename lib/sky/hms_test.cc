#include "sky/hms.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk {
namespace {

struct HmsCase {
  std::string_view text;
  double want;
};

TEST(Hms, ReadsSexagesimalAndDecimalTexts) {
  using namespace std::string_view_literals;
  const HmsCase cases[] = {
      {"12:30:45.25", 12.512569444444445},
      {"12 30 45", 12.5125},
      {"12,30,45", 12.5125},
      {"12:30.5", 12.508333333333333},
      {"12.5", 12.5},
      {"12.5.5", 13.0},  // a second point starts the fraction again
      // Separators move to the next field even with no digit before them.
      {" 12:30", 0.20833333333333334},
      {"12  30", 12.008333333333333},
      {"::3600", 1.0},
      // The sign applies to the whole value, wherever it stands; the last wins.
      {"12:30S", -12.5},
      {"S12:30", -12.5},
      {"-12:30", -12.5},
      {"12:-30", -12.5},
      {"-0:30", -0.5},
      {"-12:30N", 12.5},
      {"N45", 45.0},
      {"E10", -10.0},
      {"W10", 10.0},
      {"+12", 12.0},
      // Signs do not separate digits; other letters, tabs and bytes above 127
      // are passed over.
      {"12-30", -1230.0},
      {"1e5", -15.0},
      {"12h30m", 1230.0},
      {"12\t30", 1230.0},
      {"12\xc3\xa9"
       "30",
       1230.0},
      {"1\0"
       "2"sv,
       12.0},
      // The third separator ends the scan: a fourth field and the trailing
      // blanks of an answer field are never read.
      {"12:30:45:10", 12.5125},
      {"", 0.0},
      {"   ", 0.0},
      {"abc", 0.0},
  };
  for (const HmsCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(c.want, hms(c.text));
  }
}

TEST(Hms, ReadsAFullAnswerFieldWithItsTrailingBlanks) {
  std::string field = "-20:15";
  field.resize(64, ' ');
  EXPECT_EQ(-20.25, hms(field));
}

}  // namespace
}  // namespace vesk
