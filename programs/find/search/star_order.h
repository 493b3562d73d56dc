#pragma once

#include "cli/choices.h"
#include "search/star_order.h"  // IWYU pragma: export

// The words of vesk-find's options for the search library's bands and
// orders (the cross-match includes the library's under this name too).

namespace vesk {

// The bands by their --band words.
inline constexpr Choice<MagnitudeBand> bandWords[] = {{"red", MagnitudeBand::red},
                                                      {"blue", MagnitudeBand::blue},
                                                      {"combined", MagnitudeBand::combined},
                                                      {"listing", MagnitudeBand::listing}};

// The sort keys by their --sort words; none is the catalogue's order.
inline constexpr Choice<SortKey> sortWords[] = {
    {"distance", SortKey::distance}, {"ra", SortKey::ra},     {"dec", SortKey::dec},
    {"red", SortKey::red},           {"blue", SortKey::blue}, {"combined", SortKey::combined},
    {"none", SortKey::catalogue}};

}  // namespace vesk
