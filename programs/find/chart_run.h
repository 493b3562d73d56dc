#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_drawing.h"
#include "chart/chart_stars.h"
#include "find/atomic_output.h"
#include "find/find_options.h"
#include "find/search/find_catalogue.h"
#include "search/star_batch.h"
#include "tablein/target_table.h"

namespace vesk {

// The stars of a cone or a box as the search hands them over, each chosen
// for the chart or passed over at once (so that memory holds what the chart
// draws, whatever the number found), and handed on to the table's rows when
// there is a table.
class ChartSink : public StarSink {
 public:
  // table: the table's rows, or nullptr.
  ChartSink(const FindOptions& options, StarSink* table);
  void prepare(StarBatch& batch) override;
  bool take(StarBatch& batch) override;

  // The chart of every star taken, as the bytes of options' chart file.
  // Ends the run when it cannot be drawn: "vesk-find: FILE: cannot be drawn
  // (...)", FILE the name as given (displayName).
  std::string draw(const std::string& displayName, ChartSummary& summary);

 private:
  const FindOptions& options_;
  StarSink* table_;
  ChartStars stars_;
};

// The charts of a cross-match: a page for each of the first
// --chart-max-pages targets, all in one PDF or a file per target when the
// chart's name holds %d or %s.
class TargetCharts {
 public:
  // With a file per target, each file's name is checked now, a usage error
  // when it is a file of the catalogue, the target list or the --output
  // file, or when two targets make the same name, and each file is made
  // ready (a failure ends the run, naming the file).
  TargetCharts(const FindOptions& options, const FindCatalogue& catalogue,
               const TargetTable& targets);
  ~TargetCharts();
  TargetCharts(const TargetCharts&) = delete;
  TargetCharts& operator=(const TargetCharts&) = delete;

  // Takes the cross-match's rows, keeping the matches of the targets
  // charted (at most mostChartStars each).
  StarSink& matches() { return matches_; }

  // Draws every page, each a cone search of its own around its target, and
  // writes them: into single (made ready) for one file, else into each
  // target's file. Ends the run when the catalogue cannot be read, a page
  // cannot be drawn or there is no target to chart.
  void draw(AtomicOutput& single);

  // Puts every file written into place, and table's (made ready and
  // written) with them, as one result (commitTogether: a failure ends the
  // run, naming the file, with none of them in place), and notes on a
  // terminal what they hold.
  void commit(AtomicOutput& single, AtomicOutput* table);

 private:
  class Matches : public StarSink {
   public:
    explicit Matches(std::size_t targets) : matched_(targets) {}
    bool take(StarBatch& batch) override;
    std::vector<std::vector<std::int64_t>> matched_;
  };

  ChartPage pageOf(std::size_t target) const;

  const FindOptions& options_;
  const FindCatalogue& catalogue_;
  const TargetTable& targets_;
  std::size_t pages_;
  Matches matches_;
  std::vector<std::unique_ptr<AtomicOutput>> files_;  // one per target, or none
  ChartSummary summary_;
  mutable DiskRequests disks_;  // each disk asked for once, for every page
};

// On the error stream when it is a terminal, what a chart file written
// holds: "vesk-find: chart belt.png: 87 stars drawn, 5 labelled", with the
// pages of a file of several and the labels that found no room.
void noteChart(const std::string& displayName, const ChartSummary& summary);

}  // namespace vesk
