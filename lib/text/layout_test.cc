/*
 * Checks that a layout becomes a flat list of items, already at compile time for constant text,
 * and that malformed text throws.
 */
#include "text/layout.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

TEST(Layout, ParsesOnceIntoAFlatList) {
  constexpr Layout layout("(5X,2I12)");
  static_assert(layout.size() == 3);
  static_assert(layout[0].kind == ItemKind::skip && layout[0].width == 5);
  static_assert(layout[2].kind == ItemKind::integer && layout[2].width == 12);
  // The repeated group is unrolled: 1X and F5.2, twice over, make four items.
  static_assert(Layout("(2(1X,F5.2))").size() == 4);
  EXPECT_EQ("(5X,2I12)", layout.source());
}

TEST(Layout, RejectsMalformedLayouts) {
  for (const char* bad :
       {"", "5X", "(5X", "(I)", "(F5)", "('open)", "(Q3)", "(1X,,I2)", "((I2))"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Layout{bad}, std::invalid_argument);
  }
}

}  // namespace
}  // namespace vesk
