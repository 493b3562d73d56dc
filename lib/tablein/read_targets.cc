/*
 * Turns an opened table into a list of targets with position, radius, optional names and optional
 * kept columns. TargetReading settles columns and units from the header first, then takes batch
 * after batch until an empty one. Each batch is first tried whole, in parts shared out by run_;
 * only if a row in it is not a target as it stands is the batch worked through again row by row,
 * so that failures and skipped rows come out in the order of the rows. The shared count dataRows_
 * changes only outside the parallel parts. A failure returns no list and no notes.
 */
#include "tablein/read_targets.h"

#include <array>
#include <atomic>
#include <functional>

#include "tablein/column_roles.h"
#include "tablein/open_table.h"

namespace vesk {

namespace {

// The largest size_t, since 0 is a real column's index. After findColumns has succeeded only
// radius_ and name_ can still be without a column.
constexpr std::size_t noColumn = static_cast<std::size_t>(-1);

// What the values of a position's or radius's column are read as.
struct ValueColumn {
  std::size_t index = noColumn;
  std::string name;
  ColumnType type = ColumnType::text;
  RaUnit raUnit = RaUnit::degrees;
  std::optional<RadiusUnit> radiusUnit;
  std::string how;  // how a position's column was found, when not named
};

struct RowValues {
  TargetValue ra;
  TargetValue dec;
  TargetValue radius;
};

// The value of a cell of a position's or radius's column.
enum class Quantity { ra, dec, radius };

// Numbers and texts go to different overloads: a number takes its unit from the column, while a
// radius text may carry its own, such as 30m. An absent cell gives a default TargetValue that does
// not say the cell is missing, so both passes of take look at the cell's kind themselves.
TargetValue valueOf(const TableCell& cell, const ValueColumn& column, Quantity quantity,
                    std::string& scratch) {
  switch (cell.kind) {
    case TableCell::Kind::null:
      return missingValue(cell.text);
    case TableCell::Kind::integer:
    case TableCell::Kind::real: {
      const double number =
          cell.kind == TableCell::Kind::integer ? static_cast<double>(cell.integer) : cell.real;
      switch (quantity) {
        case Quantity::ra:
          return targetRa(number, column.raUnit);
        case Quantity::dec:
          return targetDec(number);
        case Quantity::radius:
          break;
      }
      // A binary table's radius column has its unit, or the run was refused.
      return targetRadius(number, column.radiusUnit.value_or(RadiusUnit::arcsec));
    }
    case TableCell::Kind::text: {
      const std::string_view text = cellText(cell, scratch);
      switch (quantity) {
        case Quantity::ra:
          return targetRa(text, column.raUnit);
        case Quantity::dec:
          return targetDec(text);
        case Quantity::radius:
          break;
      }
      return targetRadius(text, column.radiusUnit);
    }
    case TableCell::Kind::absent:
      break;
  }
  return TargetValue{};
}

// Reads one table once: read() moves notes_ and list_ out at its end, so it is not to be called
// again on the same object. Source, reader and run are held by reference and must outlive it.
class TargetReading {
 public:
  TargetReading(const TargetSource& source, TableReader& reader, const ParallelRun& run)
      : source_(source), reader_(reader), run_(run), list_(!source.nameColumn.empty()) {}

  TargetRead read();

 private:
  std::optional<TableFailure> findColumns();
  std::optional<TableFailure> findPosition(ColumnRole role, const std::string& named,
                                           std::string_view option, ValueColumn& column);
  std::optional<TableFailure> unitsOf(ColumnRole role, ValueColumn& column);
  std::optional<TableFailure> named(const std::string& name, std::string_view option,
                                    std::size_t& index);
  // A bad row: a failure, unless bad rows are passed over.
  std::optional<TableFailure> bad(std::int64_t at, std::string column, std::string problem);
  std::optional<TableFailure> take(const TableBatch& batch);
  // Every row of batch, each a target as it stands and already added to the
  // table: their names and kept cells.
  std::optional<TableFailure> takeAll(const TableBatch& batch, bool plainBelow24);
  // The name of row r, trimmed.
  std::string_view nameOf(const TableBatch& batch, std::size_t r, std::string& scratch) const;

