/*
 * Ends a run by throwing, so locals are destroyed on the way.
 */
#include "text/run_end.h"

#include <utility>

namespace vesk {

void endRun(int status, EndChannel channel, std::string text) {
  throw RunEnd{status, channel, std::move(text)};
}

}  // namespace vesk
