/*
 * Runs built programs for the tests and turns what they leave behind into values a test can
 * compare: star files, CSV text, fixed-column listings and PNG images. Runs go through the shared
 * runner in test::, and runFind just fills a Launch and hands it to runProgram. The readers work
 * on bytes or text already in memory, except namesIn and readEveryRecord, which go to disk
 * themselves. independentSeparation calls none of the others, so its angles can serve as a second
 * opinion. Nothing is kept between calls.
 */
#include "find/find_test_support.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace vesk::findtest {

namespace {

// Reads four bytes, most significant first, as a signed number: FF FF FF FE gives -2. The caller
// must ensure that at + 4 does not pass the end of bytes.
std::int32_t wordAt(const std::string& bytes, std::size_t at) {
  std::uint32_t u = 0;
  // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and overwrite
  // the higher bits already gathered.
  for (std::size_t i = 0; i < 4; ++i) u = (u << 8) | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<std::int32_t>(u);
}

}  // namespace

std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting is what makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

ProgramRun runProgram(const Launch& launch) {
  test::ProgramLaunch program;
  program.program = launch.program;
  program.arguments = launch.arguments;
  program.directory = launch.directory;
  // A VESK_CATALOGUE inherited from the shell that runs the tests would otherwise reach the
  // program and change its result.
  program.unset = {"VESK_CATALOGUE"};
  for (const auto& [name, value] : launch.environment)
    program.environment.push_back(name + "=" + value);
  program.withTerminal = launch.withTerminal;
  program.terminalInput = launch.terminalInput;
  program.errorsToTerminal = launch.errorsToTerminal;
  const test::ProgramOutcome outcome = test::runProgram(program);
  return {outcome.status, outcome.output, outcome.errors, outcome.terminal};
}

ProgramRun runFind(const std::vector<std::string>& arguments, const std::string& directory) {
  Launch launch;
  launch.arguments = arguments;
  launch.directory = directory;
  return runProgram(launch);
}

std::vector<CatalogueStar> readEveryRecord(const std::string& zoneDirectory) {
  std::vector<CatalogueStar> all;
  for (int k = 0; k < zoneCount; ++k) {
    const std::string bytes = readFile(zoneDirectory + "/" + starFileName(zoneNumberOf(k)));
    // Stops before an incomplete record at the end of the file. Record numbers start again at 1 in
    // each zone: offset 2 * recordBytes is record 3.
    for (std::size_t at = 0; at + recordBytes <= bytes.size(); at += recordBytes) {
      all.push_back({{wordAt(bytes, at), wordAt(bytes, at + 4), wordAt(bytes, at + 8)},
                     k,
                     static_cast<std::int64_t>(at / recordBytes) + 1});
    }
  }
  return all;
}

std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
  std::vector<std::map<std::string, std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> names;
  // Splits at every comma and knows no quoting. Empty fields are kept: "a,,b" gives "a", "" and
  // "b", and an empty line gives one empty field.
  const auto split = [](const std::string& l) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = l.find(',', start);
      fields.push_back(l.substr(start, comma - start));
      if (comma == std::string::npos) return fields;
      start = comma + 1;
    }
  };
  if (!std::getline(lines, line)) return rows;
  names = split(line);
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = split(line);
    std::map<std::string, std::string> row;
    // A short row simply lacks the last columns, and fields beyond the header are dropped.
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

std::vector<DecimalLine> decimalLines(const std::string& listing) {
  std::vector<DecimalLine> lines;
  std::istringstream in(listing);
  std::string line;
  // "(I10,2F12.5,5X,2F6.2)"
  while (std::getline(in, line)) {
    // The format fills 10 + 2 * 12 + 5 + 2 * 6 = 51 columns, so a shorter line cannot hold both
    // magnitudes and is skipped. The fields start at columns 10, 22, 39 and 45, counted from 0.
    if (line.size() < 51) continue;
    lines.push_back({std::strtod(line.substr(10, 12).c_str(), nullptr),
                     std::strtod(line.substr(22, 12).c_str(), nullptr),
                     std::strtod(line.substr(39, 6).c_str(), nullptr),
                     std::strtod(line.substr(45, 6).c_str(), nullptr)});
  }
  return lines;
}

