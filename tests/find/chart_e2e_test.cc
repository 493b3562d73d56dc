// The built vesk-find drawing finding charts: where the stars land, the
// files it writes (and does not), the formats, and the names it refuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "find/find_test_support.h"
#include "sky/tangent_plane.h"

namespace vesk::findtest {
namespace {

const std::string tryHelp = "Try 'vesk-find --help'.\n";
const std::string sample = VESK_SAMPLE_DIR;

// The belt of Orion: a cone of 1.5 degrees around 5h36m, -1d12'.
const std::vector<std::string> beltQuery = {"--catalogue", sample, "--radius",
                                            "1.5d",        "5:36", "-1:12"};
const std::string beltTitle = "Cone of radius 1.5° around 5h36m00.00s -1°12′00.0″";

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The three stars of the belt as sample/bright.csv gives them.
struct BeltStar {
  const char* name;
  double raDeg;
  double decDeg;
};
const BeltStar belt[] = {
    {"Mintaka", 83.001667, -0.299083},
    {"Alnilam", 84.053375, -1.201917},
    {"Alnitak", 85.189667, -1.942583},
};

// Where the chart puts a star: the plot (640 across, its top left corner at
// 60, 80) holds 1.08 tan 1.5 degrees of the tangent plane on each side of
// the centre, east to the left, north up.
struct Pixel {
  double x;
  double y;
};
Pixel beltPixelOf(double raDeg, double decDeg) {
  const double halfWidth = 1.08 * std::tan(1.5 * std::numbers::pi / 180);
  const double scale = 320 / halfWidth;
  const std::optional<TangentPoint> point = TangentPlane(84, -1.2).project({raDeg, decDeg});
  EXPECT_TRUE(point.has_value());
  return {380 - point->xi * scale, 400 - point->eta * scale};
}

TEST(ChartE2e, TheBeltOfOrion) {
  TempDir dir;
  const ProgramRun run = runFind(with(beltQuery, {"--chart", dir.file("belt.png")}));
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("", run.errors);
  EXPECT_EQ("", run.output);  // a chart alone: no table
  EXPECT_EQ((std::vector<std::string>{"belt.png"}), namesIn(dir.path()));
  const PngImage image = readPng(readFile(dir.file("belt.png")));
  ASSERT_EQ(760, image.width);
  ASSERT_EQ(840, image.height);

  std::vector<Pixel> pixels;
  for (const BeltStar& star : belt) {
    SCOPED_TRACE(star.name);
    const Pixel at = beltPixelOf(star.raDeg, star.decDeg);
    pixels.push_back(at);
    EXPECT_TRUE(image.darkAround(at.x, at.y, 3));
    // Where a chart with east to the right would put it, there is no star.
    EXPECT_TRUE(image.noDarkAround(760 - at.x, at.y, 3));
  }
  // From Mintaka in the north-west to Alnitak in the south-east: right to
  // left, top to bottom.
  EXPECT_GT(pixels[0].x, pixels[1].x + 50);
  EXPECT_GT(pixels[1].x, pixels[2].x + 50);
  EXPECT_LT(pixels[0].y, pixels[1].y - 50);
  EXPECT_LT(pixels[1].y, pixels[2].y - 50);

  int light = 0;
  int all = 0;
  for (int y = 0; y < image.height; y += 2) {
    for (int x = 0; x < image.width; x += 2) {
      ++all;
      if (image.at(x, y).light()) ++light;
    }
  }
  EXPECT_GT(light, all * 9 / 10);
  EXPECT_TRUE(image.at(380, 120).light());  // the sky north of the centre
  EXPECT_TRUE(image.at(5, 5).light());      // the page's corner
}

TEST(ChartE2e, TheTableTooWithOutputOrFormat) {
  TempDir dir;
  const ProgramRun table = runFind(with(beltQuery, {"--format", "csv"}));
  ASSERT_EQ(0, table.status) << table.errors;
  const ProgramRun both =
      runFind(with(beltQuery, {"--format", "csv", "--chart", dir.file("belt.svg")}));
  EXPECT_EQ(0, both.status) << both.errors;
  EXPECT_EQ(table.output, both.output);
  EXPECT_TRUE(readFile(dir.file("belt.svg")).starts_with("<?xml"));

  const ProgramRun files =
      runFind(with(beltQuery, {"--output", dir.file("belt.csv"), "--chart", dir.file("belt.pdf")}));
  EXPECT_EQ(0, files.status) << files.errors;
  EXPECT_EQ("", files.output);
  EXPECT_EQ(table.output, readFile(dir.file("belt.csv")));
  EXPECT_TRUE(readFile(dir.file("belt.pdf")).starts_with("%PDF-"));
  EXPECT_EQ((std::vector<std::string>{"belt.csv", "belt.pdf", "belt.svg"}), namesIn(dir.path()));
}

// The full path of a program on PATH, empty when there is none.
std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = directory + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

TEST(ChartE2e, SvgIsXmlWithTheTitle) {
  TempDir dir;
  const ProgramRun table = runFind(with(beltQuery, {"--format", "csv"}));
  const ProgramRun run = runFind(with(beltQuery, {"--chart", dir.file("belt.svg")}));
  ASSERT_EQ(0, run.status) << run.errors;
  const std::string svg = readFile(dir.file("belt.svg"));
  EXPECT_NE(std::string::npos, svg.find("<title>" + beltTitle + "</title>"));
  const std::string stars = std::to_string(lineCount(table.output) - 1);
  EXPECT_NE(std::string::npos,
            svg.find("<desc>Catalogue sample · " + stars + " stars · combined magnitude</desc>"));
  const std::string xmllint = onPath("xmllint");
  if (xmllint.empty()) GTEST_SKIP() << "xmllint is not installed";
  Launch check;
  check.program = xmllint;
  check.arguments = {"--noout", dir.file("belt.svg")};
  const ProgramRun parsed = runProgram(check);
  EXPECT_EQ(0, parsed.status);
  EXPECT_EQ("", parsed.errors);
}

// A PDF text string written as hexadecimal UTF-16 (with its byte-order
// mark), as UTF-8; the characters of our titles are all in the first plane.
std::string fromPdfHex(const std::string& hex) {
  std::string text;
  for (std::size_t at = 4; at + 4 <= hex.size(); at += 4) {
    const auto unit = static_cast<unsigned>(std::stoul(hex.substr(at, 4), nullptr, 16));
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else if (unit < 0x800) {
      text += static_cast<char>(0xC0 | (unit >> 6));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (unit >> 12));
      text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return text;
}

TEST(ChartE2e, PdfIsAPdfWithTheTitle) {
  TempDir dir;
  const ProgramRun run = runFind(with(beltQuery, {"--chart", dir.file("belt.pdf")}));
  ASSERT_EQ(0, run.status) << run.errors;
  const std::string pdf = readFile(dir.file("belt.pdf"));
  EXPECT_TRUE(pdf.starts_with("%PDF-"));
  EXPECT_NE(std::string::npos, pdf.find("%%EOF"));
  const std::size_t title = pdf.find("/Title <FEFF");
  ASSERT_NE(std::string::npos, title);
  const std::size_t start = title + 8;
  EXPECT_EQ(beltTitle, fromPdfHex(pdf.substr(start, pdf.find('>', start) - start)));
  EXPECT_NE(std::string::npos, pdf.find("/Creator (vesk-find 1.3)"));
}

TEST(ChartE2e, NamesRefused) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), {{100467846, 32000000, 131123}});
  const std::string cfg = readFile(dir.file("cat/vesk.cfg"));
  // A link that ends in .png but is the catalogue's vesk.cfg.
  ASSERT_EQ(0, ::symlink(dir.file("cat/vesk.cfg").c_str(), dir.file("cfg.png").c_str()));
  std::filesystem::create_directories(dir.file("out"));
  struct Case {
    std::vector<std::string> arguments;
    std::string want;
  };
  const Case cases[] = {
      {{"--chart", dir.file("cfg.png")},
       "vesk-find: --chart: '" + dir.file("cfg.png") + "' is a file of the catalogue\n"},
      {{"--format", "csv", "--output", dir.file("out/same.png"), "--chart",
        dir.file("out/same.png")},
       "vesk-find: --chart: '" + dir.file("out/same.png") + "' is the --output file too\n"},
      {{"--chart", dir.file("out/chart.jpg")},
       "vesk-find: --chart: '" + dir.file("out/chart.jpg") +
           "' is not a chart file name (end it in .svg, .png or .pdf)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const ProgramRun run = runFind(
        with({"--catalogue", dir.file("cat"), "--box", "1d", "18:36:20", "-0:30"}, c.arguments));
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(c.want + tryHelp, run.errors);
    EXPECT_EQ("", run.output);
    EXPECT_TRUE(namesIn(dir.file("out")).empty());
    EXPECT_EQ(cfg, readFile(dir.file("cat/vesk.cfg")));
  }
}

TEST(ChartE2e, AChartThatCannotBeWrittenLeavesNothing) {
  TempDir dir;
  const ProgramRun missing = runFind(
      with(beltQuery, {"--output", dir.file("belt.csv"), "--chart", dir.file("no/belt.png")}));
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(
      "vesk-find: " + dir.file("no/belt.png") + ": cannot be written (No such file or directory)\n",
      missing.errors);
  EXPECT_TRUE(namesIn(dir.path()).empty());

  // An older chart stays as it was when the catalogue cannot be read.
  writeFile(dir.file("old.png"), "old");
  const ProgramRun broken = runFind({"--catalogue", dir.file("nowhere"), "--radius", "1d",
                                     "--chart", dir.file("old.png"), "1h", "2"});
  EXPECT_EQ(1, broken.status);
  EXPECT_EQ("old", readFile(dir.file("old.png")));
  EXPECT_EQ((std::vector<std::string>{"old.png"}), namesIn(dir.path()));
}

}  // namespace
}  // namespace vesk::findtest
