#pragma once

#include "cli/choices.h"
#include "search/star_order.h"

// The words that name a search's bands and orders, as every front end takes
// them (vesk-find's --band and --sort, the Python module's band and sort).

namespace vesk {

// The bands by their words.
inline constexpr Choice<MagnitudeBand> bandWords[] = {{"red", MagnitudeBand::red},
                                                      {"blue", MagnitudeBand::blue},
                                                      {"combined", MagnitudeBand::combined},
                                                      {"listing", MagnitudeBand::listing}};

// The sort keys by their words; none is the catalogue's order.
inline constexpr Choice<SortKey> sortWords[] = {
    {"distance", SortKey::distance}, {"ra", SortKey::ra},     {"dec", SortKey::dec},
    {"red", SortKey::red},           {"blue", SortKey::blue}, {"combined", SortKey::combined},
    {"none", SortKey::catalogue}};

}  // namespace vesk
