// The compiled part of the Python package vesk (vesk._core): the catalogue
// opened, the search run with the GIL released on the engine's threads, its
// rows handed over as numpy arrays, whole or batch by batch. What is Python's
// own (coordinates, quantities, tables) is in the package's Python files.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "catalogue/manifest.h"
#include "cli/version.h"
#if VESK_PYTHON_DIGEST
#include "digest/catalogue_digest.h"
#endif
#include "python/module/catalogue_identity.h"
#include "python/module/column_buffers.h"
#include "python/module/gathered_columns.h"
#include "python/module/growing_buffer.h"
#include "python/module/places.h"
#include "python/module/search_thread.h"
#include "python/module/target_file.h"
#include "search/catalogue.h"
#include "search/cross_match.h"
#include "search/job_threads.h"
#include "search/match_selection.h"
#include "search/star_search.h"
#include "sky/position_text.h"
#include "sky/position_words.h"
#include "table/query_meta.h"
#include "table/query_words.h"
#include "table/star_columns.h"

namespace py = pybind11;

namespace vesk {

namespace {

// The name the tables' meta gives as their program.
constexpr const char* moduleProgram = "vesk (Python)";

// Raises an exception of the package (vesk._errors) made from args.
template <typename... Args>
[[noreturn]] void raise(const char* type, Args&&... args) {
  const py::object error =
      py::module_::import("vesk._errors").attr(type)(std::forward<Args>(args)...);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// The query of a call, as the package's Python files have checked it.
struct Query {
  SearchRequest request;
  std::vector<Column> columns;
  bool wideTexts = true;  // texts as UCS-4 (a Table's), else as bytes (as_arrays)
  py::object onDisk;      // None or a callable
  std::string catalogueDir;
};

Query queryOf(const py::dict& spec) {
  Query query;
  SearchRequest& request = query.request;
  const std::string shape = spec["shape"].cast<std::string>();
  request.query.shape = shape == "box"          ? SearchShape::box
                        : shape == "crossmatch" ? SearchShape::crossMatch
                                                : SearchShape::cone;
  if (request.query.shape != SearchShape::crossMatch) {
    request.query.raDeg = spec["ra_deg"].cast<double>();
    request.query.raHours = spec["ra_hours"].cast<double>();
    request.query.decDeg = spec["dec_deg"].cast<double>();
    request.query.sizeDeg = spec["size_deg"].cast<double>();
  }
  if (!spec["mag_limit"].is_none()) request.query.magLimit = spec["mag_limit"].cast<double>();
  const std::string band = spec["band"].cast<std::string>();
  if (const auto chosenBand = chosen<MagnitudeBand>(bandWords, band)) {
    request.query.band = *chosenBand;
  }
  if (spec.contains("sort")) {
    const std::string sort = spec["sort"].cast<std::string>();
    if (const auto chosenSort = chosen<SortKey>(sortWords, sort)) request.sort = *chosenSort;
  }
  if (spec.contains("max_rows") && !spec["max_rows"].is_none()) {
    request.maxRows = spec["max_rows"].cast<std::int64_t>();
    // Every star counted, as vesk-find counts them for its meta.
    request.countAll = true;
  }
  request.threads = spec["threads"].cast<int>();
  for (const std::string& name : spec["columns"].cast<std::vector<std::string>>()) {
    if (const std::optional<Column> column = columnNamed(name)) query.columns.push_back(*column);
  }
  for (const Column column : query.columns) {
    if (column == Column::dist) request.distances = true;
    if (column == Column::pa) request.positionAngles = true;
    if (column == Column::dra || column == Column::ddec) request.offsets = true;
    if (column == Column::glon || column == Column::glat) request.galactic = true;
  }
  if (spec.contains("sort_memory")) {
    request.sortMemoryBytes = spec["sort_memory"].cast<std::size_t>();
  }
  query.wideTexts = !(spec.contains("as_arrays") && spec["as_arrays"].cast<bool>());
  query.onDisk = spec["on_disk"];
  return query;
}

// A cross-match's mode: the spec's word for it.
MatchMode matchOf(const py::dict& spec) {
  return chosen<MatchMode>(matchWords, spec["match"].cast<std::string>()).value_or(MatchMode::all);
}

// Whether only the targets without a star are asked for.
bool unmatchedOnlyOf(const py::dict& spec) {
  return spec.contains("unmatched_only") && spec["unmatched_only"].cast<bool>();
}

// The numpy arrays of columns, rows long each, and where their values go.
struct Arrays {
  py::dict byName;
  std::vector<char*> data;
};

Arrays arraysOf(const std::vector<ArrayColumn>& columns, std::size_t rows) {
  Arrays arrays;
  for (const ArrayColumn& column : columns) {
    const ColumnInfo& info = columnInfo(column.column);
    py::array array;
    switch (info.kind) {
      case CellKind::integer:
      case CellKind::boolean:  // none of vesk's own columns is one
        array = py::array_t<std::int64_t>(static_cast<py::ssize_t>(rows));
        break;
      case CellKind::real:
        array = py::array_t<double>(static_cast<py::ssize_t>(rows));
        break;
      case CellKind::text:
        array = py::array(py::dtype((column.wide ? "<U" : "S") + std::to_string(column.width)),
                          std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
        break;
    }
    arrays.data.push_back(static_cast<char*>(array.mutable_data()));
    arrays.byName[py::str(std::string(info.name))] = array;
  }
  return arrays;
}

// A catalogue, opened.
struct PyCatalogue {
  Catalogue catalogue;
};

// What stops a call that waits for a search: a signal (Ctrl-C) seen on the
// waiting thread, whose Python exception is kept to be raised once the
// search has ended.
class Interruption {
 public:
  // With the GIL released; takes it to look.
  void poll() {
    const py::gil_scoped_acquire gil;
    if (raised_ || PyErr_CheckSignals() == 0) return;
    PyErr_Fetch(&type_, &value_, &trace_);
    raised_ = true;
    cancel = true;
  }
  bool raised() const { return raised_; }
  // With the GIL held.
  void raiseIfRaised() {
    if (!raised_) return;
    raised_ = false;
    PyErr_Restore(type_, value_, trace_);
    throw py::error_already_set();
  }

  std::atomic<bool> cancel{false};

 private:
  bool raised_ = false;
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* trace_ = nullptr;
};

// The disks a search asks for: on_disk's answer when it is given (called
// with the GIL), else the disk refused, to be raised as DiskRequired.
class DiskAnswers {
 public:
  explicit DiskAnswers(py::object onDisk) : onDisk_(std::move(onDisk)), asks_(!onDisk_.is_none()) {}
  ~DiskAnswers() {
    const py::gil_scoped_acquire gil;
    onDisk_ = py::object();
    failure_ = nullptr;
  }
  DiskAnswers(const DiskAnswers&) = delete;
  DiskAnswers& operator=(const DiskAnswers&) = delete;

  // On the search's thread, without the GIL.
  bool request(std::int32_t disk, std::int32_t zone) {
    disk_ = disk;
    zone_ = zone;
    if (!asks_) return false;
    const py::gil_scoped_acquire gil;
    try {
      return py::bool_(onDisk_(disk));
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

  // With the GIL held: the failure of on_disk, or DiskRequired for a
  // refused disk.
  [[noreturn]] void raiseRefused(const Catalogue& catalogue) {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    const std::string zone = zoneText(zone_);
    const std::string words = "zone " + zone + " is on disk " + std::to_string(disk_) +
                              (asks_ ? ", which on_disk said is not there"
                                     : ", which is not asked for (give on_disk=callable)");
    raise("DiskRequired", words, catalogue.starPath(zone_), disk_, zone_);
  }

 private:
  static std::string zoneText(std::int32_t zone) {
    std::string text = std::to_string(zone);
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
  }

  py::object onDisk_;
  bool asks_;
  std::int32_t disk_ = 0;
  std::int32_t zone_ = 0;
  std::exception_ptr failure_;
};

// Raises the failure of a search that did not end well (with the GIL).
[[noreturn]] void raiseFailure(const SearchStatus& status, const Catalogue& catalogue,
                               DiskAnswers& disks) {
  switch (status.failure) {
    case SearchFailure::catalogue:
      raise("CatalogueError", status.words,
            status.file.empty() ? py::object(py::none()) : py::object(py::str(status.file)));
    case SearchFailure::diskRefused:
      disks.raiseRefused(catalogue);
    case SearchFailure::cancelled:
      PyErr_SetString(PyExc_KeyboardInterrupt, status.words.c_str());
      throw py::error_already_set();
    default:
      break;
  }
  PyErr_SetString(PyExc_OSError, status.words.c_str());
  throw py::error_already_set();
}

SearchHooks hooksOf(DiskAnswers& disks, const std::atomic<bool>& cancel) {
  SearchHooks hooks;
  hooks.requestDisk = [&disks](std::int32_t disk, std::int32_t zone) {
    return disks.request(disk, zone);
  };
  hooks.cancel = &cancel;
  return hooks;
}

// The columns that sink gathered as numpy arrays that own their memory.
py::dict arraysOf(GatheredColumns& sink) {
  py::dict byName;
  const std::vector<ArrayColumn>& columns = sink.columns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const ColumnInfo& info = columnInfo(columns[c].column);
    const char* format = info.kind == CellKind::integer ? "<i8"
                         : info.kind == CellKind::real  ? "<f8"
                                                        : nullptr;
    const py::dtype type(format != nullptr
                             ? std::string(format)
                             : (columns[c].wide ? "<U" : "S") + std::to_string(columns[c].width));
    char* data = sink.release(c);
    const py::capsule owner(
        data, [](void* released) { GrowingBuffer::freeReleased(static_cast<char*>(released)); });
    byName[py::str(std::string(info.name))] = py::array(
        type, std::vector<py::ssize_t>{static_cast<py::ssize_t>(sink.rows())},
        std::vector<py::ssize_t>{static_cast<py::ssize_t>(columns[c].itemBytes)}, data, owner);
  }
  return byName;
}

// The whole result of a search, as a dict of numpy arrays, and the stars
// found before max_rows.
py::tuple searchAll(const PyCatalogue& catalogue, const py::dict& spec) {
  Query query = queryOf(spec);
  const std::vector<ArrayColumn> columns = arrayColumns(query.columns, query.wideTexts);
  const int threads = query.request.threads > 0 ? query.request.threads : coresAvailable();
  GatheredColumns sink(columns, std::min(threads, 4));
  Interruption interruption;
  DiskAnswers disks(std::move(query.onDisk));
  const SearchHooks hooks = hooksOf(disks, interruption.cancel);
  SearchSummary summary;
  {
    const py::gil_scoped_release released;
    runWhilePolling([&] { summary = runSearch(catalogue.catalogue, query.request, sink, hooks); },
                    [&] { interruption.poll(); });
  }
  interruption.raiseIfRaised();
  if (!summary.status.ok()) raiseFailure(summary.status, catalogue.catalogue, disks);
  {
    const py::gil_scoped_release released;
    sink.finish();
  }
  return py::make_tuple(arraysOf(sink), summary.starsFound);
}

// The pairs of a cross-match of targets (the arrays' rows: right ascension,
// declination and radius in degrees, the row number), as a dict of numpy
// arrays; the column target holds each pair's target by its index.
py::dict crossMatchAll(
    const PyCatalogue& catalogue, const py::dict& spec,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& raDeg,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& decDeg,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& radiusDeg,
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& rows) {
  Query query = queryOf(spec);
  CrossMatchRequest request;
  request.magLimit = query.request.query.magLimit;
  request.band = query.request.query.band;
  request.threads = query.request.threads;
  request.match = matchOf(spec);
  request.unmatched = spec["unmatched"].cast<bool>();
  request.offsets = query.request.offsets;
  request.galactic = query.request.galactic;
  request.unmatchedOnly = unmatchedOnlyOf(spec);
  for (const Column column : query.columns) {
    if (column == Column::nMatches || column == Column::distNext) request.measures = true;
  }
  std::vector<Target> targets(static_cast<std::size_t>(raDeg.size()));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto at = static_cast<py::ssize_t>(i);
    targets[i] = {raDeg.at(at), decDeg.at(at), radiusDeg.at(at), rows.at(at)};
  }
  std::vector<Column> columns = query.columns;
  if (std::find(columns.begin(), columns.end(), Column::target) == columns.end()) {
    columns.insert(columns.begin(), Column::target);
  }
  const std::vector<ArrayColumn> arrays = arrayColumns(columns, query.wideTexts);
  const int threads = request.threads > 0 ? request.threads : coresAvailable();
  GatheredColumns sink(arrays, std::min(threads, 4));
  Interruption interruption;
  DiskAnswers disks(std::move(query.onDisk));
  const SearchHooks hooks = hooksOf(disks, interruption.cancel);
  SearchSummary summary;
  {
    const py::gil_scoped_release released;
    runWhilePolling(
        [&] { summary = runCrossMatch(catalogue.catalogue, targets, request, sink, hooks); },
        [&] { interruption.poll(); });
  }
  interruption.raiseIfRaised();
  if (!summary.status.ok()) raiseFailure(summary.status, catalogue.catalogue, disks);
  {
    const py::gil_scoped_release released;
    sink.finish();
  }
  return arraysOf(sink);
}

// Takes a cross-match's pairs as they come: each one's target (its index),
// star id and distance as the engine measured it.
class PairSink : public StarSink {
 public:
  bool take(StarBatch& batch) override {
    targets.insert(targets.end(), batch.targets.begin(), batch.targets.end());
    ids.insert(ids.end(), batch.ids.begin(), batch.ids.end());
    distArcsec.insert(distArcsec.end(), batch.distArcsec.begin(), batch.distArcsec.end());
    return true;
  }
  std::vector<std::uint64_t> targets;
  std::vector<std::int64_t> ids;
  std::vector<double> distArcsec;
};

template <typename T, typename U>
py::array_t<T> arrayOf(const std::vector<U>& values) {
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Every pair of a cross-match of targets (as crossMatchAll's, whatever
// spec's mode: its magnitude limit, band and threads), as a dict of numpy
// arrays: target (the pair's target by its index), id, and dist in
// arcseconds as the engine measured it, not rounded: what the symmetric
// pairs are chosen by.
py::dict crossMatchPairs(
    const PyCatalogue& catalogue, const py::dict& spec,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& raDeg,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& decDeg,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& radiusDeg,
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& rows) {
  Query query = queryOf(spec);
  CrossMatchRequest request;
  request.magLimit = query.request.query.magLimit;
  request.band = query.request.query.band;
  request.threads = query.request.threads;
  std::vector<Target> targets(static_cast<std::size_t>(raDeg.size()));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto at = static_cast<py::ssize_t>(i);
    targets[i] = {raDeg.at(at), decDeg.at(at), radiusDeg.at(at), rows.at(at)};
  }
  PairSink sink;
  Interruption interruption;
  DiskAnswers disks(std::move(query.onDisk));
  const SearchHooks hooks = hooksOf(disks, interruption.cancel);
  SearchSummary summary;
  {
    const py::gil_scoped_release released;
    runWhilePolling(
        [&] { summary = runCrossMatch(catalogue.catalogue, targets, request, sink, hooks); },
        [&] { interruption.poll(); });
  }
  interruption.raiseIfRaised();
  if (!summary.status.ok()) raiseFailure(summary.status, catalogue.catalogue, disks);
  py::dict pairs;
  pairs["target"] = arrayOf<std::int64_t>(sink.targets);
  pairs["id"] = arrayOf<std::int64_t>(sink.ids);
  pairs["dist"] = arrayOf<double>(sink.distArcsec);
  return pairs;
}

// The symmetric pairs (symmetricPairs) of the pairs whose targets (numbers
// from 0), star ids and distances in arcseconds the arrays hold: a dict of
// their targets and ids, by target.
py::dict symmetricChoice(
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& targets,
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& ids,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& distArcsec) {
  if (ids.size() != targets.size() || distArcsec.size() != targets.size()) {
    throw py::value_error("symmetric_choice: the arrays differ in length");
  }
  std::vector<Match> pairs(static_cast<std::size_t>(targets.size()));
  std::uint64_t targetCount = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto at = static_cast<py::ssize_t>(i);
    if (targets.at(at) < 0 || ids.at(at) <= 0) {
      throw py::value_error("symmetric_choice: a target below 0 or an id not above 0");
    }
    Match& pair = pairs[i];
    pair.target = static_cast<std::uint64_t>(targets.at(at));
    pair.star.zoneIndex = starZone(ids.at(at));
    pair.star.recordNumber = starRecord(ids.at(at));
    pair.star.distArcsec = distArcsec.at(at);
    targetCount = std::max(targetCount, pair.target + 1);
  }
  std::vector<Match> kept;
  {
    const py::gil_scoped_release released;
    kept = symmetricPairs(pairs, targetCount);
  }
  std::vector<std::int64_t> keptTargets;
  std::vector<std::int64_t> keptIds;
  for (const Match& pair : kept) {
    keptTargets.push_back(static_cast<std::int64_t>(pair.target));
    keptIds.push_back(starId(pair.star));
  }
  py::dict chosen;
  chosen["target"] = arrayOf<std::int64_t>(keptTargets);
  chosen["id"] = arrayOf<std::int64_t>(keptIds);
  return chosen;
}

// A search whose rows are handed over in batches of batchRows rows, in the
// search's order, each batch written straight into the arrays that the
// caller hands over: memory for one batch, whatever the size of the query.
class SearchStream {
 public:
  SearchStream(std::shared_ptr<PyCatalogue> catalogue, const py::dict& spec, std::size_t batchRows)
      : catalogue_(std::move(catalogue)),
        query_(queryOf(spec)),
        columns_(arrayColumns(query_.columns, query_.wideTexts)),
        batchRows_(std::max<std::size_t>(batchRows, 1)),
        disks_(std::move(query_.onDisk)),
        sink_(*this) {}
  ~SearchStream() {
    const py::gil_scoped_release released;
    stop();
  }
  SearchStream(const SearchStream&) = delete;
  SearchStream& operator=(const SearchStream&) = delete;

  // The next batch as a dict of arrays; StopIteration after the last.
  py::dict next() {
    if (ended_) {
      if (!failure_.ok()) {
        const SearchStatus failure = std::exchange(failure_, SearchStatus{});
        raiseFailure(failure, catalogue_->catalogue, disks_);
      }
      throw py::stop_iteration();
    }
    Arrays arrays = arraysOf(columns_, batchRows_);
    std::size_t rows = 0;
    bool done = false;
    {
      const py::gil_scoped_release released;
      if (!thread_.joinable()) start();
      std::unique_lock<std::mutex> lock(mutex_);
      arrays_ = &arrays.data;
      filled_ = 0;
      wanted_.notify_all();
      while (!ready_.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return filled_ == batchRows_ || finished_; })) {
        lock.unlock();
        interruption_.poll();
        lock.lock();
        if (interruption_.raised()) break;
      }
      rows = filled_;
      done = finished_ && filled_ < batchRows_;
      arrays_ = nullptr;
    }
    if (interruption_.raised()) {
      {
        const py::gil_scoped_release released;
        stop();
      }
      ended_ = true;
      interruption_.raiseIfRaised();
    }
    if (done) {
      {
        const py::gil_scoped_release released;
        thread_.join();
      }
      ended_ = true;
      if (failure_.ok() && searchFailure_) std::rethrow_exception(searchFailure_);
      failure_ = summary_.status;
      if (rows == 0) return next();
    }
    if (rows == batchRows_) return arrays.byName;
    py::dict cut;
    for (const auto& [name, array] : arrays.byName) {
      cut[name] =
          array.attr("__getitem__")(py::slice(0, static_cast<py::ssize_t>(rows), 1)).attr("copy")();
    }
    return cut;
  }

  // The stars found before max_rows, once they are counted (before the
  // first batch of a sorted or cut search); -1 before.
  std::int64_t found() const { return found_; }

  // Ends the search where it is (the rows not yet handed over are dropped).
  void close() {
    const py::gil_scoped_release released;
    stop();
    ended_ = true;
    failure_ = {};
  }

 private:
  class Sink : public StarSink {
   public:
    explicit Sink(SearchStream& stream) : stream_(stream) {}
    void prepare(StarBatch& batch) override {
      writeColumns(stream_.columns_, batch, batch.prepared);
    }
    bool take(StarBatch& batch) override { return stream_.take(batch); }

   private:
    SearchStream& stream_;
  };

  void start() {
    thread_ = std::thread([this] {
      try {
        SearchHooks hooks = hooksOf(disks_, interruption_.cancel);
        hooks.counted = [this](std::int64_t found) { found_ = found; };
        summary_ = runSearch(catalogue_->catalogue, query_.request, sink_, hooks);
      } catch (...) {
        searchFailure_ = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
      ready_.notify_all();
    });
  }

  // On the search's thread: the batch's rows into the arrays handed over,
  // waiting for the next arrays when these are full.
  bool take(StarBatch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t rows = batch.size();
    for (std::size_t first = 0; first < rows;) {
      wanted_.wait(lock, [&] { return closed_ || (arrays_ != nullptr && filled_ < batchRows_); });
      if (closed_) return false;
      const std::size_t count = std::min(rows - first, batchRows_ - filled_);
      copyRows(columns_, batch.prepared, rows, first, count, *arrays_, filled_);
      filled_ += count;
      first += count;
      if (filled_ == batchRows_) ready_.notify_all();
    }
    return true;
  }

  // Without the GIL.
  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      interruption_.cancel = true;
      wanted_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<PyCatalogue> catalogue_;
  Query query_;
  std::vector<ArrayColumn> columns_;
  std::size_t batchRows_;
  Interruption interruption_;
  DiskAnswers disks_;
  Sink sink_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable wanted_;  // arrays handed over, or closed
  std::condition_variable ready_;   // arrays full, or the search ended
  std::vector<char*>* arrays_ = nullptr;
  std::size_t filled_ = 0;
  bool finished_ = false;
  bool closed_ = false;

  SearchSummary summary_;
  std::atomic<std::int64_t> found_{-1};
  std::exception_ptr searchFailure_;
  SearchStatus failure_;
  bool ended_ = false;
};

// The entries of a table's meta for a query: (name, kind, value text)
// with kind "text", "real" or "integer".
std::vector<std::tuple<std::string, std::string, std::string>> queryMetaOf(
    const PyCatalogue& catalogue, const py::dict& spec, std::optional<std::int64_t> rowsFound) {
  const Query query = queryOf(spec);
  QueryFacts facts;
  facts.program = moduleProgram;
  facts.shape = query.request.query.shape;
  facts.raDeg = query.request.query.raDeg;
  facts.decDeg = query.request.query.decDeg;
  facts.sizeDeg = query.request.query.sizeDeg;
  facts.magLimit = query.request.query.magLimit;
  facts.band = query.request.query.band;
  facts.sort = query.request.sort;
  facts.maxRows = query.request.maxRows;
  facts.catalogueDir = spec["catalogue"].cast<std::string>();
  if (facts.maxRows) facts.rowsFound = rowsFound;
  if (facts.shape == SearchShape::crossMatch) {
    facts.targets = spec["targets"].cast<std::string>();
    facts.targetsArePath = spec["targets_are_path"].cast<bool>();
    facts.raColumn = spec["ra_column"].cast<std::string>();
    facts.decColumn = spec["dec_column"].cast<std::string>();
    if (!spec["name_column"].is_none()) facts.nameColumn = spec["name_column"].cast<std::string>();
    if (!spec["radius_column"].is_none()) {
      facts.radiusColumn = spec["radius_column"].cast<std::string>();
    }
    if (!spec["radius_deg"].is_none()) facts.radiusDeg = spec["radius_deg"].cast<double>();
    facts.match = matchOf(spec);
    facts.unmatched = spec["unmatched"].cast<bool>();
    facts.unmatchedOnly = unmatchedOnlyOf(spec);
  }
#if VESK_PYTHON_DIGEST
  const CatalogueDigest digest =
      catalogueDigest(catalogue.catalogue.configurationPath(), catalogue.catalogue.manifestPath());
  if (!digest.failure.empty()) raise("CatalogueError", digest.failure);
  facts.catalogueSha256 = digest.sha256;
  facts.catalogueSha256Of = std::string(
      digest.source == DigestSource::manifest ? manifestFileName : configurationFileName);
#else
  (void)catalogue;
#endif
  std::vector<std::tuple<std::string, std::string, std::string>> entries;
  for (const MetaEntry& entry : queryMeta(facts)) {
    const char* kind = entry.kind == MetaKind::text   ? "text"
                       : entry.kind == MetaKind::real ? "real"
                                                      : "integer";
    entries.emplace_back(entry.name, kind, entry.value);
  }
  return entries;
}

py::list columnInfos() {
  py::list infos;
  const auto add = [&infos](const ColumnInfo& info) {
    py::dict entry;
    entry["name"] = std::string(info.name);
    entry["kind"] = info.kind == CellKind::integer ? "int64"
                    : info.kind == CellKind::real  ? "float64"
                                                   : "str";
    entry["unit"] = std::string(info.unit);
    entry["description"] = std::string(info.description);
    entry["ucd"] = std::string(info.ucd);
    entry["format"] =
        info.kind == CellKind::real ? "%." + std::to_string(info.decimals) + "f" : std::string();
    entry["width"] = info.width;
    entry["target"] = isTargetColumn(info.column);
    // Written when no columns are named.
    entry["default"] =
        isTargetColumn(info.column) || static_cast<std::size_t>(info.column) < defaultColumnCount;
    entry["measure"] = info.column == Column::nMatches || info.column == Column::distNext;
    infos.append(entry);
  };
  for (const ColumnInfo& info : allColumns()) add(info);
  for (const ColumnInfo& info : targetColumns()) add(info);
  for (const ColumnInfo& info : matchColumns()) add(info);
  return infos;
}

template <typename T>
std::vector<std::string> wordsOf(std::span<const Choice<T>> choices) {
  std::vector<std::string> words;
  for (const Choice<T>& choice : choices) words.emplace_back(choice.word);
  return words;
}

}  // namespace

}  // namespace vesk

PYBIND11_MODULE(_core, module) {
  using namespace vesk;
  module.doc() = "The compiled part of vesk: the search engine and the catalogue's columns.";
  module.attr("__version__") = std::string(versionNumber);

  py::class_<PyCatalogue, std::shared_ptr<PyCatalogue>>(module, "Catalogue")
      .def(py::init([](const std::string& directory) {
             auto catalogue = std::make_shared<PyCatalogue>();
             const SearchStatus status = catalogue->catalogue.open(directory);
             if (!status.ok()) {
               raise(
                   "CatalogueError", status.words,
                   status.file.empty() ? py::object(py::none()) : py::object(py::str(status.file)));
             }
             return catalogue;
           }),
           py::arg("directory"))
      .def_property_readonly("directory",
                             [](const PyCatalogue& c) { return c.catalogue.directory(); })
      .def_property_readonly("configuration_path",
                             [](const PyCatalogue& c) { return c.catalogue.configurationPath(); })
      .def("files", [](const PyCatalogue& c) { return c.catalogue.files(); });

  module.def("search", &searchAll, py::arg("catalogue"), py::arg("spec"));
  module.def("crossmatch", &crossMatchAll, py::arg("catalogue"), py::arg("spec"), py::arg("ra_deg"),
             py::arg("dec_deg"), py::arg("radius_deg"), py::arg("rows"));
  module.def("crossmatch_pairs", &crossMatchPairs, py::arg("catalogue"), py::arg("spec"),
             py::arg("ra_deg"), py::arg("dec_deg"), py::arg("radius_deg"), py::arg("rows"));
  module.def("symmetric_choice", &symmetricChoice, py::arg("targets"), py::arg("ids"),
             py::arg("dist_arcsec"));

  py::class_<SearchStream>(module, "SearchStream")
      .def(py::init<std::shared_ptr<PyCatalogue>, const py::dict&, std::size_t>(),
           py::arg("catalogue"), py::arg("spec"), py::arg("batch_rows"))
      .def("__iter__", [](SearchStream& stream) -> SearchStream& { return stream; })
      .def("__next__", &SearchStream::next)
      .def("close", &SearchStream::close)
      .def_property_readonly("rows_found", &SearchStream::found);

  module.def("read_target_file", &readTargetFile, py::arg("path"), py::arg("spec"),
             py::arg("threads"));
  module.def("query_meta", &queryMetaOf, py::arg("catalogue"), py::arg("spec"),
             py::arg("rows_found") = py::none());
  module.def("columns", &columnInfos);
  module.def("band_words", [] { return wordsOf<MagnitudeBand>(bandWords); });
  module.def("sort_words", [] { return wordsOf<SortKey>(sortWords); });

  // The texts of positions and angles: (words of what is wrong, or empty;
  // the values).
  module.def("read_right_ascension", [](const std::string& text) {
    // A plain number, which the package refuses as a text, is read as
    // degrees here so that it is told apart from a text out of range.
    const RightAscension ra = readRightAscension(text, true);
    return py::make_tuple(rightAscensionWords(text, ra), ra.degrees, ra.hours, ra.plainNumber);
  });
  module.def("read_declination", [](const std::string& text) {
    const Declination dec = readDeclination(text);
    return py::make_tuple(declinationWords(text, dec), dec.degrees);
  });
  module.def("read_angle", [](const std::string& text) {
    const Angle angle = readAngle(text);
    return py::make_tuple(angleWords(text, angle), angle.degrees);
  });
  definePlaces(module);
#if VESK_PYTHON_DIGEST
  defineCatalogueIdentity(module);
#endif
  module.def("split_coordinates", [](const std::string& text) -> py::object {
    if (const auto split = splitCoordinates(text))
      return py::make_tuple(split->first, split->second);
    return py::none();
  });
}
