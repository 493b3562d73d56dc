/*
 * Runs a cross-match of a target list against the star catalogue and writes its table. The list is
 * read first, by a separate call, and the resulting targets are passed to the run. The run turns
 * the options into a search request, builds the metadata and columns, and opens a table only when
 * there is a sink. Batches then pass through an adapter that blanks the progress line, counts rows
 * and matched targets, and feeds the table before the chart. The table is finished only after the
 * search status has been checked, and notes about cleaned names or leftovers follow on the error
 * stream.
 */
#include "find/cross_match_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "cli/program_frame.h"
#include "find/query_meta.h"
#include "find/read_targets.h"
#include "search/cross_match.h"
#include "tablein/column_roles.h"
#include "tablein/table_failure.h"
#include "tablein/target_table.h"
#include "tableout/cross_match_table.h"
#include "tableout/list_columns.h"
#include "tableout/table_writers.h"
#include "text/out_stream.h"
#include "text/run_end.h"

namespace vesk {

namespace {

// The line of progress on the error stream, when it is a terminal and the
// cross-match has lasted a second: zones done of zones touched, stars
// matched. Rewritten in place, and blanked at the end.
class MatchProgressLine {
 public:
  MatchProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~MatchProgressLine() { clear(); }
  // Blanks the line shown, and shows none after.
  void clear() {
    // Clearing is final: with shown_ false, later calls to show() return at once, so progress
    // cannot reappear among the rows.
    shown_ = false;
    // A width of 0 means no line was ever written, or it is already blanked, so repeated calls and
    // the destructor write nothing.
    if (width_ == 0) return;
    std::string blank(width_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    (void)writeFully(STDERR_FILENO, blank.data(), blank.size());
    width_ = 0;
  }
  MatchProgressLine(const MatchProgressLine&) = delete;
  MatchProgressLine& operator=(const MatchProgressLine&) = delete;

  void show(const SearchProgress& progress) {
    if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    std::string line = "vesk-find: " + std::to_string(progress.zonesDone) + " of " +
                       std::to_string(progress.zones) + " zones done, " +
                       std::to_string(progress.starsFound) +
                       (progress.starsFound == 1 ? " star" : " stars") + " matched";
    // The width only grows while the line is shown. A text of 48 characters after one of 50 is
    // padded to 50, so no tail of the longer one stays on screen.
    width_ = std::max(width_, line.size());
    line.resize(width_, ' ');
    line.insert(line.begin(), '\r');
    (void)writeFully(STDERR_FILENO, line.data(), line.size());
  }

 private:
  bool shown_;
  // Taken at construction, so the second of silence counts from just before the search starts. The
  // steady clock keeps it independent of changes to the system time.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::size_t width_ = 0;
};

// The table's rows (and the chart's), once the matching is done and the
// line of progress is gone.
class RowsAfterProgress : public StarSink {
 public:
  // Either sink may be null and is then skipped. The sinks and the progress line are borrowed and
  // must outlive this object.
  RowsAfterProgress(MatchProgressLine& progress, StarSink* rows, StarSink* chart)
      : progress_(progress), rows_(rows), chart_(chart) {}
  void prepare(StarBatch& batch) override {
    if (rows_ != nullptr) rows_->prepare(batch);
  }
  bool take(StarBatch& batch) override {
    // Done before any row goes out, since the table may be going to the same terminal. After the
    // first batch this costs almost nothing.
    progress_.clear();
    // The rows come by target: a target matched is counted at its first
    // star.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // Rows with id 0 do not count as matches. The test of matched > 0 is needed because
      // lastMatched_ starts at 0, which may also be a real target: targets 0, 0, 1 with ids 5, 7,
      // 0 give one matched target.
      if (batch.ids[i] == 0 || (matched > 0 && batch.targets[i] == lastMatched_)) continue;
      lastMatched_ = batch.targets[i];
      ++matched;
    }
    // Unlike matched, this counts rows with id 0 too.
    rowsTaken += static_cast<std::int64_t>(batch.size());
    // The table goes first, and a batch it refuses never reaches the chart.
    if (rows_ != nullptr && !rows_->take(batch)) return false;
    return chart_ == nullptr || chart_->take(batch);
  }

  std::int64_t matched = 0;  // targets with a star
  std::int64_t rowsTaken = 0;

