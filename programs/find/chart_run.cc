/*
 * Turns the results of a star search into chart files, in one of two ways. ChartSink stands in
 * front of the table's sink, gathers stars for one chart as batches pass and draws it on request.
 * TargetCharts makes a chart for each target of a list, as pages of one file or as a file each,
 * and runs a fresh cone search for every page. Its constructor settles the file names, its Matches
 * sink collects matched ids, draw writes the charts and commit then puts them in place together
 * with the table. Failures end the run with a message that names the output.
 */
#include "find/chart_run.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "catalogue/catalogue_files.h"
#include "chart/chart_files.h"
#include "chart/chart_stars.h"
#include "cli/program_frame.h"
#include "search/star_search.h"
#include "tableout/table_text.h"
#include "text/descriptor_io.h"

namespace vesk {

ChartSink::ChartSink(const FindOptions& options, StarSink* table)
    : options_(options), table_(table), stars_(options.band, options.chartSettings.limit) {}

void ChartSink::prepare(StarBatch& batch) {
  if (table_ != nullptr) table_->prepare(batch);
}

// The chart reads the batch before the table gets it, so whatever the table does to the batch
// can't affect the chart. Only the table can stop the search; with no table it runs to its end.
bool ChartSink::take(StarBatch& batch) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const std::int64_t id = batch.ids[i];
    // A batch may come without distances or position angles. Its columns are then empty, and zero
    // is used rather than an index past their end.
    stars_.add({{batch.ra[i], batch.spd[i], batch.magWord[i]},
                starZone(id),
                starRecord(id),
                batch.distArcsec.empty() ? 0.0 : batch.distArcsec[i],
                batch.paDeg.empty() ? 0.0 : batch.paDeg[i]});
  }
  return table_ == nullptr || table_->take(batch);
}

// Call it after the search has delivered its last batch. The chart option must already be known to
// name a supported format, since the result is used without a check. The bytes go back to the
// caller to write.
std::string ChartSink::draw(const std::string& displayName, ChartSummary& summary) {
  const ChartPage page{chartQueryOf(options_), stars_.select(), std::nullopt};
  std::string bytes;
  const std::string cause =
      drawChart(page, *chartFormatOfFileName(options_.chart), page.query.creator, bytes, &summary);
  if (!cause.empty()) failRun(displayName + ": " + cause);
  return bytes;
}

namespace {

// The stars of a page's cone search, chosen for it as they come.
class PageStars : public StarSink {
 public:
  // Keeps a reference only, so the ChartStars must outlive the sink; pageOf declares them in that
  // order.
  explicit PageStars(ChartStars& stars) : stars_(stars) {}
  bool take(StarBatch& batch) override {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::int64_t id = batch.ids[i];
      stars_.add(
          {{batch.ra[i], batch.spd[i], batch.magWord[i]}, starZone(id), starRecord(id), 0, 0});
    }
    return true;
  }

 private:
  ChartStars& stars_;
};

}  // namespace

bool TargetCharts::Matches::take(StarBatch& batch) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const std::uint64_t target = batch.targets[i];
    // Targets beyond the charted pages have no list here: with 3 pages, target index 3 is dropped.
    // Rows with id 0 are dropped too.
    if (target >= matched_.size() || batch.ids[i] == 0) continue;
    std::vector<std::int64_t>& ids = matched_[target];
    // Past the cap, later matches of the same target are ignored, which bounds the memory for a
    // target in a crowded field.
    if (ids.size() < mostChartStars) ids.push_back(batch.ids[i]);
  }
  return true;
}

TargetCharts::TargetCharts(const FindOptions& options, const FindCatalogue& catalogue,
                           const TargetTable& targets)
    : options_(options),
      catalogue_(catalogue),
      targets_(targets),
      pages_(std::min(targets.size(), static_cast<std::size_t>(options.chartSettings.maxPages))),
      matches_(pages_) {
  // When all targets share one file, files_ stays empty, and that is how draw and commit later
  // tell the two ways apart.
  if (!namesEachTarget(options.chart)) return;
  // Holds the target row that first made each name. A failed emplace leaves the entry as it was,
  // so if rows 3 and 8 make the same name, the message names 3 as well as 8.
  std::map<std::string, std::int64_t> rowsOfNames;
  for (std::size_t i = 0; i < pages_; ++i) {
    const std::int64_t row = targets[i].row;
    const std::string name = targetFileName(options.chart, row, targets.name(i));
    const std::string target = "--chart: '" + name + "' (target " + std::to_string(row) + ") ";
    // A name made from a target could hit one of the run's own inputs or its table, and writing
    // the chart would replace that file.
    if (isOneOfFiles(name, catalogue.files()))
      usageError(findName, target + "is a file of the catalogue");
    if (isOneOfFiles(name, {options.targets->path}))
      usageError(findName, target + "is the target list");
    if (options.writeTable && isOneOfFiles(name, {options.output})) {
      usageError(findName, target + "is the --output file too");
    }
    const auto [at, fresh] = rowsOfNames.emplace(name, row);
    if (!fresh) {
      usageError(findName, "--chart: targets " + std::to_string(at->second) + " and " +
                               std::to_string(row) + " both make '" + name + "'");
    }
    files_.push_back(std::make_unique<AtomicOutput>(name));
  }
  // A second loop, so that no file is prepared until every name has passed the checks above.
  for (const std::unique_ptr<AtomicOutput>& file : files_) {
    if (const std::string cause = file->prepare(); !cause.empty()) {
      failRun(file->displayName() + ": " + cause);
    }
  }
}

