/*
 * Checks how target names and file name patterns turn into chart file names, with tables of inputs
 * and expected outputs plus length cases built in code. The tests call the functions directly and
 * touch no files.
 */
#include "chart/chart_files.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ChartFiles, NamesMadeSafe) {
  struct Case {
    const char* name;
    const char* want;
  };
  // Only the first dot of "../etc" changes, and its slash becomes the second underscore. The empty
  // name falls back to row 7, while "/" gives "_" because it is not empty once cleaned.
  const Case cases[] = {
      {"M 31", "M 31"},
      {"NGC 1976/M42", "NGC 1976_M42"},
      {"../etc", "_._etc"},
      {".hidden", "_hidden"},
      {"tab\there", "tab_here"},
      {"bad \xFF byte", "bad _ byte"},
      {"\xCE\xB1 Ori", "\xCE\xB1 Ori"},  // α Ori stays
      {"", "7"},
      {"/", "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, safeNamePart(c.name, 7));
  }
  // At most 200 bytes, never half a character: 150 two-byte letters make
  // 100 of them.
  std::string alphas;
  for (int i = 0; i < 150; ++i) alphas += "\xCE\xB1";
  EXPECT_EQ(alphas.substr(0, 200), safeNamePart(alphas, 1));
  EXPECT_EQ(200u, safeNamePart(std::string(300, 'x'), 1).size());
  const std::string odd = "x" + alphas;  // a letter would straddle byte 200
  // Byte 200 is the second half of a letter, so the cut moves back to 199: the x and 99 letters.
  EXPECT_EQ(199u, safeNamePart(odd, 1).size());
}

TEST(ChartFiles, TargetFileNames) {
  struct Case {
    const char* pattern;
    const char* want;
  };
  const Case cases[] = {
      {"chart-%d.png", "chart-12.png"},     {"%s.svg", "Vega_b.svg"},
      {"%d-%s-%d.pdf", "12-Vega_b-12.pdf"}, {"100%.png", "100%.png"},
      {"a%x%d.png", "a%x12.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.want, targetFileName(c.pattern, 12, "Vega/b"));
  }
  EXPECT_TRUE(namesEachTarget("c%d.png"));
  EXPECT_TRUE(namesEachTarget("dir/%s.svg"));
  EXPECT_FALSE(namesEachTarget("c%x.png"));
  EXPECT_FALSE(namesEachTarget("c.pdf"));
}

}  // namespace
}  // namespace vesk
