#pragma once

#include "cli/choices.h"
#include "search/cross_match_request.h"
#include "search/star_order.h"

// The words that name a search's bands and orders and a cross-match's
// modes, as every front end takes them (vesk-find's --band, --sort and
// --match, the Python module's band, sort and match).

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

// A cross-match's modes by their words.
inline constexpr Choice<MatchMode> matchWords[] = {
    {"all", MatchMode::all}, {"nearest", MatchMode::nearest}, {"symmetric", MatchMode::symmetric}};

}  // namespace vesk
