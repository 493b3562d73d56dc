#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_layout.h"
#include "chart/chart_query.h"
#include "chart/chart_settings.h"

// The finding charts of a query or of a cross-match's targets, as a whole
// file of SVG, PNG or PDF.

namespace vesk {

// The format that a chart file's name asks for; nothing for any other name.
std::optional<ChartFormat> chartFormatOfFileName(std::string_view fileName);

// What a chart file shows.
struct ChartSummary {
  std::size_t pages = 0;
  std::size_t drawn = 0;       // stars with a dot, over every page
  std::size_t labelled = 0;    // labels placed
  std::size_t unlabelled = 0;  // labels without room
};

// A chart file made page by page: one page for SVG and PNG, as many as
// come for PDF, each laid out and drawn as it comes (so that memory holds
// one page at a time). Prints nothing.
class ChartFile {
 public:
  // creator is the program and its version (a PDF's Creator); title names a
  // PDF of several pages (its Title), whose first page's title is its
  // Title otherwise.
  ChartFile(ChartFormat format, std::string creator, std::string title = {});
  ~ChartFile();
  ChartFile(const ChartFile&) = delete;
  ChartFile& operator=(const ChartFile&) = delete;

  void add(const ChartPage& page);
  // The file's bytes: gives an empty text when that worked, else cairo's
  // cause in words ("cannot be drawn (out of memory)"), bytes then empty.
  std::string finish(std::string& bytes);
  const ChartSummary& summary() const { return summary_; }

 private:
  struct Pdf;
  ChartFormat format_;
  std::string creator_;
  std::string title_;
  std::unique_ptr<TextMeter> meter_;
  std::unique_ptr<Pdf> pdf_;
  std::string bytes_;
  std::string failure_;
  ChartSummary summary_;
};

// The chart of one page as a file's bytes; the cause of a failure as
// ChartFile gives it.
std::string drawChart(const ChartPage& page, ChartFormat format, const std::string& creator,
                      std::string& bytes, ChartSummary* summary = nullptr);

}  // namespace vesk
