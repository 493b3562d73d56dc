#include "listing/saveit.h"

namespace vesk {

void saveit(RunState&, std::int32_t) {}

void closeListing(RunState&) {}

}  // namespace vesk