  // Puts the header's line before the problem where the reader has one. Otherwise, as for a FITS
  // table, the message stands without a place.
  TableFailure failure(std::string problem, int status = 1) const {
    if (reader_.headerLine() > 0) {
      return rowFailure("line", reader_.headerLine(), {}, std::move(problem), status);
    }
    return fileFailure(std::move(problem), status);
  }

  const TargetSource& source_;
  TableReader& reader_;
  const ParallelRun& run_;
  TargetTable list_;
  std::vector<std::string> notes_;
  ValueColumn ra_;
  ValueColumn dec_;
  ValueColumn radius_;
  std::size_t name_ = noColumn;
  // Data rows met so far, good and bad; the next row's number is one more.
  std::int64_t dataRows_ = 0;
  // Used only when a batch is taken row by row; a member, so that its room serves the next such
  // batch.
  std::vector<RowValues> values_;
  // Stays true only while no unit settles the matter and each right ascension taken is a plain
  // number below 24; read() then warns that they may be hours.
  bool allPlainBelow24_ = true;
};

std::optional<TableFailure> TargetReading::named(const std::string& name, std::string_view option,
                                                 std::size_t& index) {
  if (const std::optional<std::size_t> found = namedColumn(reader_.columns(), name)) {
    index = *found;
    return std::nullopt;
  }
  const std::vector<std::string> names = reader_.columnNames();
  return failure(
      "no column '" + shownName(name) + "' (" +
      (names.empty() ? std::string("there are none") : "the columns: " + shownNames(names)) +
      "; name another with " + std::string(option) + ")");
}

std::optional<TableFailure> TargetReading::findPosition(ColumnRole role, const std::string& name,
                                                        std::string_view option,
                                                        ValueColumn& column) {
  if (!name.empty()) {
    if (auto problem = named(name, option, column.index)) return problem;
  } else {
    const ColumnFound found = findUsualColumn(reader_.columns(), role);
    if (!found.index) {
      return failure(
          notFoundText(found, reader_.columns(), role, "name it with " + std::string(option)));
    }
    column.index = *found.index;
    column.how = found.how;
  }
  return unitsOf(role, column);
}

// Refuses a column that cannot give one number or text a row, then settles the unit. The column's
// own unit wins over the one in source_, which counts only for a right ascension column that
// states none.
std::optional<TableFailure> TargetReading::unitsOf(ColumnRole role, ValueColumn& column) {
  const TableColumn& info = reader_.columns()[column.index];
  column.name = info.name;
  column.type = info.type;
  if (info.arraySize != 1) {
    return fileFailure("column " + shownName(info.name) +
                       (info.arraySize == 0
                            ? std::string(" holds arrays of varying length")
                            : " holds " + std::to_string(info.arraySize) + " values a row"));
  }
  if (info.type == ColumnType::boolean) {
    return fileFailure("column " + shownName(info.name) + " holds neither numbers nor texts");
  }
  const std::string& unit = info.unit;
  if (unit.empty()) {
    if (role == ColumnRole::ra) column.raUnit = source_.raUnit.value_or(RaUnit::degrees);
    return std::nullopt;
  }
  const bool fits = role == ColumnRole::ra ? raUnitNamed(unit).has_value() : isDegreesUnit(unit);
  if (!fits) {
    return fileFailure("column " + shownName(info.name) + " is in '" + shownName(unit) +
                       "' (a position is read in deg, or h for a right ascension; a radius in "
                       "arcsec, arcmin or deg)");
  }
  if (role == ColumnRole::ra) column.raUnit = *raUnitNamed(unit);
  allPlainBelow24_ = false;  // the file says what its numbers are
  return std::nullopt;
}

std::optional<TableFailure> TargetReading::findColumns() {
  if (auto problem = findPosition(ColumnRole::ra, source_.raColumn, "--ra-column", ra_)) {
    return problem;
  }
  // With the unit given by the source there is no doubt about hours, and so no warning.
  if (source_.raUnit) allPlainBelow24_ = false;
  if (auto problem = findPosition(ColumnRole::dec, source_.decColumn, "--dec-column", dec_)) {
    return problem;
  }
  // Columns named ra and dec need no word: they were always the default.
  const bool usual = ra_.name == "ra" && dec_.name == "dec";
  // A note is due when at least one column was found rather than named, unless the pair is exactly
  // ra and dec; RA and DEC in capitals do get one. If both were found the same way it is told once
  // at the end, else each column has its own in brackets.
  if ((!ra_.how.empty() || !dec_.how.empty()) && !usual) {
    std::string note = "the position from columns " + shownName(ra_.name);
    if (ra_.how != dec_.how) note += " (" + (ra_.how.empty() ? "named" : ra_.how) + ")";
    note += " and " + shownName(dec_.name);
    note += ra_.how != dec_.how
                ? " (" + (dec_.how.empty() ? "named" : dec_.how) + ")"
                : ", " + (ra_.how == "by its name" ? std::string("by their names") : ra_.how);
    notes_.push_back(note);
  }
  if (!source_.nameColumn.empty()) {
    if (auto problem = named(source_.nameColumn, "--name-column", name_)) return problem;
  }
  if (!source_.radiusColumn.empty()) {
    if (auto problem = named(source_.radiusColumn, "--radius-column", radius_.index)) {
      return problem;
    }
    const TableColumn& info = reader_.columns()[radius_.index];
    radius_.name = info.name;
    radius_.type = info.type;
    if (info.arraySize != 1 || info.type == ColumnType::boolean) {
      return fileFailure("column " + shownName(info.name) + " holds no radius a row");
    }
    radius_.radiusUnit = source_.radiusUnit;
    // The column's unit replaces the source's, as for the right ascension; one that names no
    // radius unit is refused, not ignored.
    if (!info.unit.empty()) {
      radius_.radiusUnit = radiusUnitNamed(info.unit);
      if (!radius_.radiusUnit) {
        return fileFailure("column " + shownName(info.name) + " is in '" + shownName(info.unit) +
                           "' (a position is read in deg, or h for a right ascension; a radius "
                           "in arcsec, arcmin or deg)");
      }
    } else if (!radius_.radiusUnit && info.type != ColumnType::text) {
      // Refused before any row is read, since a bare number cannot tell its unit. Text columns
      // pass, as each text may end in its own unit, such as 5s. The status is 2, as for a text
      // without a unit in take.
      return fileFailure("column " + shownName(info.name) +
                             " gives its radii as numbers without a unit (give --radius-unit "
                             "s, m or d)",
                         2);
    }
  }
  return std::nullopt;
}

// Counts the row before anything else, so a row passed over still uses up its number: with 1,2
// then x,2 then 3,4 the targets get rows 1 and 3. Only the first failure's text is kept; later
// ones just add to skippedRows. A nullopt tells the caller to go on to the next row.
std::optional<TableFailure> TargetReading::bad(std::int64_t at, std::string column,
                                               std::string problem) {
  ++dataRows_;
  TableFailure failure = rowFailure(reader_.place(), at, std::move(column), std::move(problem));
  if (!source_.skipBadRows) return failure;
  if (list_.skippedRows++ == 0) list_.firstSkipped = failureText(failure);
  return std::nullopt;
}

std::optional<TableFailure> TargetReading::take(const TableBatch& batch) {
  const std::size_t rows = batch.size();
  const bool radii = radius_.index != noColumn;
  // Without a run_ the calling thread does all rows as one part. A run_ must have finished every
  // part when it returns, because the flags and values_ are read straight after.
  const auto inParts = [&](const std::function<void(std::size_t, std::size_t)>& part) {
    if (run_) {
      run_(rows, part);
    } else {
      part(0, rows);
    }
  };
  // Every row taken for a target as it stands, straight into the table:
  // when each is one, they stay (and the rows' values need no room of their
  // own); else they go again and the rows are taken one by one.
  const std::size_t before = list_.size();
  TargetRow* const added = list_.addRows(rows);
  std::atomic<bool> allGood{true};
  std::atomic<bool> plainBelow24{true};
  inParts([&](std::size_t begin, std::size_t end) {
    std::string scratch;
    bool good = true;
    bool below24 = true;
    RowValues values;
    for (std::size_t r = begin; r < end && good; ++r) {
      values.ra = valueOf(batch.cell(r, ra_.index), ra_, Quantity::ra, scratch);
      values.dec = valueOf(batch.cell(r, dec_.index), dec_, Quantity::dec, scratch);
      if (radii)
        values.radius = valueOf(batch.cell(r, radius_.index), radius_, Quantity::radius, scratch);
      const auto present = [&](std::size_t c) {
        return batch.cell(r, c).kind != TableCell::Kind::absent;
      };
      // The same tests as in the row by row pass, in one expression; the two must agree, or a row
      // would be taken here that is refused there. An empty radius is good only where
      // source_.radiusDeg can stand in for it.
      good = batch.problem(r).empty() && present(ra_.index) && present(dec_.index) &&
             (!radii || present(radius_.index)) && values.ra.problem.empty() &&
             values.dec.problem.empty() &&
             (!radii || (values.radius.empty && source_.radiusDeg) ||
              (!values.radius.needsUnit && values.radius.problem.empty()));
      below24 = below24 && values.ra.plain && values.ra.degrees < 24;
      const double radiusDeg = !radii || (values.radius.empty && source_.radiusDeg)
                                   ? source_.radiusDeg.value_or(0)
                                   : values.radius.degrees;
      // dataRows_ does not move until takeAll, so each part can number its rows alone: with 1000
      // rows before this batch, r = 4 gives 1005.
      added[r] = TargetRow{values.ra.degrees, values.dec.degrees, radiusDeg,
                           dataRows_ + static_cast<std::int64_t>(r) + 1};
    }
    if (!good) allGood.store(false, std::memory_order_relaxed);
    if (!below24) plainBelow24.store(false, std::memory_order_relaxed);
  });
  if (allGood.load()) return takeAll(batch, plainBelow24.load());
  list_.dropRowsFrom(before);
  values_.resize(rows);
  inParts([&](std::size_t begin, std::size_t end) {
    std::string scratch;
    for (std::size_t r = begin; r < end; ++r) {
      RowValues& values = values_[r];
      values.ra = valueOf(batch.cell(r, ra_.index), ra_, Quantity::ra, scratch);
      values.dec = valueOf(batch.cell(r, dec_.index), dec_, Quantity::dec, scratch);
      if (radii)
        values.radius = valueOf(batch.cell(r, radius_.index), radius_, Quantity::radius, scratch);
    }
  });
  std::string scratch;
  // One thread, in row order: the failure returned is then the first in the table, and the
  // counting in dataRows_ needs the rows in turn.
  for (std::size_t r = 0; r < rows; ++r) {
    const std::int64_t at = batch.at(r);
    if (!batch.problem(r).empty()) {
      if (auto failure = bad(at, {}, std::string(batch.problem(r)))) return failure;
      continue;
    }
    bool missing = false;
    // Only the first absent cell is told, in the order right ascension, declination, radius. The
    // break leaves just this inner loop, so missing carries the result out to the loop over the
    // rows.
    for (const ValueColumn* column : {&ra_, &dec_, &radius_}) {
      if (column->index == noColumn ||
          batch.cell(r, column->index).kind != TableCell::Kind::absent) {
        continue;
      }
      const std::size_t fields = batch.cellCount(r);
      missing = true;
      if (auto failure = bad(at, column->name,
                             "is missing (the line has " + std::to_string(fields) +
                                 (fields == 1 ? " field)" : " fields)"))) {
        return failure;
      }
      break;
    }
    if (missing) continue;
    const RowValues& values = values_[r];
    if (!values.ra.problem.empty()) {
      if (auto failure = bad(at, ra_.name, values.ra.problem)) return failure;
      continue;
    }
    if (!values.dec.problem.empty()) {
      if (auto failure = bad(at, dec_.name, values.dec.problem)) return failure;
      continue;
    }
    double radiusDeg = 0;
    if (!radii || (values.radius.empty && source_.radiusDeg)) {
      radiusDeg = source_.radiusDeg.value_or(0);
    } else if (values.radius.needsUnit) {
      // Does not go through bad, so skipBadRows cannot pass it over: the missing unit is a
      // question about the whole column, not one row.
      return rowFailure(
          reader_.place(), at, radius_.name,
          values.radius.problem + " (write 5s, 5m or 5d, or give --radius-unit s, m or d)", 2);
    } else if (!values.radius.problem.empty()) {
      if (auto failure = bad(at, radius_.name, values.radius.problem)) return failure;
      continue;
    } else {
      radiusDeg = values.radius.degrees;
    }
    if (!values.ra.plain || values.ra.degrees >= 24) allPlainBelow24_ = false;
    const std::string_view name =
        name_ != noColumn ? nameOf(batch, r, scratch) : std::string_view();
    ++dataRows_;
    list_.add(TargetRow{values.ra.degrees, values.dec.degrees, radiusDeg, dataRows_}, name);
    // Kept only for rows that became targets, so kept row i belongs to target i.
    if (source_.keepColumns) list_.columns.addRow(batch, r);
  }
  return std::nullopt;
}

// The view points into the cell's text or into scratch, so it holds only until scratch is used
// again; callers pass it on at once. Integers are written out, while null, absent and real cells
// give an empty name.
std::string_view TargetReading::nameOf(const TableBatch& batch, std::size_t r,
                                       std::string& scratch) const {
  std::string_view name;
  const TableCell& cell = batch.cell(r, name_);
  if (cell.kind == TableCell::Kind::text) {
    name = cellText(cell, scratch);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  } else if (cell.kind == TableCell::Kind::integer) {
    scratch = std::to_string(cell.integer);
    name = scratch;
  }
  return name;
}

// The rows are already in list_, so only the count, names and kept columns follow. Names are added
// on one thread in row order, since addName is told no row and their order alone ties them to the
// targets.
std::optional<TableFailure> TargetReading::takeAll(const TableBatch& batch, bool plainBelow24) {
  const std::size_t rows = batch.size();
  if (!plainBelow24) allPlainBelow24_ = false;
  dataRows_ += static_cast<std::int64_t>(rows);
  if (name_ != noColumn) {
    std::string scratch;
    for (std::size_t r = 0; r < rows; ++r) list_.addName(nameOf(batch, r, scratch));
  }
  if (source_.keepColumns) list_.columns.addRows(batch, run_);
  return std::nullopt;
}

TargetRead TargetReading::read() {
  TargetRead result;
  notes_ = reader_.notes();
  if (auto problem = findColumns()) {
    result.failure = problem;
    return result;
  }
  if (source_.keepColumns) list_.columns.reset(reader_.columns(), reader_.declaresTypes());
  TableBatch batch;
  for (;;) {
    if (auto problem = reader_.next(batch)) {
      result.failure = problem;
      return result;
    }
    if (batch.size() == 0) break;
    if (auto problem = take(batch)) {
      result.failure = problem;
      return result;
    }
  }
  // An empty list gets no warning, although the flag may still be true then.
  if (allPlainBelow24_ && list_.size() > 0) {
    notes_.push_back(
        "every right ascension is below 24, read as degrees: if they are hours, give --ra-unit h");
  }
  list_.raColumn = ra_.name;
  list_.decColumn = dec_.name;
  result.notes = std::move(notes_);
  result.table = std::move(list_);
  return result;
}

}  // namespace

TargetRead readTargetTable(const TargetSource& source, const ParallelRun& run) {
  TableSource table;
  table.path = source.path;
  table.kind = source.format;
  table.delimiter = source.delimiter;
  table.header = HeaderRule::required;
  table.limits = source.limits;
  table.parallel = run;
  OpenedTable opened = openTable(table);
  if (opened.failure) {
    TargetRead result;
    result.failure = opened.failure;
    return result;
  }
  // opened owns the reader and outlives this statement, so the reference held by TargetReading
  // stays good.
  return TargetReading(source, *opened.reader, run).read();
}

}  // namespace vesk
