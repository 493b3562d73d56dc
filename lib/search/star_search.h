#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "search/catalogue.h"
#include "search/search_query.h"
#include "search/search_status.h"
#include "search/star_batch.h"
#include "search/star_order.h"

// The search of a cone or a box, as a library: the stars handed to a sink in
// batches, in a defined order, with memory bounded whatever the size of the
// query. Nothing is printed and the process is never ended: every failure is
// a status. The room lib/search holds this search, the catalogue it opens
// and the sorts it keeps; it uses lib/catalogue, lib/sky and lib/text, and
// vesk-find, the Python module and the service sit on it.

namespace vesk {

struct SearchRequest {
  SearchQuery query;  // a cone or a box (not a cross-match)
  // The order of the rows:
  // - catalogue: as the catalogue holds them, streamed: a box in vesk's
  //   order (band by band, segment by segment, file order), a cone zone by
  //   zone and then as stored (that is, by id); whatever the threads;
  // - any other key: ascending, ties by id, a missing magnitude last; with
  //   maxRows the best rows are kept as they come (memory for about
  //   maxRows rows), else sorted runs are spilled to a temporary file and
  //   merged (memory bounded by sortMemoryBytes).
  SortKey sort = SortKey::catalogue;
  std::optional<std::int64_t> maxRows;  // at most this many rows, the first in order
  // With maxRows and the catalogue's order: every star is found and counted
  // (SearchHooks::counted), as for the other orders, and the first maxRows
  // rows kept as they come, rather than the stream stopping at the cut (a
  // search that reads all of its pieces).
  bool countAll = false;
  // The derived columns filled in every batch.
  bool distances = false;       // distArcsec
  bool positionAngles = false;  // paDeg
  bool offsets = false;         // draArcsec, ddecArcsec
  bool galactic = false;        // glonDeg, glatDeg
  int threads = 0;              // 0: one per processor core this process may use
  // Parts of partRecords records read on one thread before another is
  // started: a small query runs on the calling thread alone.
  std::size_t partsPerThread = 32;
  // The most rows in a batch (a batch read in catalogue order holds at most
  // partRecords, 8192; a full sort's, which its merge needs few of, 4 x
  // batchRows).
  std::size_t batchRows = 4096;
  // A full sort's rows held in memory, 32 bytes a row, before they are
  // written out as runs; also what decides between keeping the best maxRows
  // in memory (1.125 x 32 bytes a row) and a full sort cut to maxRows.
  std::size_t sortMemoryBytes = std::size_t{96} << 20;
  std::string temporaryDirectory;  // a sort's runs: empty: TMPDIR, else /tmp
};

struct SearchProgress {
  int zonesDone = 0;
  int zones = 0;
  std::int64_t starsFound = 0;  // so far, before maxRows
  std::int64_t rowsHanded = 0;  // to the sink so far
};

struct SearchHooks {
  // Called before the first zone on a disk is read (a zone whose vesk.cfg
  // entry has a disk number above 0), once per disk and search, with the
  // disk number and the zone number, on the thread that runs the search:
  // true once the disk is in, false to end the search (diskRefused). The
  // zones that need no disk are read first, then each disk's, in the order
  // the query first needs them. Without it every disk is taken as present.
  std::function<bool(std::int32_t disk, std::int32_t zone)> requestDisk;
  // Called now and then (at most about ten times a second) on the thread
  // that runs the search.
  std::function<void(const SearchProgress&)> progress;
  // Called once, on the thread that runs the search, when every star is
  // found and before the first row is prepared or handed over, with the
  // number of stars found (before maxRows); only for a search that collects
  // its rows first (an order other than the catalogue's, or countAll).
  std::function<void(std::int64_t starsFound)> counted;
  // Set from any thread to cancel the search: its threads stop within a
  // part of a few thousand records, the temporary file goes, and the status
  // is cancelled.
  const std::atomic<bool>* cancel = nullptr;
};

struct SearchSummary {
  SearchStatus status;
  std::int64_t rows = 0;        // handed to the sink
  std::int64_t starsFound = 0;  // before maxRows
  std::int64_t bytesRead = 0;   // of the star files
  std::size_t runsSpilled = 0;  // sorted runs written to the temporary file
  // A temporary file whose name could not be removed (it stays behind), in
  // words; else empty (TemporaryFile::leftBehind).
  std::string leftBehind;
};

// Runs the search that request describes on catalogue (opened) and hands
// the rows to sink. A star is found as vesk-find's cone and box have always
// found it: in the pieces of planCone or planBox, inside each piece's
// limits, strictly brighter than the magnitude limit in its band
// (brighterThan), and for a cone within the radius (distanceFrom, a star on
// the circle inside), each once in a cone. When the catalogue cannot be
// read the status is the first failure in the order of reading (zone by
// zone in disk order, piece by piece, in file order), whatever the threads;
// rows before it in the order handed over may have been handed over. A
// std::bad_alloc of any thread is thrown again from here once every thread
// has stopped. The star files are taken to be sorted by right ascension (the
// first record past a piece ends it).
SearchSummary runSearch(const Catalogue& catalogue, const SearchRequest& request, StarSink& sink,
                        const SearchHooks& hooks = {});

}  // namespace vesk
