// vesk-search-bench: the search library's own time for cones, in process and
// without a program's start-up: the catalogue opened once, each cone's rows
// made into arrays (ids, right ascensions and declinations in degrees,
// magnitude words) as a caller such as the Python module would make them.
//
//   vesk-search-bench [--rounds N] [--radii 0.05,0.5,2] [--centres FILE]
//                     [--sort none|distance] [--threads N] [--stdin] CATALOGUE
//
// Each round runs every radius at every centre (FILE: CSV with a header line
// and the columns ra and dec in degrees, as the Q3C peer's centres.csv; by
// default 20 centres spread over Dec +12.5 to +22.5, all right
// ascensions); after one round that is not counted, the table gives per
// radius the median over centres of each centre's median time, with their
// range, and the rows. With --stdin it reads lines "RA DEC RADIUS" (degrees)
// and answers each with "SECONDS ROWS", for a script that sets each cone
// beside another system's in the same round.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "search/star_search.h"

namespace vesk::bench {
namespace {

// The rows of a search as arrays, the positions as the doubles nearest to
// their 7-decimal texts.
class Arrays : public StarSink {
 public:
  void prepare(StarBatch& batch) override {
    // The degrees worked out on the search's threads, kept in the batch's
    // room for the sink.
    batch.prepared.resize(batch.size() * 2 * sizeof(double));
    auto* degrees = reinterpret_cast<double*>(batch.prepared.data());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      degrees[2 * i] = degreesOf(batch.ra[i]);
      degrees[2 * i + 1] = degreesOf(std::int64_t{batch.spd[i]} - equatorSpd);
    }
  }
  bool take(StarBatch& batch) override {
    const auto* degrees = reinterpret_cast<const double*>(batch.prepared.data());
    ids.insert(ids.end(), batch.ids.begin(), batch.ids.end());
    magWords.insert(magWords.end(), batch.magWord.begin(), batch.magWord.end());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      ra.push_back(degrees[2 * i]);
      dec.push_back(degrees[2 * i + 1]);
    }
    return true;
  }
  void clear() {
    ids.clear();
    ra.clear();
    dec.clear();
    magWords.clear();
  }
  std::vector<std::int64_t> ids;
  std::vector<double> ra;
  std::vector<double> dec;
  std::vector<std::int32_t> magWords;

 private:
  static double degreesOf(std::int64_t units) {
    const std::int64_t magnitude = units < 0 ? -units : units;
    const auto steps = static_cast<double>((magnitude * 250 + 4) / 9);
    return (units < 0 ? -steps : steps) / 1e7;
  }
};

struct Centre {
  double raDeg;
  double decDeg;
};

