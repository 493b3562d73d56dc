#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The names of a cross-match's chart files, one per target.

namespace vesk {

// Whether a chart file's name asks for a file per target: it holds %d or %s.
bool namesEachTarget(std::string_view pattern);

// A target's name made fit for a part of a file name: each '/', control
// character (below 0x20, and 0x7F) and byte that belongs to no well-formed
// UTF-8 sequence (and U+FFFD itself) as '_', a leading '.' as '_', at most
// 200 bytes (cut between characters); the row (in decimal) when the name is
// empty.
std::string safeNamePart(std::string_view name, std::int64_t row);

// The file name of a target's chart: pattern with each %d replaced by the
// target's row and each %s by safeNamePart(name, row); any other '%' stays.
std::string targetFileName(std::string_view pattern, std::int64_t row, std::string_view name);

}  // namespace vesk
