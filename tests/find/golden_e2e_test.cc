// vesk-find's tables kept byte for byte: the outputs of a set of queries
// (boxes, cones at the poles and across right ascension 0, every sort,
// --max, --mag-limit in every band, every format, subsets of the columns,
// empty results, a table with a chart) on the sample catalogue and on a catalogue
// written here, against the files in find/golden/. Those files hold the
// outputs of the program before its search became a library, with only the
// metadata added since (the frame of the positions and the COOSYS they refer
// to, the catalogue's digest, the rows that --max cut, each FITS column's
// TCOMM); a change of any byte fails. The catalogue's resolved directory, which depends on where
// the test runs, is kept as @CATALOGUE@, and the version as @VERSION@.
//
// VESK_GOLDEN_CAPTURE=DIR writes the outputs into DIR instead (to keep a
// new case), and skips the comparison.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

// Stars written here, the same for ever: a whole sky, the two polar caps
// and a strip across right ascension 0 on the equator (a zone boundary), with
// stars on the poles, on right ascension 0, on other zone boundaries and
// twice at one place, and magnitude words of every kind (a magnitude alone,
// none, 99.0, a missing group of 991-999, negative words).
std::vector<StarRecord> goldenSky() {
  std::uint64_t state = 0x5EED2024;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int32_t>((state >> 33) % bound);
  };
  const auto magWord = [&] {
    const std::int32_t red = 40 + next(150);
    const std::int32_t blue = 40 + next(170);
    std::int32_t word = magWordOf(blue, red);
    switch (next(16)) {
      case 0:
        word = magWordOf(blue, 0);
        break;
      case 1:
        word = magWordOf(0, red);
        break;
      case 2:
        word = 0;
        break;
      case 3:
        word = magWordOf(blue, 990);
        break;
      case 4:
        word = magWordOf(996, red);
        break;
      default:
        break;
    }
    return next(8) == 0 ? -word : word;
  };
  std::vector<StarRecord> stars;
  const auto add = [&](std::int32_t ra, std::int32_t spd) {
    stars.push_back({ra, spd, magWord()});
  };
  constexpr std::int32_t degree = unitsPerDegree;
  for (int i = 0; i < 500; ++i) add(next(fullCircle), next(northPole + 1));
  for (int i = 0; i < 140; ++i) add(next(fullCircle), northPole - next(5 * degree));
  for (int i = 0; i < 140; ++i) add(next(fullCircle), next(5 * degree));
  for (int i = 0; i < 200; ++i) {
    const std::int32_t ra = next(4 * degree) - 2 * degree;
    add(ra < 0 ? ra + fullCircle : ra, equatorSpd - 3 * degree + next(6 * degree));
  }
  for (const std::int32_t ra : {0, 7 * degree, 123 * degree, 300 * degree}) {
    add(ra, northPole);
    add(ra, 0);
  }
  add(0, equatorSpd);
  add(0, equatorSpd - 1);
  add(fullCircle - 1, equatorSpd);
  add(fullCircle - 1, equatorSpd + 50000);
  add(10 * binWidth, equatorSpd + zoneHeight);
  add(10 * binWidth - 1, equatorSpd + zoneHeight - 1);
  stars.push_back(stars[600]);
  stars.push_back(stars[850]);
  stars.push_back(stars[850]);
  return stars;
}

struct GoldenCase {
  const char* name;       // the golden file's name
  const char* catalogue;  // "sample" or "sky" (goldenSky)
  const char* arguments;  // blank-separated
  const char* file;       // the file to compare ("--output" or "--chart"); null: standard output
};

