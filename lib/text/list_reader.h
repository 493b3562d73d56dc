#pragma once

#include <span>

#include "text/read_status.h"

namespace vesk {

// Free-format read: values separated by blanks or commas, from as many lines
// as it takes, into targets in order; null values, "/" and "r*" repeat counts;
// the rest of the last line is skipped. Gives the read status; a failure
// without its path ends the run with the unrecoverable diagnostic (contexts
// "read start" and "list in", last format "list io"). With no targets it
// consumes one line.
ReadStatus readList(InStream& stream, std::span<const ReadTarget> targets, ReadPaths paths);

}  // namespace vesk
