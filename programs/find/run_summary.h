#pragma once

#include <cstdint>
#include <string>

#include "find/find_options.h"

// The lines that end vesk-find's error stream when it is a terminal, saying
// what was searched and what came of it. Each ends with a line feed.

namespace vesk {

// Whether the error stream is a terminal, where these lines are written.
bool errorsOnTerminal();

// "vesk-find: a cone of radius 30 arcmin around 05:36:12.800 -01:12:07.00
// (84.0533333 -1.2019444 deg): 12 rows": the shape and its size (degrees
// from 1 degree up, else arcminutes from 1 arcminute up, else arcseconds;
// at most 9 significant digits), the centre as read in hours and degrees
// (rounded to the millisecond of time and the hundredth of an arcsecond,
// and carried) and in degrees with 7 decimals, and the rows written ("1
// row"), or without a table the stars found ("16 stars"). A box is "a box
// of half-size 1.5 deg around ...".
std::string searchedLine(const FindOptions& options, std::int64_t rows);

// "vesk-find: 3 targets read, 2 matched: 5 rows": a cross-match's targets,
// those with a star within their radius, and the rows written.
std::string crossMatchedLine(std::int64_t targets, std::int64_t matched, std::int64_t rows);

// "vesk-find: --max 10 cut the rows: 10 of the 523 found are written".
std::string cutLine(std::int64_t maxRows, std::int64_t found);

}  // namespace vesk
