#pragma once

#include <string_view>

namespace vesk {

// Where a read failed, in the words of its unrecoverable diagnostic. A read
// that gives a failure status leaves this on its stream, so that a caller
// with paths can still tell what a caller without them would have met.
struct ReadFailure {
  // "read start", "fmt" or "list in" where a caller without the path would
  // have ended the run; empty where no run ends (the end of the input met
  // while the rest of the last line is skipped, or inside a quoted value).
  std::string_view context;
  std::string_view what;        // "end of file" or the read error's text
  std::string_view lastFormat;  // the layout's text, or "list io"
  int column = 0;               // characters of the line taken before the failure
};

}  // namespace vesk
