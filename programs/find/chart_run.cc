#include "find/chart_run.h"

#include <unistd.h>

#include "cli/program_frame.h"
#include "find/charts/chart_stars.h"
#include "find/tables/table_text.h"
#include "text/descriptor_io.h"

namespace vesk {

ChartSink::ChartSink(const FindOptions& options, StarSink* table)
    : options_(options), table_(table), stars_(options.band, options.chartSettings.limit) {}

void ChartSink::prepare(StarBatch& batch) {
  if (table_ != nullptr) table_->prepare(batch);
}

bool ChartSink::take(StarBatch& batch) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const std::int64_t id = batch.ids[i];
    stars_.add({{batch.ra[i], batch.spd[i], batch.magWord[i]},
                starZone(id),
                starRecord(id),
                batch.distArcsec.empty() ? 0.0 : batch.distArcsec[i],
                batch.paDeg.empty() ? 0.0 : batch.paDeg[i]});
  }
  return table_ == nullptr || table_->take(batch);
}

std::string ChartSink::draw(const std::string& displayName, ChartSummary& summary) {
  const ChartPage page{chartQueryOf(options_), stars_.select(), std::nullopt};
  std::string bytes;
  const std::string cause =
      drawChart(page, *chartFormatOfFileName(options_.chart), page.query.creator, bytes, &summary);
  if (!cause.empty()) failRun(displayName + ": " + cause);
  return bytes;
}

void noteChart(const std::string& displayName, const ChartSummary& summary) {
  if (::isatty(STDERR_FILENO) != 1) return;
  const auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string note = std::string(findName) + ": chart " + validUtf8(displayName) + ": ";
  if (summary.pages != 1) note += count(summary.pages, "page", "pages") + ", ";
  note += count(summary.drawn, "star", "stars") + " drawn, " + std::to_string(summary.labelled) +
          " labelled";
  if (summary.unlabelled > 0) note += " (" + std::to_string(summary.unlabelled) + " without room)";
  note += "\n";
  (void)writeFully(STDERR_FILENO, note.data(), note.size());
}

}  // namespace vesk
