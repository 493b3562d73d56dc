/*
 * Checks that writeCompiled gives the same characters as LineWriter, with LineWriter's line as the
 * expected one. Each round draws random values, writes them both ways under two layouts and
 * compares the buffers; the fixed seed makes a failure repeatable.
 */
#include "text/compiled_layout.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout_writer.h"
#include "text/text_test_support.h"

namespace vesk {
namespace {

// Has twelve value items, but the test passes ten, so both writers also have to end a line early,
// before the repeated group at T48.
constexpr Layout compiledListing(
    "(1X,I5.1,2I3.2,F7.3,1X,SP,I3.2,SS,I3.2,2F6.2,T40,A5,T46,A2,T48,2(1X,F5.2))");
constexpr Layout compiledPlain("(I10,2F12.5,5X,2F6.2)");

TEST(CompiledLayout, WritesWhatTheLineWriterWrites) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> seconds(-1.0f, 61.0f);
  std::uniform_int_distribution<std::int32_t> small(-120, 120);
  for (int i = 0; i < 20000; ++i) {
    // Reaches 120000 either way, too wide for I5.1, so numbers that overflow their field are
    // compared as well.
    const std::int32_t n = small(random) * 1000;
    const float s = seconds(random);
    // A double, while s is a float: writeCompiled picks its formatting by the value's type.
    const double ra = static_cast<double>(seconds(random)) * 6.1;
    LineBuffer compiledLine;
    LineBuffer walkedLine;
    const std::int32_t a = small(random);
    const std::int32_t b = small(random);
    writeCompiled<compiledListing>(compiledLine, n, a, b, s, a, b, s, s, std::string_view(" "),
                                   std::string_view("XB"));
    {
      LineWriter w(compiledListing, walkedLine);
      w.put(n), w.put(a), w.put(b), w.put(s), w.put(a), w.put(b), w.put(s), w.put(s);
      w.put(std::string_view(" ")), w.put(std::string_view("XB"));
      w.finish();
    }
    ASSERT_EQ(walkedLine.view(), compiledLine.view());
    compiledLine.clear();
    walkedLine.clear();
    writeCompiled<compiledPlain>(compiledLine, n, ra, -ra, s, s);
    {
      LineWriter w(compiledPlain, walkedLine);
      w.put(n), w.put(ra), w.put(-ra), w.put(s), w.put(s);
      w.finish();
    }
    ASSERT_EQ(walkedLine.view(), compiledLine.view());
  }
}

}  // namespace
}  // namespace vesk
