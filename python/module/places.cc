/*
 * Numbers the cells of the sky by zone, then bin, then slice, and offers Python two functions that
 * share this order. placeCells finds the cell of each position, and cellStars shares out each
 * bin's star count among its slices, so a cell from the one is an index into the other's array
 * when both are given the same slices.
 */
#include "python/module/places.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "catalogue/catalogue_format.h"
#include "catalogue/manifest.h"
#include "search/catalogue.h"

namespace py = pybind11;

namespace vesk {

namespace {

using Degrees = py::array_t<double, py::array::c_style | py::array::forcecast>;

int checkedSlices(int slices) {
  if (slices < 1 || slices > 1024) throw py::value_error("slices: give 1 to 1024");
  return slices;
}

[[noreturn]] void raiseCatalogueError(const SearchStatus& status) {
  const py::object error =
      py::module_::import("vesk._errors")
          .attr("CatalogueError")(
              status.words, status.file.empty() ? py::object(py::none()) : py::str(status.file));
  // The exception is made Python's pending error first, because error_already_set takes up what is
  // pending when it is built.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

py::array_t<std::int32_t> placeCells(const Degrees& raDeg, const Degrees& decDeg, int slices) {
  checkedSlices(slices);
  if (raDeg.size() != decDeg.size()) throw py::value_error("ra_deg and dec_deg differ in length");
  const auto count = static_cast<std::size_t>(raDeg.size());
  py::array_t<std::int32_t> cells(static_cast<py::ssize_t>(count));
  // The pointers are taken while the GIL is held, as the loop runs without it and may not call
  // Python.
  const double* ra = raDeg.data();
  const double* dec = decDeg.data();
  std::int32_t* cell = cells.mutable_data();
  const std::int32_t rowCells = binCount * slices;
  const double sliceDeg = binWidthDeg / slices;
  {
    const py::gil_scoped_release released;
    for (std::size_t i = 0; i < count; ++i) {
      // Only a grouping: a position out of range (or NaN) goes to an edge.
      const double spdUnits =
          std::clamp((dec[i] + 90.0) * unitsPerDegree, 0.0, static_cast<double>(northPole));
      const int zone = zoneIndexOfSpd(static_cast<std::int32_t>(spdUnits));
      // With bins of 3.75 degrees and 4 slices, a slice is 0.9375 degrees wide, so RA 10 gives
      // floor(10.67) = 10. RA is not wrapped: 360 goes to the last slice and a negative one to
      // slice 0.
      const double slice =
          std::clamp(std::floor(ra[i] / sliceDeg), 0.0, static_cast<double>(rowCells - 1));
      // A NaN right ascension comes through floor and clamp as NaN, so it is caught before the
      // cast.
      cell[i] = zone * rowCells + (std::isnan(slice) ? 0 : static_cast<std::int32_t>(slice));
    }
  }
  return cells;
}

py::array_t<std::int64_t> cellStars(const std::string& directory, int slices) {
  checkedSlices(slices);
  Catalogue catalogue;
  const SearchStatus opened = catalogue.open(directory);
  if (!opened.ok()) raiseCatalogueError(opened);
  py::array_t<std::int64_t> stars(static_cast<py::ssize_t>(zoneCount * binCount * slices));
  std::int64_t* star = stars.mutable_data();
  for (int zone = 0; zone < zoneCount; ++zone) {
    AcceleratorTable table;
    const SearchStatus loaded = catalogue.loadTable(zoneNumberOf(zone), table);
    if (!loaded.ok()) raiseCatalogueError(loaded);
    for (int bin = 0; bin < binCount; ++bin) {
      const std::int64_t count = std::max(table.accCount[static_cast<std::size_t>(bin)], 0);
      // The first count % slices slices take one star more: 10 stars in 4 slices give 3, 3, 2, 2,
      // which add up to the bin's count again.
      for (int s = 0; s < slices; ++s) {
        *star++ = count / slices + (s < count % slices ? 1 : 0);
      }
    }
  }
  return stars;
}

}  // namespace

void definePlaces(py::module_& module) {
  module.attr("zone_count") = zoneCount;
  module.attr("bin_count") = binCount;
  module.attr("manifest_file_name") = std::string(manifestFileName);
  module.def("place_cells", &placeCells, py::arg("ra_deg"), py::arg("dec_deg"), py::arg("slices"));
  module.def("cell_stars", &cellStars, py::arg("directory"), py::arg("slices"));
}

}  // namespace vesk
