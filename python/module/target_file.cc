/*
 * Turns a target list read from a file into a Python dict, mostly of numpy arrays. readTargetFile
 * copies the options out of spec, reads the table without the GIL, then raises a Python exception
 * or builds the result with the GIL held again. The arrays of targets share one order, so index i
 * means the same target in each. The list's own columns go through columnOf, which picks an array
 * type for each and gives it one entry for each kept row.
 */
#include "python/module/target_file.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/parallel_for.h"
#include "tablein/read_targets.h"

namespace py = pybind11;

namespace vesk {

namespace {

// The key itself must be in spec, as a missing one raises KeyError; None gives an empty string.
std::string optionalText(const py::dict& spec, const char* key) {
  return spec[key].is_none() ? std::string() : spec[key].cast<std::string>();
}

template <typename T>
py::array_t<T> arrayOf(const std::vector<T>& values) {
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// A text's value as a whole number or a number, when it is one.
bool wholeNumber(std::string_view text, std::int64_t& value) {
  // The whole text must be used up: 12 passes, while 12.5, 12 with a space after it, and a number
  // too large for 64 bits do not.
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && read.ec == std::errc() && read.ptr == text.data() + text.size();
}
// from_chars also reads inf and nan, so a text column holding them can still become float64.
bool number(std::string_view text, double& value) {
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && read.ec == std::errc() && read.ptr == text.data() + text.size();
}

// One of the list's own columns as numpy values.
py::dict columnOf(const KeptColumns& kept, std::size_t c) {
  const TableColumn& column = kept.columns()[c];
  const std::size_t rows = kept.rows();
  // A text cell is kept in each form it can be read as, since the column's array type is known
  // only after the last row.
  std::vector<std::string> texts(rows);
  std::vector<std::uint8_t> missing(rows, 0);
  std::vector<std::int64_t> integers(rows, 0);
  std::vector<double> reals(rows, 0.0);
  bool allIntegers = true;
  bool allNumbers = true;
  std::string scratch;
  for (std::size_t r = 0; r < rows; ++r) {
    const TableCell cell = kept.cell(c, r);
    switch (cell.kind) {
      case TableCell::Kind::text:
        texts[r] = std::string(cellText(cell, scratch));
        // One text can decide for a whole text column: 7, 8.5, 9 give float64, and 7, x, 9 give
        // strings.
        if (!wholeNumber(texts[r], integers[r])) allIntegers = false;
        if (number(texts[r], reals[r])) {
          if (allIntegers) reals[r] = static_cast<double>(integers[r]);
        } else {
          allNumbers = false;
        }
        break;
      case TableCell::Kind::integer:
        integers[r] = cell.integer;
        reals[r] = static_cast<double>(cell.integer);
        texts[r] = std::to_string(cell.integer);
        break;
      case TableCell::Kind::real:
        reals[r] = cell.real;
        allIntegers = false;
        break;
      default:
        // A missing cell leaves both flags alone, so the texts 7, missing, 9 still give int64
        // values 7, 0, 9, and only the mask tells that 0 from a real one.
        missing[r] = 1;
        break;
    }
  }
  py::dict entry;
  entry["name"] = column.name;
  entry["unit"] = column.unit;
  entry["ucd"] = column.ucd;
  entry["description"] = column.description;
  bool anyMissing = false;
  for (const std::uint8_t m : missing) anyMissing = anyMissing || m != 0;
  const bool declaredText = column.type == ColumnType::text;
  // Without rows both flags are still true, so the test of rows keeps an empty text column a
  // column of strings.
  if (column.type == ColumnType::integer || column.type == ColumnType::boolean ||
      (declaredText && allIntegers && rows > 0)) {
    if (column.type == ColumnType::boolean) {
      py::array_t<bool> array(static_cast<py::ssize_t>(rows));
      for (std::size_t r = 0; r < rows; ++r) array.mutable_data()[r] = integers[r] != 0;
      entry["values"] = array;
    } else {
      entry["values"] = arrayOf(integers);
    }
  } else if (column.type == ColumnType::real || (declaredText && allNumbers && rows > 0)) {
    for (std::size_t r = 0; r < rows; ++r) {
      if (missing[r] != 0) reals[r] = std::nan("");
    }
    entry["values"] = arrayOf(reals);
  } else {
    py::list values;
    for (const std::string& text : texts) values.append(py::str(text));
    entry["values"] = py::module_::import("numpy").attr("array")(values, "str");
  }
  // The bytes are turned into bools so that numpy gets a bool mask and not an array of uint8.
  entry["mask"] = anyMissing
                      ? py::object(arrayOf(std::vector<bool>(missing.begin(), missing.end())))
                      : py::object(py::none());
  return entry;
}

}  // namespace

py::dict readTargetFile(const std::string& path, const py::dict& spec, int threads) {
  TargetSource source;
  source.path = path;
  source.raColumn = optionalText(spec, "ra_column");
  source.decColumn = optionalText(spec, "dec_column");
  source.nameColumn = optionalText(spec, "name_column");
  source.radiusColumn = optionalText(spec, "radius_column");
  if (!spec["radius_deg"].is_none()) source.radiusDeg = spec["radius_deg"].cast<double>();
  source.keepColumns = true;
  TargetRead read;
  {
    // What is needed from spec has been copied into source by now, so the read touches no Python
    // object.
    const py::gil_scoped_release released;
    const ParallelRun run = [threads](std::size_t count,
                                      const std::function<void(std::size_t, std::size_t)>& work) {
      parallelFor(threads, count, 4096, work);
    };
    read = readTargetTable(source, run);
  }
  if (read.failure) {
    const std::string words = path + ": " + failureText(*read.failure);
    // The exception's type hangs on the failure's words: OSError needs an empty place and a
    // problem that starts with "cannot", so rewording a problem in the reader can change what
    // Python callers catch.
    const bool unreadable =
        read.failure->place.empty() && read.failure->problem.starts_with("cannot");
    const py::object error = unreadable
                                 ? py::reinterpret_borrow<py::object>(PyExc_OSError)(words)
                                 : py::reinterpret_borrow<py::object>(PyExc_ValueError)(words);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
  }
  // Reached only without a failure; table refers to what read holds, so read must outlive the
  // loops below.
  const TargetTable& table = *read.table;
  std::vector<double> ra;
  std::vector<double> dec;
  std::vector<double> radius;
  std::vector<std::int64_t> rows;
  for (const TargetRow& row : table.targets()) {
    ra.push_back(row.raDeg);
    dec.push_back(row.decDeg);
    radius.push_back(row.radiusDeg);
    rows.push_back(row.row);
  }
  py::dict found;
  found["ra_deg"] = arrayOf(ra);
  found["dec_deg"] = arrayOf(dec);
  found["radius_deg"] = arrayOf(radius);
  found["rows"] = arrayOf(rows);
  if (table.named()) {
    py::list names;
    for (std::size_t i = 0; i < table.size(); ++i)
      names.append(py::str(std::string(table.name(i))));
    found["names"] = py::module_::import("numpy").attr("array")(names, "str");
  } else {
    found["names"] = py::none();
  }
  found["ra_column"] = table.raColumn;
  found["dec_column"] = table.decColumn;
  found["notes"] = read.notes;
  py::list columns;
  for (std::size_t c = 0; c < table.columns.columns().size(); ++c) {
    columns.append(columnOf(table.columns, c));
  }
  found["columns"] = columns;
  return found;
}

}  // namespace vesk
