// The built vesk-find drawing finding charts: where the stars land, the
// files it writes (and does not), the formats, and the names it refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include "find/find_test_support.h"
#include "sky/tangent_plane.h"
#include "tests/support/program_runner.h"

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

// The value of an attribute of the first element that holds marker, empty
// when there is none.
std::string attributeOf(const std::string& svg, const std::string& marker,
                        const std::string& attribute) {
  const std::size_t at = svg.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = svg.rfind('<', at);
  const std::size_t end = svg.find('>', at);
  const std::string element = svg.substr(start, end - start);
  const std::size_t name = element.find(" " + attribute + "=\"");
  if (name == std::string::npos) return {};
  const std::size_t value = name + attribute.size() + 3;
  return element.substr(value, element.find('"', value) - value);
}

// The <text> elements of a group of the SVG, their texts in order.
std::vector<std::string> textsOf(const std::string& svg, const std::string& group) {
  std::vector<std::string> texts;
  const std::size_t begin = svg.find("<g id=\"" + group + "\"");
  if (begin == std::string::npos) return texts;
  const std::size_t end = svg.find("</g>", begin);
  for (std::size_t at = svg.find("<text", begin); at < end; at = svg.find("<text", at + 1)) {
    const std::size_t open = svg.find('>', at) + 1;
    texts.push_back(svg.substr(open, svg.find("</text>", open) - open));
  }
  return texts;
}

// The five brightest stars of the belt labelled: the SVG's text is text,
// the title and the subtitle as well as the labels, and the centre has its
// mark.
TEST(ChartE2e, SvgTextIsText) {
  TempDir dir;
  const ProgramRun brightest =
      runFind(with(beltQuery, {"--sort", "combined", "--max", "5", "--columns", "mag_combined",
                               "--format", "csv"}));
  ASSERT_EQ(0, brightest.status) << brightest.errors;
  const ProgramRun run =
      runFind(with(beltQuery, {"--chart", dir.file("belt.svg"), "--chart-labels", "5"}));
  ASSERT_EQ(0, run.status) << run.errors;
  const std::string svg = readFile(dir.file("belt.svg"));
  const std::vector<std::string> title = textsOf(svg, "title");
  ASSERT_EQ(2u, title.size());
  EXPECT_EQ(beltTitle, title[0]);
  EXPECT_TRUE(title[1].starts_with("Catalogue sample · ")) << title[1];
  std::vector<std::string> magnitudes;
  for (const auto& row : csvRows(brightest.output)) magnitudes.push_back(row.at("mag_combined"));
  EXPECT_EQ(magnitudes, textsOf(svg, "labels"));
  EXPECT_GE(textsOf(svg, "grid-labels").size(), 4u);
  const std::size_t centre = svg.find("<g id=\"centre\"");
  ASSERT_NE(std::string::npos, centre);
  const std::string marks = svg.substr(centre, svg.find("</g>", centre) - centre);
  EXPECT_EQ(4, std::count(marks.begin(), marks.end(), '/'));  // four arms, each "<path .../>"
  EXPECT_NE(std::string::npos, marks.find("M385 400L396 400"));
  EXPECT_NE(std::string::npos, marks.find("M380 405L380 416"));
}

// Where Mintaka lands, the chart flipped east to west, turned, or both: on
// the plane it lies at (xi, eta) from the centre, and the page puts (u, v)
// at 380 + u s, 400 - v s.
TEST(ChartE2e, FlipAndRotationByWhereAStarLands) {
  TempDir dir;
  const ProgramRun table = runFind(with(beltQuery, {"--format", "csv", "--columns", "id,ra,dec"}));
  ASSERT_EQ(0, table.status) << table.errors;
  std::string mintaka;
  for (const auto& row : csvRows(table.output)) {
    if (std::fabs(std::stod(row.at("ra")) - belt[0].raDeg) < 1e-3 &&
        std::fabs(std::stod(row.at("dec")) - belt[0].decDeg) < 1e-3) {
      mintaka = row.at("id");
    }
  }
  ASSERT_FALSE(mintaka.empty());
  const double halfWidth = 1.08 * std::tan(1.5 * std::numbers::pi / 180);
  const double s = 320 / halfWidth;
  const std::optional<TangentPoint> at =
      TangentPlane(84, -1.2).project({belt[0].raDeg, belt[0].decDeg});
  ASSERT_TRUE(at.has_value());
  const double xi = at->xi;
  const double eta = at->eta;
  struct Case {
    std::vector<std::string> options;
    double u;
    double v;
  };
  const Case cases[] = {
      {{}, -xi, eta},                                        // east left, north up
      {{"--chart-flip"}, xi, eta},                           // east right
      {{"--chart-rotate", "90"}, eta, xi},                   // east up, north right
      {{"--chart-rotate", "90", "--chart-flip"}, -eta, xi},  // east up, north left
      {{"--chart-rotate", "180"}, xi, -eta},                 // south up
      {{"--chart-rotate=-90"}, -eta, -xi},                   // west up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "plain" : c.options.front() + " " + c.options.back());
    std::vector<std::string> arguments = with(beltQuery, {"--chart", dir.file("belt.svg")});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = runFind(arguments);
    ASSERT_EQ(0, run.status) << run.errors;
    const std::string svg = readFile(dir.file("belt.svg"));
    const std::string marker = "id=\"star-" + mintaka + "\"";
    EXPECT_NEAR(380 + c.u * s, std::stod(attributeOf(svg, marker, "cx")), 0.006);
    EXPECT_NEAR(400 - c.v * s, std::stod(attributeOf(svg, marker, "cy")), 0.006);
  }
}