const GoldenCase cases[] = {
    // The sample: a cone and a box around Orion's belt in every format.
    {"s-cone.txt", "sample", "--radius 4d 5:36 -1:12", nullptr},
    {"s-cone.csv", "sample", "--radius 4d --format csv 5:36 -1:12", nullptr},
    {"s-cone.tsv", "sample", "--radius 4d --format tsv 5:36 -1:12", nullptr},
    {"s-cone.ecsv", "sample", "--radius 4d --format ecsv 5:36 -1:12", nullptr},
    {"s-cone.vot", "sample", "--radius 4d --format votable 5:36 -1:12", nullptr},
    {"s-cone.fits", "sample", "--radius 4d --output t.fits 5:36 -1:12", "t.fits"},
    {"s-box.txt", "sample", "--box 3d 5:36 -1:12", nullptr},
    {"s-box.csv", "sample", "--box 3d --output t.csv 5:36 -1:12", "t.csv"},
    {"s-box.tsv", "sample", "--box 3d --format tsv 5:36 -1:12", nullptr},
    {"s-box.ecsv", "sample", "--box 3d --output t.ecsv 5:36 -1:12", "t.ecsv"},
    {"s-box.vot", "sample", "--box 3d --output t.xml 5:36 -1:12", "t.xml"},
    {"s-box.fits", "sample", "--box 3d --format fits --output t.out 5:36 -1:12", "t.out"},
    // Every sort, with and without --max.
    {"s-cone-ra.csv", "sample", "--radius 4d --sort ra --format csv 5:36 -1:12", nullptr},
    {"s-cone-dec.csv", "sample", "--radius 4d --sort dec --format csv 5:36 -1:12", nullptr},
    {"s-cone-red.csv", "sample", "--radius 4d --sort red --format csv 5:36 -1:12", nullptr},
    {"s-cone-blue.csv", "sample", "--radius 4d --sort blue --format csv 5:36 -1:12", nullptr},
    {"s-cone-combined.csv", "sample", "--radius 4d --sort combined --format csv 5:36 -1:12",
     nullptr},
    {"s-box-distance.csv", "sample", "--box 3d --sort distance --format csv 5:36 -1:12", nullptr},
    {"s-box-combined.txt", "sample", "--box 3d --sort combined 5:36 -1:12", nullptr},
    {"s-cone-max-distance.csv", "sample", "--radius 4d --max 5 --format csv 5:36 -1:12", nullptr},
    {"s-cone-max-ra.csv", "sample", "--radius 4d --max 5 --sort ra --format csv 5:36 -1:12",
     nullptr},
    {"s-cone-max-dec.csv", "sample", "--radius 4d --max 5 --sort dec --format csv 5:36 -1:12",
     nullptr},
    {"s-cone-max-red.csv", "sample", "--radius 4d --max 5 --sort red --format csv 5:36 -1:12",
     nullptr},
    {"s-cone-max-blue.csv", "sample", "--radius 4d --max 5 --sort blue --format csv 5:36 -1:12",
     nullptr},
    {"s-cone-max-combined.csv", "sample",
     "--radius 4d --max 5 --sort combined --format csv 5:36 -1:12", nullptr},
    {"s-box-max.txt", "sample", "--box 3d --max 7 5:36 -1:12", nullptr},
    {"s-cone-max0.ecsv", "sample", "--radius 4d --max 0 --format ecsv 5:36 -1:12", nullptr},
    {"s-cone-max-more.csv", "sample", "--radius 2d --max 100000 --format csv 5:36 -1:12", nullptr},
    // The magnitude limit in every band.
    {"s-cone-mag-red.csv", "sample", "--radius 4d --mag-limit 5 --band red --format csv 5:36 -1:12",
     nullptr},
    {"s-cone-mag-blue.csv", "sample",
     "--radius 4d --mag-limit 5 --band blue --format csv 5:36 -1:12", nullptr},
    {"s-cone-mag-combined.csv", "sample", "--radius 4d --mag-limit 5 --format csv 5:36 -1:12",
     nullptr},
    {"s-cone-mag-listing.csv", "sample",
     "--radius 4d --mag-limit 5 --band listing --format csv 5:36 -1:12", nullptr},
    {"s-box-mag-listing.txt", "sample", "--box 3d --mag-limit 6 --band listing 5:36 -1:12",
     nullptr},
    {"s-cone-mag-max.vot", "sample",
     "--radius 4d --mag-limit 4.5 --band red --sort red --max 3 --format votable 5:36 -1:12",
     nullptr},
    // Some of the columns, in orders of their own.
    {"s-cols-id-ra-dec.csv", "sample", "--radius 4d --columns id,ra,dec --format csv 5:36 -1:12",
     nullptr},
    {"s-cols-dist-pa.txt", "sample", "--box 3d --columns dist,pa 5:36 -1:12", nullptr},
    {"s-cols-texts.tsv", "sample",
     "--radius 4d --columns ra_hms,dec_dms,class,colour --format tsv 5:36 -1:12", nullptr},
    {"s-cols-pa-id.ecsv", "sample",
     "--radius 4d --columns pa,id,mag_combined --format ecsv 5:36 -1:12", nullptr},
    {"s-cols-id.vot", "sample", "--box 3d --columns id --format votable 5:36 -1:12", nullptr},
    {"s-cols-class.fits", "sample",
     "--radius 4d --columns class,dist,mag_blue --output t.fits 5:36 -1:12", "t.fits"},
    {"s-cols-dec.csv", "sample", "--radius 4d --columns dec --sort dec --format csv 5:36 -1:12",
     nullptr},
    // Other places and ways of writing them.
    {"s-vega.csv", "sample", "--radius 5d --format csv 18:36:56.3 +38:47:01", nullptr},
    {"s-degrees.txt", "sample", "--radius 3.5d --degrees 84.05 -1.2", nullptr},
    {"s-box-north.csv", "sample", "--box 6d 2:30 89 --format csv", nullptr},
    // Nothing found.
    {"s-empty.txt", "sample", "--radius 1s 0h 0", nullptr},
    {"s-empty.csv", "sample", "--radius 1s --format csv 0h 0", nullptr},
    {"s-empty.ecsv", "sample", "--radius 1s --format ecsv 0h 0", nullptr},
    {"s-empty.vot", "sample", "--box 1s --format votable 0h 0", nullptr},
    {"s-empty.fits", "sample", "--radius 1s --output t.fits 0h 0", "t.fits"},
    // A table with a chart.
    {"s-chart-table.csv", "sample", "--radius 3d --chart c.svg --output t.csv 5:36 -1:12", "t.csv"},
    // The sky written here: the poles, right ascension 0, zone boundaries.
    {"k-north.csv", "sky", "--radius 3d --format csv 0h 90", nullptr},
    {"k-north-off.txt", "sky", "--radius 4d 0:05 87", nullptr},
    {"k-north-ra.csv", "sky", "--radius 4d --sort ra --format csv 0:05 87", nullptr},
    {"k-south.tsv", "sky", "--radius 2.5d --format tsv 18h -90", nullptr},
    {"k-south-dec.csv", "sky", "--radius 2.5d --sort dec --format csv 18h -90", nullptr},
    {"k-box-north.csv", "sky", "--box 2d 6h 90 --format csv", nullptr},
    {"k-box-south.csv", "sky", "--box 3d 0h -88.5 --format csv", nullptr},
    {"k-box-south-pole.ecsv", "sky", "--box 1.5d 12h -90 --format ecsv", nullptr},
    {"k-ra0-east.csv", "sky", "--radius 1.5d --format csv 0:02 0", nullptr},
    {"k-ra0-west.vot", "sky", "--radius 90m --format votable 359.8d 1", nullptr},
    {"k-ra0-combined.csv", "sky", "--radius 2d --sort combined --format csv 0h 0", nullptr},
    {"k-ra0-blue-max.csv", "sky", "--radius 2d --sort blue --max 20 --format csv 0h 0", nullptr},
    {"k-box-ra0.csv", "sky", "--box 1.5d --format csv 0:00 0", nullptr},
    {"k-box-ra0-west.txt", "sky", "--box 1d 23:58 -1", nullptr},
    {"k-box-ra0.fits", "sky", "--box 1.5d --output t.fits 0:00 0", "t.fits"},
    {"k-zone-edge.csv", "sky", "--radius 1d --format csv 2:30 7.5", nullptr},
    {"k-sky-max.csv", "sky", "--radius 180d --max 10 --format csv 0h 0", nullptr},
    {"k-sky-ra-max.csv", "sky", "--radius 180d --sort ra --max 12 --format csv 0h 0", nullptr},
    {"k-sky-red-limit.csv", "sky",
     "--radius 180d --sort combined --max 15 --mag-limit 9 --band red --format csv 3h -20",
     nullptr},
    {"k-sky-listing.csv", "sky",
     "--radius 180d --sort red --mag-limit 6 --band listing --format csv 3h -20", nullptr},
    {"k-sky-dist.csv", "sky", "--radius 180d --columns id,dist,pa --format csv 7h 30", nullptr},
    {"k-big-box.csv", "sky", "--box 60d 12h 0 --columns id,ra,dec --format csv", nullptr},
    {"k-sky-box.csv", "sky", "--box 180d 0h 0 --columns id,mag_red --format csv", nullptr},
};

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? buffer : path;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A FITS file with the header cards of the catalogue's directory (CATALOG
// and the CONTINUE cards after it) as one card of @CATALOGUE@, and the
// version's card as @VERSION@: the headers' cards up to the second END,
// then the data from the block after it.
std::string normalFits(const std::string& bytes) {
  constexpr std::size_t card = 80;
  constexpr std::size_t block = 2880;
  std::string out;
  std::size_t at = 0;
  int ends = 0;
  bool inCatalogue = false;
  while (ends < 2 && at + card <= bytes.size()) {
    std::string line = bytes.substr(at, card);
    at += card;
    if (inCatalogue && line.starts_with("CONTINUE")) continue;
    inCatalogue = false;
    if (line.starts_with("CATALOG ")) {
      inCatalogue = true;
      line = "CATALOG = '@CATALOGUE@'";
    } else if (line.starts_with("VERSION ")) {
      line = "VERSION = '@VERSION@'";
    } else if (line.starts_with("END ")) {
      ++ends;
    }
    line.resize(card, ' ');
    out += line;
  }
  at = (at + block - 1) / block * block;
  return out + (at < bytes.size() ? bytes.substr(at) : std::string());
}