TargetCharts::~TargetCharts() = default;

ChartPage TargetCharts::pageOf(std::size_t index) const {
  const Target& target = targets_[index];
  ChartPage page{chartQueryOf(options_), {}, std::nullopt};
  ChartQuery& query = page.query;
  // The command line's query supplies band and settings, while place and shape come from the
  // target. Right ascension is kept in both units: 84 degrees is also 5.6 hours.
  query.shape = SearchShape::cone;
  query.raDeg = target.raDeg;
  query.raHours = target.raDeg / 15;
  query.decDeg = target.decDeg;
  query.sizeDeg = chartFieldRadiusDeg(target.radiusDeg, options_.chartSettings.fov);
  page.target = ChartTarget{target.row, std::string(targets_.name(index)), target.radiusDeg,
                            matches_.matched_[index]};

  // Every star of the plot, its corners too.
  const ChartField field =
      chartFieldOf(query, chartPageSize(query.settings, *chartFormatOfFileName(options_.chart)));
  SearchRequest request;
  request.query = query;
  // The search needs a wider cone than the page states, because the plot's corners lie farther out
  // than its sides: for a square, 1.41 times as far on the plane. That distance is turned back
  // into an angle and capped at 180 degrees. Only the request's copy changes, so the page keeps
  // its own size.
  request.query.sizeDeg =
      std::min(180.0, field.plane.angleOfDistance(std::hypot(field.halfU(), field.halfV())));
  request.sort = SortKey::catalogue;
  ChartStars stars(query.band, query.settings.limit);
  PageStars sink(stars);
  SearchHooks hooks;
  // Requests go to the member disks_, so all pages share one record of them rather than starting
  // anew with each search.
  hooks.requestDisk = [this](std::int32_t disk, std::int32_t) {
    disks_.request(disk);
    return true;
  };
  const SearchSummary summary = runSearch(catalogue_.catalogue(), request, sink, hooks);
  if (!summary.status.ok()) endWithSearchFailure(summary.status);
  page.stars = stars.select();
  return page;
}

void TargetCharts::draw(AtomicOutput& single) {
  // This comes first because an empty files_ can also mean that there was no target at all, even
  // when the option asks for a file each.
  if (pages_ == 0)
    failRun((files_.empty() ? single.displayName() : options_.chart) +
            ": no target to chart (the list has none)");
  const ChartFormat format = *chartFormatOfFileName(options_.chart);
  const std::string creator = findVersion();
  if (files_.empty()) {
    std::string title = "Finding charts of " + options_.targets->path;
    if (pages_ < targets_.size()) title += " (the first " + std::to_string(pages_) + " targets)";
    // The path may hold any bytes, so the title is made valid UTF-8 before it goes into the chart
    // file.
    ChartFile file(format, creator, validUtf8(title));
    for (std::size_t i = 0; i < pages_; ++i) file.add(pageOf(i));
    std::string bytes;
    if (const std::string cause = file.finish(bytes); !cause.empty()) {
      failRun(single.displayName() + ": " + cause);
    }
    summary_ = file.summary();
    single.write(bytes);
    return;
  }
  for (std::size_t i = 0; i < pages_; ++i) {
    std::string bytes;
    ChartSummary page;
    if (const std::string cause = drawChart(pageOf(i), format, creator, bytes, &page);
        !cause.empty()) {
      failRun(files_[i]->displayName() + ": " + cause);
    }
    files_[i]->write(bytes);
    // drawChart reports on its own page alone, so the totals are added up here. With a single
    // file, ChartFile supplies them.
    summary_.pages += page.pages;
    summary_.drawn += page.drawn;
    summary_.labelled += page.labelled;
    summary_.unlabelled += page.unlabelled;
  }
}

// Call it after draw. The table joins the charts in one commit so that they are put in place as
// one set; it is null when there is no table file to commit.
void TargetCharts::commit(AtomicOutput& single, AtomicOutput* table) {
  std::vector<AtomicOutput*> outputs;
  if (files_.empty()) outputs.push_back(&single);
  for (const std::unique_ptr<AtomicOutput>& file : files_) outputs.push_back(file.get());
  if (table != nullptr) outputs.push_back(table);
  const CommitResult committed = commitTogether(outputs);
  if (committed.failed != nullptr)
    failRun(committed.failed->displayName() + ": " + committed.cause);
  // Something left behind is not a failure: the outputs are in place, so it is only reported and
  // the run goes on.
  if (!committed.leftBehind.empty()) {
    const std::string note = std::string(findName) + ": " + committed.leftBehind + "\n";
    (void)writeFully(STDERR_FILENO, note.data(), note.size());
  }
  noteChart(files_.empty() ? single.displayName() : options_.chart, summary_);
}

void noteChart(const std::string& displayName, const ChartSummary& summary) {
  // The note is for someone watching a terminal; when standard error is redirected, nothing is
  // written.
  if (::isatty(STDERR_FILENO) != 1) return;
  const auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string note = std::string(findName) + ": chart " + validUtf8(displayName) + ": ";
  // The page count is left out for a single page. Three pages might read "3 pages, 120 stars
  // drawn, 45 labelled (2 without room)".
  if (summary.pages != 1) note += count(summary.pages, "page", "pages") + ", ";
  note += count(summary.drawn, "star", "stars") + " drawn, " + std::to_string(summary.labelled) +
          " labelled";
  if (summary.unlabelled > 0) note += " (" + std::to_string(summary.unlabelled) + " without room)";
  note += "\n";
  (void)writeFully(STDERR_FILENO, note.data(), note.size());
}

}  // namespace vesk
