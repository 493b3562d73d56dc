#pragma once

#include <pybind11/pybind11.h>

// The places of the sky that a cross-match on many machines groups its
// targets by: the catalogue's zones, each cut into cells of right ascension
// (its bins, each cut into slices), for the package's vesk.dask.

namespace vesk {

// Adds to module: zone_count, bin_count and manifest_file_name (the
// catalogue format's), and
//   place_cells(ra_deg, dec_deg, slices): for each position (float64 arrays
//     in degrees) its cell, an int32 array: zone index (0 at the south pole)
//     times binCount * slices, plus the slice of right ascension (0 at RA 0,
//     each 3.75 / slices degrees wide) within the zone;
//   cell_stars(directory, slices): the stars of each such cell (an int64
//     array of zone_count * bin_count * slices), from the accelerator tables
//     of the catalogue whose vesk.cfg is in directory, a bin's stars shared
//     evenly among its slices. Raises vesk.CatalogueError naming the file
//     when a table cannot be read.
void definePlaces(pybind11::module_& module);

}  // namespace vesk