 private:
  MatchProgressLine& progress_;
  StarSink* rows_;
  StarSink* chart_;
  std::uint64_t lastMatched_ = 0;
};

// hardware_concurrency() may return 0 when the count is unknown, so the result is at least 1.
int threadsOf(const FindOptions& options) {
  return options.threads > 0 ? options.threads
                             : static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

// The memory the spool holds before it writes runs to TMPDIR:
// VESK_FIND_MATCH_MEMORY bytes when set (the tests make it small), else the
// library's own.
void setSpoolMemory(CrossMatchRequest& request) {
  const char* text = std::getenv("VESK_FIND_MATCH_MEMORY");
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(text, &end, 10);
  // The whole text must be a number above zero: "4096" is used, while "4096k" stops at the k and
  // leaves the default in place, as does "0".
  if (*end == '\0' && bytes > 0) request.spoolMemoryBytes = static_cast<std::size_t>(bytes);
}

// The list's own columns that --target-columns names (all without it), by
// their indices; a name the list does not have ends the run (status 2).
std::vector<std::size_t> listColumnsOf(const FindOptions& options, const TargetTable& targets) {
  // The indices follow the order in which the option names the columns, and a name given twice is
  // kept twice.
  const std::vector<TableColumn>& columns = targets.columns.columns();
  std::vector<std::size_t> chosen;
  if (!options.targetColumns) {
    for (std::size_t c = 0; c < columns.size(); ++c) chosen.push_back(c);
    return chosen;
  }
  for (const std::string& name : *options.targetColumns) {
    const std::optional<std::size_t> column = namedColumn(columns, name);
    if (!column) {
      std::vector<std::string> names;
      for (const TableColumn& each : columns) names.push_back(each.name);
      failRun("--target-columns: '" + shownName(name) + "' is not a column of " +
                  displayName(options.targets->path) + " (its columns: " + shownNames(names) + ")",
              2);
    }
    chosen.push_back(*column);
  }
  return chosen;
}

bool namesMeasures(const std::vector<Column>& columns) {
  return std::any_of(columns.begin(), columns.end(), [](Column column) {
    return column == Column::nMatches || column == Column::distNext;
  });
}

}  // namespace

TargetTable readCrossMatchTargets(const FindOptions& options) {
  TargetTable targets = readTargets(*options.targets, threadsOf(options));
  // The matching numbers the targets in 32 bits.
  if (targets.size() > mostTargets) {
    failRun(options.targets->path + ": more than " + std::to_string(mostTargets) +
            " targets (split the list)");
  }
  if (targets.skippedRows > 0) {
    const std::string note = std::string(findName) + ": " + options.targets->path + ": " +
                             std::to_string(targets.skippedRows) +
                             (targets.skippedRows == 1 ? " bad row" : " bad rows") +
                             " passed over (the first: " + targets.firstSkipped + ")\n";
    (void)writeFully(STDERR_FILENO, note.data(), note.size());
  }
  return targets;
}

CrossMatchCounts crossMatchTable(const FindOptions& options, const FindCatalogue& catalogue,
                                 const TargetTable& targets, TextSink* sink, StarSink* chart) {
  const int threads = threadsOf(options);
  CrossMatchRequest request;
  request.magLimit = options.magLimit;
  request.band = options.band;
  request.threads = threads;
  request.match = options.match;
  request.unmatched = options.unmatched;
  setSpoolMemory(request);
  request.unmatchedOnly = options.unmatchedOnly;
  request.measures = namesMeasures(options.columns);
  for (const Column column : options.columns) {
    // Either column of a pair is enough to turn its computation on.
    if (column == Column::dra || column == Column::ddec) request.offsets = true;
    if (column == Column::glon || column == Column::glat) request.galactic = true;
  }

  // The metadata name the columns the positions came from, found or named.
  FindOptions described = options;
  // Set on a copy, as options is const and the columns are known only once the list has been read.
  described.targets->raColumn = targets.raColumn;
  described.targets->decColumn = targets.decColumn;
  QueryFacts facts = queryFactsOf(described);
  if (carriesMeta(options.format)) addCatalogueDigest(facts, catalogue.catalogue());
  std::vector<MetaEntry> meta = queryMeta(facts);
  meta.push_back(integerEntry("target_count", "NTARGETS", static_cast<std::int64_t>(targets.size()),
                              "the targets read"));
  // The entry depends on the option, not on the count, so a list without bad rows still records 0.
  if (options.targets->skipBadRows) {
    meta.push_back(
        integerEntry("bad_rows", "BADROWS", targets.skippedRows, "the rows passed over"));
  }
  const ListColumns list(targets.columns, listColumnsOf(options, targets));
  const std::vector<Column> columns = withListedColumns(options.columns, list.size());
  std::unique_ptr<TableWriter> writer;
  // Declared after writer, which it is handed by reference, so it is destroyed first. Without a
  // sink both stay empty.
  std::optional<CrossMatchTable> table;
  if (sink != nullptr) {
    writer = makeTableWriter(options.format, *sink, options.votableEncoding);
    table.emplace(targets, list, columns, std::move(meta), options.format, *writer);
  }
  DiskRequests requests;
  SearchSummary summary;
  CrossMatchCounts counts;
  {
    // The block ends the progress line's life, so even a search that delivered no batch has its
    // line blanked before the messages below.
    MatchProgressLine progress;
    SearchHooks hooks;
    hooks.requestDisk = [&requests](std::int32_t disk, std::int32_t) {
      requests.request(disk);
      return true;
    };
    hooks.progress = [&progress](const SearchProgress& now) { progress.show(now); };
    RowsAfterProgress rows(progress, table ? &*table : nullptr, chart);
    summary = runCrossMatch(catalogue.catalogue(), targets.targets(), request, rows, hooks);
    // Copied out here because rows ends with the block.
    counts = {static_cast<std::int64_t>(targets.size()), rows.matched, rows.rowsTaken};
  }
  // Checked before finish(), so that a failed search is not closed off as a complete table.
  if (!summary.status.ok()) endWithSearchFailure(summary.status);
  if (table) table->finish();
  if (table && table->namesCleaned() > 0) {
    const std::int64_t n = table->namesCleaned();
    const std::string note = std::string(findName) + ": " + options.targets->path + ": " +
                             std::to_string(n) + (n == 1 ? " name holds" : " names hold") +
                             " bytes that are not UTF-8 or NUL bytes, each written as U+FFFD\n";
    (void)writeFully(STDERR_FILENO, note.data(), note.size());
  }
  if (!summary.leftBehind.empty()) {
    const std::string note = std::string(findName) + ": " + summary.leftBehind + "\n";
    (void)writeFully(STDERR_FILENO, note.data(), note.size());
  }
  return counts;
}

}  // namespace vesk
