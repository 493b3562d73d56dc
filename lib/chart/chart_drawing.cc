/*
 * Lays out chart pages and draws them in the chosen format, gathering the file's bytes until
 * finish hands them over. The first failure is kept and makes add ignore later pages; finish then
 * returns it with no bytes.
 */
#include "chart/chart_drawing.h"

#include "chart/chart_cairo.h"
#include "chart/chart_svg.h"

namespace vesk {

struct ChartFile::Pdf {
  // charts writes into bytes through a reference, so bytes is declared first and outlives it.
  std::string bytes;
  std::unique_ptr<PdfCharts> charts;
};

std::optional<ChartFormat> chartFormatOfFileName(std::string_view fileName) {
  return kindOfFileName<ChartFormat>(chartFormatExtensions, fileName);
}

ChartFile::ChartFile(ChartFormat format, std::string creator, std::string title)
    : format_(format),
      creator_(std::move(creator)),
      title_(std::move(title)),
      meter_(std::make_unique<TextMeter>()) {}

ChartFile::~ChartFile() {
  meter_.reset();
  pdf_.reset();
  // Cairo and fontconfig keep the fonts they load for the life of the
  // process: once every cairo object is gone, they are let go.
  releaseChartFonts();
}

void ChartFile::add(const ChartPage& page) {
  if (!failure_.empty()) return;
  const ChartSize size = chartPageSize(page.query.settings, format_);
  ChartLayout layout = layoutChart(page, size, *meter_);
  ++summary_.pages;
  summary_.drawn += layout.drawn;
  summary_.labelled += layout.labelled;
  summary_.unlabelled += layout.unlabelled;
  switch (format_) {
    case ChartFormat::svg:
      // An SVG or PNG page replaces the one before; only a PDF gathers several.
      bytes_ = svgOfPicture(layout.picture);
      break;
    case ChartFormat::png:
      failure_ = pngOfPicture(layout.picture, page.query.settings.dpi / baseDpi, bytes_);
      break;
    case ChartFormat::pdf:
      // Made at the first page because an empty title takes that page's title and subtitle. With
      // no page at all, finish gives no bytes and no failure.
      if (!pdf_) {
        pdf_ = std::make_unique<Pdf>();
        pdf_->charts = std::make_unique<PdfCharts>(
            pdf_->bytes, title_.empty() ? layout.picture.title : title_,
            title_.empty() ? layout.picture.subtitle : std::string(), creator_);
      }
      pdf_->charts->page(layout.picture);
      break;
  }
}

std::string ChartFile::finish(std::string& bytes) {
  bytes.clear();
  if (failure_.empty() && pdf_) {
    // The file reaches pdf_->bytes only in this call, so the move must follow it.
    failure_ = pdf_->charts->finish();
    bytes_ = std::move(pdf_->bytes);
  }
  if (!failure_.empty()) return failure_;
  bytes = std::move(bytes_);
  return {};
}

std::string drawChart(const ChartPage& page, ChartFormat format, const std::string& creator,
                      std::string& bytes, ChartSummary* summary) {
  ChartFile file(format, creator);
  file.add(page);
  std::string failure = file.finish(bytes);
  // The counts are given even when the drawing failed, the failed page included.
  if (summary != nullptr) *summary = file.summary();
  return failure;
}

}  // namespace vesk
