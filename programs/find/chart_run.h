#pragma once

#include <string>

#include "find/charts/chart_drawing.h"
#include "find/charts/chart_stars.h"
#include "find/find_options.h"
#include "search/star_batch.h"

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

// On the error stream when it is a terminal, what a chart file written
// holds: "vesk-find: chart belt.png: 87 stars drawn, 5 labelled", with the
// pages of a file of several and the labels that found no room.
void noteChart(const std::string& displayName, const ChartSummary& summary);

}  // namespace vesk