TEST(ChartE2e, SizesAndResolutions) {
  TempDir dir;
  struct Case {
    std::vector<std::string> options;
    int width;
    int height;
  };
  const Case cases[] = {
      {{}, 760, 840},
      {{"--chart-dpi", "192"}, 1520, 1680},
      {{"--chart-size", "1000x700"}, 1000, 700},
      {{"--chart-size", "500x400", "--chart-dpi", "48"}, 250, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<std::string> arguments = with(beltQuery, {"--chart", dir.file("belt.png")});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = runFind(arguments);
    ASSERT_EQ(0, run.status) << run.errors;
    const PngImage image = readPng(readFile(dir.file("belt.png")));
    EXPECT_EQ(c.width, image.width);
    EXPECT_EQ(c.height, image.height);
  }
  const ProgramRun svg =
      runFind(with(beltQuery, {"--chart", dir.file("belt.svg"), "--chart-size", "900x600"}));
  ASSERT_EQ(0, svg.status) << svg.errors;
  EXPECT_NE(
      std::string::npos,
      readFile(dir.file("belt.svg")).find("width=\"900\" height=\"600\" viewBox=\"0 0 900 600\""));
}

// The output of a program on PATH, run on arguments; nothing when there is
// no such program.
std::optional<ProgramRun> runTool(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  const std::string path = onPath(program);
  if (path.empty()) return std::nullopt;
  Launch launch;
  launch.program = path;
  launch.arguments = arguments;
  return runProgram(launch);
}

TEST(ChartE2e, PdfPagesInMillimetres) {
  TempDir dir;
  struct Case {
    std::vector<std::string> options;
    const char* size;
  };
  const Case cases[] = {
      {{}, "Page size:       595.276 x 841.89 pts (A4)"},
      {{"--chart-size", "148x210"}, "Page size:       419.528 x 595.276 pts\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<std::string> arguments = with(beltQuery, {"--chart", dir.file("belt.pdf")});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = runFind(arguments);
    ASSERT_EQ(0, run.status) << run.errors;
    const std::optional<ProgramRun> info = runTool("pdfinfo", {dir.file("belt.pdf")});
    if (!info) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_NE(std::string::npos, info->output.find(c.size)) << info->output;
    EXPECT_NE(std::string::npos, info->output.find("Pages:           1\n")) << info->output;
  }
}

// A catalogue directory whose name holds XML's own characters, a control
// character and a byte that is no UTF-8: every format draws it, with
// U+FFFD for the bad bytes and the rest escaped in the SVG.
TEST(ChartE2e, ANameThatIsNotUtf8) {
  TempDir dir;
  const std::string name = "cat<&\x01\xFF";
  writeCatalogue(dir.file(name), {{100467846, 32000000, 131123}});
  for (const char* file : {"c.svg", "c.png", "c.pdf"}) {
    SCOPED_TRACE(file);
    const ProgramRun run = runFind({"--catalogue", dir.file(name), "--box", "1d", "--chart",
                                    dir.file(file), "18:36:20", "-0:30"});
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("", run.errors);
  }
  const std::string svg = readFile(dir.file("c.svg"));
  EXPECT_NE(std::string::npos,
            svg.find("<desc>Catalogue cat&lt;&amp;\xEF\xBF\xBD\xEF\xBF\xBD · 1 star · "));
  ASSERT_EQ(2u, textsOf(svg, "title").size());
  EXPECT_TRUE(
      textsOf(svg, "title")[1].starts_with("Catalogue cat&lt;&amp;\xEF\xBF\xBD\xEF\xBF\xBD"));
  if (const std::optional<ProgramRun> xmllint =
          runTool("xmllint", {"--noout", dir.file("c.svg")})) {
    EXPECT_EQ(0, xmllint->status) << xmllint->errors;
  }
  // The PDF's Subject in UTF-16: "cat<&", U+0001 and U+FFFD.
  const std::string pdf = readFile(dir.file("c.pdf"));
  EXPECT_NE(std::string::npos, pdf.find("006300610074003C00260001FFFD")) << pdf.substr(0, 2000);
  EXPECT_EQ(760, readPng(readFile(dir.file("c.png"))).width);
}

// On a terminal, the error stream says what the chart holds; elsewhere
// nothing (as every other test here sees).
TEST(ChartE2e, ATerminalHearsWhatTheChartHolds) {
  TempDir dir;
  test::ProgramLaunch launch;
  launch.program = VESK_FIND_BINARY;
  launch.arguments = with(beltQuery, {"--chart", dir.file("belt.png"), "--chart-labels", "5"});
  launch.unset = {"VESK_CATALOGUE"};
  launch.withTerminal = true;
  launch.inChild = [] {
    const int terminal = ::open("/dev/tty", O_WRONLY);
    if (terminal >= 0) ::dup2(terminal, 2);
  };
  const test::ProgramOutcome run = test::runProgram(launch);
  EXPECT_EQ(0, run.status);
  // Then what was searched, the stars found without a table.
  EXPECT_EQ("vesk-find: chart " + dir.file("belt.png") +
                ": 16 stars drawn, 5 labelled\n"
                "vesk-find: a cone of radius 1.5 deg around 05:36:00.000 -01:12:00.00 "
                "(84.0000000 -1.2000000 deg): 16 stars\n",
            run.terminal);
}

// The belt's three stars as a target list, named.
const std::string beltTargets =
    "name,ra,dec\n"
    "Mintaka,83.001667,-0.299083\n"
    "Alnilam,84.053375,-1.201917\n"
    "Alnitak,85.189667,-1.942583\n";

std::vector<std::string> crossMatchOf(const std::string& targets, std::vector<std::string> more) {
  std::vector<std::string> arguments = {"--catalogue",   sample, "--targets", targets,
                                        "--name-column", "name", "--radius",  "30m"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The ids of the stars ringed on a page: the centres of the marks' circles,
// each matched to the star's circle at the same place.
std::set<std::string> ringedStars(const std::string& svg) {
  std::set<std::string> ids;
  const std::size_t marks = svg.find("<g id=\"marks\"");
  const std::string ringsText = svg.substr(marks, svg.find("</g>", marks) - marks);
  for (std::size_t at = ringsText.find("<circle"); at != std::string::npos;
       at = ringsText.find("<circle", at + 1)) {
    const std::string cx = attributeOf(ringsText.substr(at), "<circle", "cx");
    const std::string cy = attributeOf(ringsText.substr(at), "<circle", "cy");
    const std::size_t stars = svg.find("<g id=\"stars\"");
    const std::size_t star = svg.find("cx=\"" + cx + "\" cy=\"" + cy + "\"", stars);
    if (star == std::string::npos) continue;
    ids.insert(attributeOf(svg.substr(svg.rfind('<', star)), "<circle", "id"));
  }
  return ids;
}

// A page per target: in one PDF, three pages for three targets; with %s a
// file per target, named by the target, its matches ringed and labelled
// with its name; --chart-max-pages keeps to the first.
TEST(ChartE2e, ACrossMatchsPages) {
  TempDir dir;
  writeFile(dir.file("belt.csv"), beltTargets);
  const ProgramRun pdf =
      runFind(crossMatchOf(dir.file("belt.csv"), {"--chart", dir.file("belt.pdf")}));
  ASSERT_EQ(0, pdf.status) << pdf.errors;
  EXPECT_EQ("", pdf.output);  // the chart alone
  if (const std::optional<ProgramRun> info = runTool("pdfinfo", {dir.file("belt.pdf")})) {
    EXPECT_NE(std::string::npos, info->output.find("Pages:           3\n")) << info->output;
    EXPECT_NE(std::string::npos,
              info->output.find("Title:           Finding charts of " + dir.file("belt.csv")))
        << info->output;
  }

  const ProgramRun table = runFind(crossMatchOf(dir.file("belt.csv"), {"--format", "csv"}));
  ASSERT_EQ(0, table.status) << table.errors;
  const ProgramRun each = runFind(
      crossMatchOf(dir.file("belt.csv"), {"--chart", dir.file("%d-%s.svg"), "--chart-labels", "50",
                                          "--chart-label-by", "name", "--format", "csv"}));
  ASSERT_EQ(0, each.status) << each.errors;
  EXPECT_EQ(table.output, each.output);  // the same table beside the charts
  EXPECT_EQ((std::vector<std::string>{"1-Mintaka.svg", "2-Alnilam.svg", "3-Alnitak.svg", "belt.csv",
                                      "belt.pdf"}),
            namesIn(dir.path()));
  std::map<std::string, std::set<std::string>> matched;
  for (const auto& row : csvRows(table.output)) {
    matched[row.at("target_name")].insert("star-" + row.at("id"));
  }
  const std::map<std::string, std::string> files = {
      {"Mintaka", "1-Mintaka.svg"}, {"Alnilam", "2-Alnilam.svg"}, {"Alnitak", "3-Alnitak.svg"}};
  for (const char* name : {"Mintaka", "Alnilam", "Alnitak"}) {
    SCOPED_TRACE(name);
    const std::string svg = readFile(dir.file(files.at(name)));
    EXPECT_EQ(matched[name], ringedStars(svg));
    const std::vector<std::string> labels = textsOf(svg, "labels");
    EXPECT_FALSE(labels.empty());
    for (const std::string& label : labels) EXPECT_EQ(name, label);
    EXPECT_TRUE(textsOf(svg, "title").front().starts_with("Target "))
        << textsOf(svg, "title").front();
    EXPECT_NE(std::string::npos, textsOf(svg, "title")[1].find(
                                     std::to_string(matched[name].size()) + " matches within 30′"));
  }

  const ProgramRun first = runFind(crossMatchOf(
      dir.file("belt.csv"), {"--chart", dir.file("first.pdf"), "--chart-max-pages", "1"}));
  ASSERT_EQ(0, first.status) << first.errors;
  if (const std::optional<ProgramRun> info = runTool("pdfinfo", {dir.file("first.pdf")})) {
    EXPECT_NE(std::string::npos, info->output.find("Pages:           1\n")) << info->output;
  }
}

// Names a cross-match's files may not take: the target list, one of the
// catalogue's (through a link), the table's, one that two targets share;
// and a list without a target has nothing to chart. Nothing is written.
TEST(ChartE2e, ACrossMatchsNamesRefused) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), {{100467846, 32000000, 131123}});
  const std::string cfg = readFile(dir.file("cat/vesk.cfg"));
  // A list whose name ends in .png is still a CSV list.
  writeFile(dir.file("list.png"),
            "name,ra,dec\nlist,279.1,-0.5\nsame,279.2,-0.5\nsame,279.3,-0.5\n");
  writeFile(dir.file("none.csv"), "name,ra,dec\n");
  ASSERT_EQ(0, ::symlink(dir.file("cat/vesk.cfg").c_str(), dir.file("x-2.png").c_str()));
  struct Case {
    const char* list;
    std::vector<std::string> arguments;
    std::string want;
    int status;
  };
  const Case cases[] = {
      {"list.png",
       {"--chart", dir.file("%s.png")},
       "vesk-find: --chart: '" + dir.file("list.png") + "' (target 1) is the target list\n" +
           tryHelp,
       2},
      {"list.png",
       {"--chart", dir.file("x-%d.png")},
       "vesk-find: --chart: '" + dir.file("x-2.png") + "' (target 2) is a file of the catalogue\n" +
           tryHelp,
       2},
      {"list.png",
       {"--chart", dir.file("y-%s.png")},
       "vesk-find: --chart: targets 2 and 3 both make '" + dir.file("y-same.png") + "'\n" + tryHelp,
       2},
      {"list.png",
       {"--chart", dir.file("z-%d.png"), "--output", dir.file("z-1.png"), "--format", "csv"},
       "vesk-find: --chart: '" + dir.file("z-1.png") + "' (target 1) is the --output file too\n" +
           tryHelp,
       2},
      {"none.csv",
       {"--chart", dir.file("n.pdf")},
       "vesk-find: " + dir.file("n.pdf") + ": no target to chart (the list has none)\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> arguments = {
        "--catalogue",   dir.file("cat"), "--targets", dir.file(c.list),
        "--name-column", "name",          "--radius",  "1m"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = runFind(arguments);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.want, run.errors);
    EXPECT_EQ("", run.output);
  }
  EXPECT_EQ(cfg, readFile(dir.file("cat/vesk.cfg")));
  EXPECT_EQ((std::vector<std::string>{"cat", "list.png", "none.csv", "x-2.png"}),
            namesIn(dir.path()));
}

}  // namespace
}  // namespace vesk::findtest