std::vector<Centre> centresFrom(const std::string& path) {
  std::vector<Centre> centres;
  if (path.empty()) {
    // Spread evenly over the band: right ascension in steps of the golden
    // angle, declination uniform in its sine.
    for (int i = 0; i < 20; ++i) {
      const double low = std::sin(12.5 * M_PI / 180);
      const double high = std::sin(22.5 * M_PI / 180);
      const double dec = std::asin(low + (high - low) * (i + 0.5) / 20) * 180 / M_PI;
      centres.push_back({std::fmod(137.50776 * i, 360.0), dec});
    }
    return centres;
  }
  std::istringstream text(readFile(path));
  std::string line;
  std::getline(text, line);
  std::vector<std::string> header;
  {
    std::istringstream names(line);
    for (std::string name; std::getline(names, name, ',');) header.push_back(name);
  }
  const auto column = [&](const char* name) {
    const auto at = std::find(header.begin(), header.end(), name);
    if (at == header.end()) fail(path + ": no column " + name);
    return static_cast<std::size_t>(at - header.begin());
  };
  const std::size_t raColumn = column("ra");
  const std::size_t decColumn = column("dec");
  while (std::getline(text, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (fields.size() <= std::max(raColumn, decColumn)) continue;
    centres.push_back({std::stod(fields[raColumn]), std::stod(fields[decColumn])});
  }
  return centres;
}

struct Cone {
  double seconds;
  std::size_t rows;
};

Cone searchCone(const Catalogue& catalogue, SearchRequest request, double raDeg, double decDeg,
                double radiusDeg, Arrays& arrays) {
  request.query.shape = SearchShape::cone;
  request.query.raDeg = raDeg;
  request.query.raHours = raDeg / 15;
  request.query.decDeg = decDeg;
  request.query.sizeDeg = radiusDeg;
  arrays.clear();
  const auto start = std::chrono::steady_clock::now();
  const SearchSummary summary = runSearch(catalogue, request, arrays);
  const double seconds = millisecondsSince(start) / 1000;
  if (!summary.status.ok()) fail(summary.status.words);
  return {seconds, arrays.ids.size()};
}

int driver(int argc, char** argv) {
  int rounds = 5;
  std::vector<double> radii = {0.05, 0.5, 2};
  std::string centresPath;
  std::string catalogueDir;
  bool fromStdin = false;
  SearchRequest request;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(option + " needs a value");
      return argv[++i];
    };
    if (option == "--rounds") {
      if (!parseNumber(value(), rounds) || rounds < 1) fail("--rounds needs a number above 0");
    } else if (option == "--radii") {
      radii.clear();
      std::istringstream list(value());
      for (std::string radius; std::getline(list, radius, ',');) radii.push_back(std::stod(radius));
    } else if (option == "--centres") {
      centresPath = value();
    } else if (option == "--sort") {
      const std::string key = value();
      if (key != "none" && key != "distance") fail("--sort: none or distance");
      request.sort = key == "none" ? SortKey::catalogue : SortKey::distance;
    } else if (option == "--threads") {
      if (!parseNumber(value(), request.threads)) fail("--threads needs a number");
    } else if (option == "--stdin") {
      fromStdin = true;
    } else if (catalogueDir.empty() && !option.starts_with("--")) {
      catalogueDir = option;
    } else {
      fail("unknown argument '" + option + "'");
    }
  }
  if (catalogueDir.empty()) fail("a catalogue directory is needed");
  Catalogue catalogue;
  if (const SearchStatus opened = catalogue.open(catalogueDir); !opened.ok()) fail(opened.words);
  Arrays arrays;

  if (fromStdin) {
    for (std::string line; std::getline(std::cin, line);) {
      std::istringstream words(line);
      double raDeg = 0, decDeg = 0, radiusDeg = 0;
      if (!(words >> raDeg >> decDeg >> radiusDeg)) fail("not RA DEC RADIUS: '" + line + "'");
      const Cone cone = searchCone(catalogue, request, raDeg, decDeg, radiusDeg, arrays);
      std::printf("%.6f %zu\n", cone.seconds, cone.rows);
      std::fflush(stdout);
    }
    return 0;
  }

  const std::vector<Centre> centres = centresFrom(centresPath);
  // times[radius][centre]: one per timed round.
  std::vector<std::vector<std::vector<double>>> times(
      radii.size(), std::vector<std::vector<double>>(centres.size()));
  std::vector<std::vector<std::size_t>> rows(radii.size(),
                                             std::vector<std::size_t>(centres.size()));
  for (int round = 0; round <= rounds; ++round) {
    for (std::size_t r = 0; r < radii.size(); ++r) {
      for (std::size_t c = 0; c < centres.size(); ++c) {
        const Cone cone =
            searchCone(catalogue, request, centres[c].raDeg, centres[c].decDeg, radii[r], arrays);
        if (round > 0) times[r][c].push_back(cone.seconds * 1000);
        rows[r][c] = cone.rows;
      }
    }
  }
  std::printf(
      "# %zu centres, %d rounds (+1 not counted), sort %s; per radius: the median over\n"
      "# centres of each centre's median, and the range of those medians\n",
      centres.size(), rounds, request.sort == SortKey::catalogue ? "none" : "distance");
  std::printf("%8s %24s %12s %20s\n", "radius", "rows med (min-max)", "ms median", "ms range");
  for (std::size_t r = 0; r < radii.size(); ++r) {
    std::vector<double> medians;
    std::vector<double> counts;
    for (std::size_t c = 0; c < centres.size(); ++c) {
      medians.push_back(median(times[r][c]));
      counts.push_back(static_cast<double>(rows[r][c]));
    }
    const auto [lowRows, highRows] = std::minmax_element(counts.begin(), counts.end());
    const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
    char rowText[64];
    std::snprintf(rowText, sizeof rowText, "%.0f (%.0f-%.0f)", median(counts), *lowRows, *highRows);
    std::printf("%8.2f %24s %12.3f %9.3f-%-10.3f\n", radii[r], rowText, median(medians), *low,
                *high);
  }
  return 0;
}

}  // namespace
}  // namespace vesk::bench

int main(int argc, char** argv) {
  return vesk::bench::runDriver("vesk-search-bench", vesk::bench::driver, argc, argv);
}
