#pragma once

// parallelFor, from the search library, under the name the cross-match
// includes until it runs on the library's batches.
#include "search/parallel_for.h"  // IWYU pragma: export
