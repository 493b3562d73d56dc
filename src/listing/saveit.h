#pragma once

#include <cstdint>

#include "query/run_state.h"

namespace vesk {

// Lists record index (counted from 1) of the star buffer in the run's style.
void saveit(RunState& run, std::int32_t index);

// Closes the listing file when one is open.
void closeListing(RunState& run);

}  // namespace vesk
