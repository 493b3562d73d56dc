#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_files.h"
#include "chart/chart_files.h"
#include "cli/program_frame.h"
#include "find/atomic_output.h"
#include "find/chart_run.h"
#include "find/cross_match_run.h"
#include "find/find_options.h"
#include "find/query_meta.h"
#include "find/run_summary.h"
#include "find/search/find_catalogue.h"
#include "search/star_search.h"
#include "tableout/gzip_output.h"
#include "tableout/search_table.h"
#include "tableout/table_writer.h"
#include "text/descriptor_io.h"
#include "text/run_end.h"

namespace {

// The line of progress on the error stream, when it is a terminal and the
// search has lasted a second: zones done, stars found. Rewritten in place,
// and blanked at the end.
class SearchProgressLine {
 public:
  SearchProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~SearchProgressLine() {
    if (width_ == 0) return;
    std::string blank(width_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    (void)vesk::writeFully(STDERR_FILENO, blank.data(), blank.size());
  }
  SearchProgressLine(const SearchProgressLine&) = delete;
  SearchProgressLine& operator=(const SearchProgressLine&) = delete;

  void show(const vesk::SearchProgress& progress) {
    if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    std::string line = "vesk-find: " + std::to_string(progress.zonesDone) + " of " +
                       std::to_string(progress.zones) + " zones done, " +
                       std::to_string(progress.starsFound) +
                       (progress.starsFound == 1 ? " star" : " stars") + " found";
    width_ = std::max(width_, line.size());
    line.resize(width_, ' ');
    line.insert(line.begin(), '\r');
    (void)vesk::writeFully(STDERR_FILENO, line.data(), line.size());
  }

 private:
  bool shown_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::size_t width_ = 0;
};

// The memory a full sort holds before it writes runs to TMPDIR:
// VESK_FIND_SORT_MEMORY bytes when set (the tests make it small), else the
// library's own.
void setSortMemory(vesk::SearchRequest& request) {
  const char* text = std::getenv("VESK_FIND_SORT_MEMORY");
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(text, &end, 10);
  if (*end == '\0' && bytes > 0) request.sortMemoryBytes = static_cast<std::size_t>(bytes);
}

bool hasColumn(const vesk::FindOptions& options, vesk::Column column) {
  return std::find(options.columns.begin(), options.columns.end(), column) != options.columns.end();
}

// Whether a --max search counts every star, to say how many there were in
// the table's meta or on the terminal: a stream in the catalogue's order
// otherwise stops at the cut.
bool countsEveryStar(const vesk::FindOptions& options) {
  return options.maxRows &&
         ((options.writeTable && vesk::carriesMeta(options.format)) || vesk::errorsOnTerminal());
}

// Runs the search of a cone or a box into sink, counting every star when
// countsEveryStar (counted is then called with their number before the
// first row); a failure ends the run.
vesk::SearchSummary search(const vesk::FindOptions& options, const vesk::FindCatalogue& catalogue,
                           vesk::StarSink& sink, const std::function<void(std::int64_t)>& counted) {
  vesk::SearchRequest request;
  request.query = options;
  request.sort = options.sort;
  request.maxRows = options.maxRows;
  request.countAll = countsEveryStar(options);
  request.distances = hasColumn(options, vesk::Column::dist);
  request.positionAngles = hasColumn(options, vesk::Column::pa);
  request.offsets = hasColumn(options, vesk::Column::dra) || hasColumn(options, vesk::Column::ddec);
  request.galactic =
      hasColumn(options, vesk::Column::glon) || hasColumn(options, vesk::Column::glat);
  setSortMemory(request);
  vesk::DiskRequests requests;
  SearchProgressLine progress;
  vesk::SearchHooks hooks;
  hooks.requestDisk = [&requests](std::int32_t disk, std::int32_t) {
    requests.request(disk);
    return true;
  };
  hooks.progress = [&progress](const vesk::SearchProgress& now) { progress.show(now); };
  hooks.counted = counted;
  const vesk::SearchSummary summary = vesk::runSearch(catalogue.catalogue(), request, sink, hooks);
  if (!summary.status.ok()) vesk::endWithSearchFailure(summary.status);
  if (!summary.leftBehind.empty()) {
    vesk::writeOut(STDERR_FILENO, std::string(vesk::findName) + ": " + summary.leftBehind + "\n");
  }
  return summary;
}

// The table's columns and meta; rowsFound: the stars found before --max.
vesk::TableDescription tableOf(const vesk::FindOptions& options, const vesk::QueryFacts& facts,
                               std::optional<std::int64_t> rowsFound) {
  vesk::QueryFacts described = facts;
  described.rowsFound = rowsFound;
  return vesk::TableDescription{options.columns, vesk::queryMeta(described)};
}

// On a terminal, the error stream's last lines: a cut list says so, then
// what was searched.
void sayWhatWasSearched(const vesk::FindOptions& options, const vesk::SearchSummary& summary) {
  if (!vesk::errorsOnTerminal()) return;
  std::string lines;
  if (countsEveryStar(options) && summary.starsFound > *options.maxRows) {
    lines += vesk::cutLine(*options.maxRows, summary.starsFound);
  }
  lines += vesk::searchedLine(options, summary.rows);
  (void)vesk::writeFully(STDERR_FILENO, lines.data(), lines.size());
}

// On a terminal, the error stream's last line: what a cross-match found.
void sayWhatWasMatched(const vesk::CrossMatchCounts& counts) {
  if (!vesk::errorsOnTerminal()) return;
  const std::string line = vesk::crossMatchedLine(counts.targets, counts.matched, counts.rows);
  (void)vesk::writeFully(STDERR_FILENO, line.data(), line.size());
}

// The search, and the table and the chart written. A table alone is written
// as the search finds its rows; a file appears only once it is complete.
void findAndWrite(const std::vector<std::string>& arguments) {
  const vesk::FindOptions options =
      vesk::parseFindArguments(arguments, std::getenv("VESK_CATALOGUE"));
  const vesk::FindCatalogue catalogue(options.catalogueDir);
  if (vesk::isOneOfFiles(options.output, catalogue.files())) {
    vesk::usageError(vesk::findName,
                     "--output: '" + options.output + "' is a file of the catalogue");
  }
  if (options.targets && vesk::isOneOfFiles(options.output, {options.targets->path})) {
    vesk::usageError(vesk::findName, "--output: '" + options.output + "' is the target list");
  }
  const bool drawsChart = !options.chart.empty();
  if (drawsChart) {
    const char* problem = nullptr;
    if (vesk::isOneOfFiles(options.chart, catalogue.files())) {
      problem = "is a file of the catalogue";
    } else if (options.writeTable && vesk::isOneOfFiles(options.chart, {options.output})) {
      problem = "is the --output file too";
    }
    if (problem != nullptr) {
      vesk::usageError(vesk::findName, "--chart: '" + options.chart + "' " + problem);
    }
  }
  if (drawsChart && options.targets && vesk::isOneOfFiles(options.chart, {options.targets->path})) {
    vesk::usageError(vesk::findName, "--chart: '" + options.chart + "' is the target list");
  }
  // A cross-match's chart of a file per target makes its files itself.
  const bool chartPerTarget = drawsChart && options.targets && vesk::namesEachTarget(options.chart);
  vesk::AtomicOutput output(options.output);
  vesk::AtomicOutput chart(drawsChart && !chartPerTarget ? options.chart : "-");
  const auto failed = [](const vesk::AtomicOutput& file, const std::string& cause) {
    vesk::failRun(file.displayName() + ": " + cause);
  };
  const auto outputFailed = [&](const std::string& cause) { failed(output, cause); };
  // A .gz name: the table compressed on its way to the file (FITS first
  // whole into a temporary file of its own).
  std::optional<vesk::GzipOutput> gzip;
  if (options.writeTable) {
    if (const std::string cause = output.prepare(); !cause.empty()) outputFailed(cause);
    if (options.gzip) {
      gzip.emplace(output, vesk::needsRegularFile(options.format));
      if (const std::string cause = gzip->prepare(); !cause.empty()) outputFailed(cause);
      if (!gzip->leftBehind().empty()) {
        vesk::writeOut(STDERR_FILENO,
                       std::string(vesk::findName) + ": " + gzip->leftBehind() + "\n");
      }
    } else if (vesk::needsRegularFile(options.format) && output.filePath().empty()) {
      vesk::usageError(vesk::findName,
                       "--output: '" + options.output + "' is not a regular file (fits needs one)");
    }
  }
  vesk::TextSink& tableOutput = gzip ? static_cast<vesk::TextSink&>(*gzip) : output;
  const auto commitTable = [&] {
    if (gzip) gzip->finish();
    if (const std::string cause = output.commit(); !cause.empty()) outputFailed(cause);
  };
  if (drawsChart && !chartPerTarget) {
    if (const std::string cause = chart.prepare(); !cause.empty()) failed(chart, cause);
  }

  if (options.shape == vesk::SearchShape::crossMatch) {
    const vesk::TargetTable targets = vesk::readCrossMatchTargets(options);
    if (!drawsChart) {
      const vesk::CrossMatchCounts counts =
          vesk::crossMatchTable(options, catalogue, targets, &tableOutput);
      commitTable();
      sayWhatWasMatched(counts);
      return;
    }
    // The pages drawn once the matches are known; a table's file is kept
    // only once they are, and with them.
    vesk::TargetCharts charts(options, catalogue, targets);
    const vesk::CrossMatchCounts counts =
        vesk::crossMatchTable(options, catalogue, targets,
                              options.writeTable ? &tableOutput : nullptr, &charts.matches());
    charts.draw(chart);
    if (options.writeTable && gzip) gzip->finish();
    charts.commit(chart, options.writeTable ? &output : nullptr);
    sayWhatWasMatched(counts);
    return;
  }

  vesk::QueryFacts facts = vesk::queryFactsOf(options);
  if (options.writeTable && vesk::carriesMeta(options.format)) {
    vesk::addCatalogueDigest(facts, catalogue.catalogue());
  }
  // The rows go out as the search hands them over; when it counts them,
  // once they are counted, so that the header says how many there were.
  const bool counting = countsEveryStar(options);
  std::optional<vesk::SearchTable> rows;
  if (options.writeTable) {
    rows.emplace(options.format, tableOutput, options.votableEncoding);
    if (!counting) rows->begin(tableOf(options, facts, std::nullopt));
  }
  const auto counted = [&](std::int64_t found) {
    if (rows && counting) rows->begin(tableOf(options, facts, found));
  };
  // The table's header once its rows are counted, if the search never said.
  const auto finishRows = [&](const vesk::SearchSummary& summary) {
    if (!rows) return;
    if (!rows->begun()) rows->begin(tableOf(options, facts, summary.starsFound));
    rows->finish();
  };
  if (!drawsChart) {
    const vesk::SearchSummary summary = search(options, catalogue, *rows, counted);
    finishRows(summary);
    commitTable();
    sayWhatWasSearched(options, summary);
    return;
  }

  // The chart's stars are chosen as the search hands them over, beside the
  // table's rows; a table's file is kept only once the chart is drawn and
  // written.
  vesk::ChartSink stars(options, rows ? &*rows : nullptr);
  vesk::FindOptions searched = options;
  // The chart alone needs no order.
  if (!options.writeTable && !options.maxRows) searched.sort = vesk::SortKey::catalogue;
  const vesk::SearchSummary summary = search(searched, catalogue, stars, counted);
  finishRows(summary);
  vesk::ChartSummary chartSummary;
  const std::string chartBytes = stars.draw(chart.displayName(), chartSummary);
  if (rows && gzip) gzip->finish();
  // The table and the chart are one result: either both replace their
  // files or neither does.
  chart.write(chartBytes);
  const vesk::CommitResult committed = vesk::commitTogether({&chart, &output});
  if (committed.failed != nullptr) failed(*committed.failed, committed.cause);
  if (!committed.leftBehind.empty()) {
    vesk::writeOut(STDERR_FILENO, std::string(vesk::findName) + ": " + committed.leftBehind + "\n");
  }
  vesk::noteChart(chart.displayName(), chartSummary);
  sayWhatWasSearched(options, summary);
}

}  // namespace

int main(int argc, char** argv) {
  return vesk::runProgram({vesk::findName, 1}, [&] {
    findAndWrite(std::vector<std::string>(argv + 1, argv + argc));
    return 0;
  });
}
