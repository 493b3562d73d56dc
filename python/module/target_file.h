#pragma once

#include <pybind11/pybind11.h>

#include <string>

// A target list read from its file by vesk's own readers of tables, for the
// Python module's cross-match.

namespace vesk {

// Reads the target list at path with the columns that spec names
// (ra_column, dec_column: None to find them by UCD or usual name;
// name_column, radius_column: None for none; radius_deg: every target's
// radius, or that of an empty radius cell; None for none) on up to threads
// threads. Gives a dict: ra_deg, dec_deg, radius_deg (float64 arrays), rows
// (int64: each target's data row), names (a str array, or None), ra_column
// and dec_column (the columns read), notes (lines for the reader: columns
// found on their own, what was passed over), and columns: the list's own
// columns in order, each a dict of name, values (an int64, float64, bool or
// str array; a text column whose every value is a whole number or a number
// as int64 or float64), mask (where a value is missing, or None), unit,
// ucd and description. A list that cannot be read raises OSError (a file
// that cannot be opened or read) or ValueError, in the words "PATH: line 7,
// column dec: ...".
pybind11::dict readTargetFile(const std::string& path, const pybind11::dict& spec, int threads);

}  // namespace vesk