std::string normalText(std::string text, const std::string& catalogue, const std::string& version) {
  replaceAll(text, catalogue, "@CATALOGUE@");
  replaceAll(text, "\"version\": \"" + version + "\"", "\"version\": \"@VERSION@\"");
  replaceAll(text, "name=\"version\" value=\"" + version + "\"",
             "name=\"version\" value=\"@VERSION@\"");
  return text;
}

// Where two texts first part: the line number and both lines.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want);
  std::istringstream b(got);
  std::string lineA;
  std::string lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) return "the same lines, other bytes (line ends?)";
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(line) + "\n  want: " + (moreA ? lineA : "(end)") +
             "\n  got:  " + (moreB ? lineB : "(end)");
    }
  }
}

TEST(GoldenE2e, EveryCaseAsKept) {
  TempDir dir;
  writeCatalogue(dir.file("sky"), goldenSky());
  std::filesystem::create_directory_symlink(VESK_SAMPLE_DIR, dir.file("sample"));
  const char* const capture = std::getenv("VESK_GOLDEN_CAPTURE");
  const std::string version = VESK_VERSION_TEXT;
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"--catalogue", c.catalogue};
    std::istringstream words(c.arguments);
    for (std::string word; words >> word;) arguments.push_back(word);
    const ProgramRun run = runFind(arguments, dir.path());
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("", run.errors);

    std::string got = c.file != nullptr ? readFile(dir.file(c.file)) : run.output;
    if (c.file != nullptr) {
      EXPECT_EQ("", run.output);
    }
    const std::string catalogue = resolved(dir.file(c.catalogue));
    got = std::string_view(c.name).ends_with(".fits") ? normalFits(got)
                                                      : normalText(got, catalogue, version);
    if (c.file != nullptr) std::filesystem::remove(dir.file(c.file));
    const std::string goldenPath = std::string(VESK_GOLDEN_DIR) + "/" + c.name;
    if (capture != nullptr) {
      writeFile(std::string(capture) + "/" + c.name, got);
      continue;
    }
    const std::string want = readFile(goldenPath);
    ASSERT_FALSE(want.empty()) << goldenPath << " is missing";
    EXPECT_TRUE(want == got) << goldenPath << ": " << firstDifference(want, got);
  }
  if (capture != nullptr) GTEST_SKIP() << "written into " << capture;
}

}  // namespace
}  // namespace vesk::findtest
