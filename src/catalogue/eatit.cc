#include "catalogue/eatit.h"

namespace vesk {

void eatit(RunState&, double, double, std::int32_t, double, double) {}

}  // namespace vesk
