#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv_star.h"
#include "format/catalogue_format.h"

namespace vesk {

// What vesk-mkcat is asked to do.
struct MkcatOptions {
  std::vector<std::string> inputs;  // CSV files, read in this order; "-" is standard input
  std::string outputDir;            // receives vesk.cfg; created when missing
  std::string prefix = "zones/";    // the catalogue directory as vesk.cfg names it
  std::array<std::int32_t, zoneCount> diskNumbers{};  // by zone index; 0: no disk request
  bool replace = false;  // replace an existing vesk.cfg and zone files of the same names
  bool verbose = false;  // also report the stars of each zone
};

// The text of --help.
extern const std::string mkcatHelp;

// Reads the command line (without the program name). Ends the run with
// status 0 and the help text on standard output for --help, and with status
// 2 and a usage message on the error stream for anything it cannot take: an
// unknown option, a missing value, no input, no output directory, a prefix
// vesk could not use (see prefixProblem), a disk setting that is not
// N, ZONE=N or FIRST-LAST=N with zone numbers 0, 75, ..., 1725 and N from 0
// to 99.
MkcatOptions parseMkcatArguments(const std::vector<std::string>& arguments);

// Empty when vesk can use prefix as its catalogue directory, else why not:
// it must end with '/', hold at most 68 characters (so that a path stays
// within 80), hold no control character, and, when relative, stay inside
// the output directory (no ".." part).
std::string prefixProblem(std::string_view prefix);

// The directory, under outputDir, into which the zone files go: outputDir
// followed by the prefix when the prefix is relative, outputDir itself when
// it is absolute (the files are then to be moved there).
std::string zoneDirectory(const MkcatOptions& options);

struct MkcatReport {
  StarCounts counts;
  std::int64_t rows = 0;     // records read, headers and blank lines not counted
  std::int64_t headers = 0;  // header lines skipped
  std::array<std::int64_t, zoneCount> zoneStars{};
};

// Builds the catalogue: every star of the inputs, sorted by right ascension
// within its zone (equal values keep their input order), into 24 star files
// of big-endian records and 24 accelerator files, empty zones included, and
// a vesk.cfg naming them all. Everything is written into a temporary
// directory inside outputDir and moved into place only when complete, the
// old vesk.cfg (with replace) removed first and the new one moved last, so
// a failed run leaves no vesk.cfg beside a partial set of zone files. Ends
// the run with status 1 and a message on the error stream when a file
// already exists (without replace), an input cannot be read, a row is bad
// (file, line and field of each of the first 20, and the number of bad
// rows), a zone would hold more than 2,147,483,647 stars, or a write or
// move fails; the temporary directory, and outputDir when this run created
// it, are removed then.
MkcatReport mkcat(const MkcatOptions& options);

// The lines reported after a successful build: where it went and what was
// counted.
std::string mkcatSummary(const MkcatOptions& options, const MkcatReport& report);

}  // namespace vesk