namespace {

struct PngSource {
  const std::string* bytes;
  std::size_t offset;
};

cairo_status_t readPngBytes(void* closure, unsigned char* data, unsigned int length) {
  PngSource& source = *static_cast<PngSource*>(closure);
  // Either the full length is copied or nothing is. Since offset never passes the size, the
  // unsigned subtraction cannot wrap.
  if (source.bytes->size() - source.offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source.bytes->data() + source.offset, length);
  source.offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PngImage readPng(const std::string& bytes) {
  PngSource source{&bytes, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPngBytes, &source);
  PngImage image;
  // On failure cairo returns a surface in an error state, not null, so it is still destroyed below
  // while image stays 0 by 0.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    // Convert whatever format cairo chose to opaque RGB by painting on white.
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    cairo_surface_t* rgb =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // cairo requires a flush before the pixels are read directly, or pending drawing might be
    // missing.
    cairo_surface_flush(rgb);
    const unsigned char* data = cairo_image_surface_get_data(rgb);
    const int stride = cairo_image_surface_get_stride(rgb);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        std::uint32_t word = 0;
        // RGB24 keeps each pixel in a 32-bit word of native byte order, with the top byte unused:
        // low bits FF8000 give 255, 128, 0. Rows are stride bytes apart, which may be more than 4
        // * width.
        std::memcpy(&word, data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, 4);
        image.pixels.push_back({static_cast<int>((word >> 16) & 0xFF),
                                static_cast<int>((word >> 8) & 0xFF),
                                static_cast<int>(word & 0xFF)});
      }
    }
    cairo_surface_destroy(rgb);
  }
  cairo_surface_destroy(surface);
  return image;
}

Rgb PngImage::at(double x, double y) const {
  // floor, not a plain cast, because a cast would turn -0.5 into column 0 instead of a point off
  // the page.
  const auto column = static_cast<int>(std::floor(x));
  const auto row = static_cast<int>(std::floor(y));
  if (column < 0 || row < 0 || column >= width || row >= height) return {255, 255, 255};
  return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(column)];
}

bool PngImage::darkAround(double x, double y, int radius) const {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      // Only offsets inside the circle count: radius 1 tests the centre and its four direct
      // neighbours. A circle reaching past the page fails, as white lies there.
      if (dx * dx + dy * dy <= radius * radius && !at(x + dx, y + dy).dark()) return false;
    }
  }
  return true;
}

bool PngImage::noDarkAround(double x, double y, int radius) const {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      if (dx * dx + dy * dy <= radius * radius && at(x + dx, y + dy).dark()) return false;
    }
  }
  return true;
}

Independent independentSeparation(double ra1Deg, double dec1Deg, double ra2Deg, double dec2Deg) {
  const double rad = std::numbers::pi / 180;
  const double a1 = ra1Deg * rad, d1 = dec1Deg * rad, a2 = ra2Deg * rad, d2 = dec2Deg * rad;
  const double sinHalfDec = std::sin((d2 - d1) / 2);
  const double sinHalfRa = std::sin((a2 - a1) / 2);
  const double h = sinHalfDec * sinHalfDec + std::cos(d1) * std::cos(d2) * sinHalfRa * sinHalfRa;
  // Rounding can lift the root just above 1 for nearly opposite points, where asin would return
  // NaN.
  const double dist = 2 * std::asin(std::min(1.0, std::sqrt(h)));
  double pa =
      std::atan2(std::sin(a2 - a1) * std::cos(d2),
                 std::cos(d1) * std::sin(d2) - std::sin(d1) * std::cos(d2) * std::cos(a2 - a1));
  // atan2 gives -180 to 180 degrees. On the equator, a point slightly to the west comes out as -90
  // and becomes 270.
  if (pa < 0) pa += 2 * std::numbers::pi;
  return {dist / rad * 3600, pa / rad};
}

}  // namespace vesk::findtest
