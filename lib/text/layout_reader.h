#pragma once

#include <span>

#include "text/layout.h"
#include "text/read_status.h"

namespace vesk {

// Reads one line of stream under a layout ("(A)", "(5X,2I12)"), one value
// item per target, and skips the rest of the line through its line end.
// Gives the read status; a failure without its path ends the run with the
// unrecoverable diagnostic (contexts "read start" and "fmt").
// Each I item reads into an integer target and each A or Aw item into a
// character target; anything else is a caller's mistake, an error
// (readWrongTarget) like a bad character. The walk stops at the first value
// item without a target.
ReadStatus readLayout(InStream& stream, const Layout& layout, std::span<const ReadTarget> targets,
                      ReadPaths paths);

}  // namespace vesk
