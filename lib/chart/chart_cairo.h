#pragma once

#include <memory>
#include <string>

#include "chart/chart_picture.h"

// Charts drawn with cairo: the text's measure for every format, and the
// PNG and PDF files.

namespace vesk {

// The font of every chart's text.
inline constexpr const char* chartFontFamily = "DejaVu Sans";

// A text's measure at a size (page units) in the chart's font, from the
// left end of its baseline: its advance and where its ink lies.
struct TextMeasure {
  double advance;
  double inkLeft;
  double inkTop;  // negative: above the baseline
  double inkRight;
  double inkBottom;
};

// Measures texts (well-formed UTF-8) with cairo's font machinery.
class TextMeter {
 public:
  TextMeter();
  ~TextMeter();
  TextMeter(const TextMeter&) = delete;
  TextMeter& operator=(const TextMeter&) = delete;
  TextMeasure measure(const std::string& text, double size, bool bold = false) const;

 private:
  struct Cairo;
  std::unique_ptr<Cairo> cairo_;
};

// The PNG file of a picture, its page scale times as many pixels each way
// as page units. Gives an empty text when that worked, else cairo's cause
// in words ("cannot be drawn (out of memory)"), with bytes then empty.
std::string pngOfPicture(const ChartPicture& picture, double scale, std::string& bytes);

// A PDF file of one or more pages, each a picture in points, written as
// they come.
class PdfCharts {
 public:
  // title and subject for the file's metadata, creator the program.
  PdfCharts(std::string& bytes, const std::string& title, const std::string& subject,
            const std::string& creator);
  ~PdfCharts();
  PdfCharts(const PdfCharts&) = delete;
  PdfCharts& operator=(const PdfCharts&) = delete;
  void page(const ChartPicture& picture);
  // Ends the file: an empty text when every page was drawn and the file
  // written, else cairo's cause in words (bytes then empty).
  std::string finish();

 private:
  struct Cairo;
  std::unique_ptr<Cairo> cairo_;
  std::string& bytes_;
};

// Lets go of what cairo and fontconfig keep for the life of the process
// (fonts and their caches), once no cairo object is left; they load again
// should another chart follow.
void releaseChartFonts();

}  // namespace vesk
