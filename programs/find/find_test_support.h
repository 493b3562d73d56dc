#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "tableout/table_writer.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk::findtest {

// A directory of its own for one test, removed with everything in it.
using TempDir = test::ScratchDir;

// How a built program is started: in a session of its own, standard input
// from /dev/null, VESK_CATALOGUE unset unless environment sets it.
struct Launch {
  std::string program = VESK_FIND_BINARY;
  std::vector<std::string> arguments;
  std::string directory;  // the working directory; empty: the test's own
  std::vector<std::pair<std::string, std::string>> environment;
  // A raw pseudo-terminal as the controlling terminal, with terminalInput
  // waiting in its input.
  bool withTerminal = false;
  std::string terminalInput;
  bool errorsToTerminal = false;  // with withTerminal: the error stream goes to it too
};

struct ProgramRun {
  int status = -1;  // 128 + signal when killed
  std::string output;
  std::string errors;
  std::string terminal;  // what the program wrote to the terminal
};

ProgramRun runProgram(const Launch& launch);
// vesk-find with arguments, in directory.
ProgramRun runFind(const std::vector<std::string>& arguments, const std::string& directory = "");

// Files as bytes.
using test::readFile;
using test::writeFile;
// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& directory);

// A catalogue written byte by byte into directory, as the tools write one.
using test::writeCatalogue;

// A record of a catalogue, read back from its star file.
struct CatalogueStar {
  StarRecord record;
  int zoneIndex;
  std::int64_t recordNumber;  // from 1
  std::int64_t id() const { return zoneIndex * 1000000000LL + recordNumber; }
};
// Every record of every star file in zoneDirectory, zone by zone.
std::vector<CatalogueStar> readEveryRecord(const std::string& zoneDirectory);

// A CSV table with a header line: each row by column name.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text);

// One line of vesk's decimal listing ("-0"): right ascension and declination
// in degrees (5 decimals), red and blue magnitude (2 decimals).
struct DecimalLine {
  double raDeg;
  double decDeg;
  double red;
  double blue;
};
std::vector<DecimalLine> decimalLines(const std::string& listing);

// A PNG image read back with cairo, its pixels as red, green and blue, 0 to
// 255, row by row; width and height 0 when the bytes are not a PNG image.
struct Rgb {
  int red;
  int green;
  int blue;
  bool dark() const { return red < 90 && green < 90 && blue < 90; }
  bool light() const { return red > 200 && green > 200 && blue > 200; }
};
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  // The pixel that covers the point (x, y) of the page, white outside it.
  Rgb at(double x, double y) const;
  // Whether every pixel within radius (pixels) of the point is dark, or
  // whether none is.
  bool darkAround(double x, double y, int radius) const;
  bool noDarkAround(double x, double y, int radius) const;
};
PngImage readPng(const std::string& bytes);

// The distance (arcseconds) and position angle (degrees east of north, 0 to
// 360) of point 2 seen from point 1, written out on their own: the haversine
// formula and the bearing from the spherical triangle.
struct Independent {
  double distArcsec;
  double paDeg;
};
Independent independentSeparation(double ra1Deg, double dec1Deg, double ra2Deg, double dec2Deg);

// A table writer's bytes, kept.
class StringSink : public TextSink {
 public:
  void write(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace vesk::findtest
