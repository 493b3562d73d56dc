#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/catalogue_files.h"
#include "cli/program_frame.h"
#include "find/charts/chart_drawing.h"
#include "find/cross_match_run.h"
#include "find/find_options.h"
#include "find/query_meta.h"
#include "find/search/box_search.h"
#include "find/search/cone_search.h"
#include "find/search/find_catalogue.h"
#include "find/search/star_order.h"
#include "find/tables/atomic_output.h"
#include "find/tables/table_writer.h"
#include "find/tables/table_writers.h"
#include "text/out_stream.h"
#include "text/run_end.h"

namespace {

// The search, and the table and the chart written: everything in memory
// first, so that a failure leaves nothing written.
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
  vesk::AtomicOutput output(options.output);
  vesk::AtomicOutput chart(drawsChart ? options.chart : "-");
  const auto failed = [](const vesk::AtomicOutput& file, const std::string& cause) {
    vesk::failRun(file.displayName() + ": " + cause);
  };
  const auto outputFailed = [&](const std::string& cause) { failed(output, cause); };
  if (options.writeTable) {
    if (const std::string cause = output.prepare(); !cause.empty()) outputFailed(cause);
    if (vesk::needsRegularFile(options.format) && output.filePath().empty()) {
      vesk::usageError(vesk::findName,
                       "--output: '" + options.output + "' is not a regular file (fits needs one)");
    }
  }
  if (drawsChart) {
    if (const std::string cause = chart.prepare(); !cause.empty()) failed(chart, cause);
  }

  // A cross-match draws no chart.
  if (options.shape == vesk::SearchShape::crossMatch) {
    vesk::crossMatchTable(options, catalogue, output);
    if (const std::string cause = output.commit(); !cause.empty()) outputFailed(cause);
    return;
  }

  std::vector<vesk::FoundStar> stars = options.shape == vesk::SearchShape::box
                                           ? vesk::findBox(options, catalogue)
                                           : vesk::findCone(options, catalogue);
  vesk::sortStars(stars, options.sort);
  if (options.maxRows && static_cast<std::size_t>(*options.maxRows) < stars.size()) {
    stars.resize(static_cast<std::size_t>(*options.maxRows));
  }

  // The chart is drawn before anything is written, so that a failure to
  // draw it leaves no table either.
  std::string chartBytes;
  if (drawsChart) {
    const std::string cause =
        vesk::drawChart(vesk::chartQueryOf(options), stars,
                        *vesk::chartFormatOfFileName(options.chart), chartBytes);
    if (!cause.empty()) failed(chart, cause);
  }

  if (options.writeTable) {
    const std::unique_ptr<vesk::TableWriter> writer = vesk::makeTableWriter(options.format, output);
    writer->begin(vesk::TableDescription{options.columns, vesk::queryMeta(options)});
    std::vector<vesk::Cell> cells(options.columns.size());
    for (const vesk::FoundStar& star : stars) {
      for (std::size_t i = 0; i < options.columns.size(); ++i) {
        cells[i] = vesk::cellOf(options.columns[i], star);
      }
      writer->row(cells);
    }
    writer->end();
    if (const std::string cause = output.commit(); !cause.empty()) outputFailed(cause);
  }
  if (drawsChart) {
    chart.write(chartBytes);
    if (const std::string cause = chart.commit(); !cause.empty()) failed(chart, cause);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return vesk::runProgram({vesk::findName, 1}, [&] {
    findAndWrite(std::vector<std::string>(argv + 1, argv + argc));
    return 0;
  });
}
