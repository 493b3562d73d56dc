#pragma once

#include "search/star_order.h"  // IWYU pragma: export
#include "table/query_words.h"  // IWYU pragma: export

// The search library's bands and orders and the words of vesk-find's --band
// and --sort for them, under the name the cross-match includes.
