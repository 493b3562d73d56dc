#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The program's name, as every message of its own begins.
inline constexpr std::string_view checkName = "vesk-check";

// What vesk-check is asked to do.
struct CheckOptions {
  std::string directory = ".";      // holds vesk.cfg; relative paths in it start here
  std::vector<std::int32_t> zones;  // zone numbers to check, in this order; empty: all 24
  bool showAll = false;             // every problem, not only the first 10 of each file
  bool sums = false;                // also verify the zone files against SHA256SUMS
  bool progress = false;            // a progress line on the error stream
};

// The texts of --help and --version.
extern const std::string checkHelp;
std::string checkVersion();

// Reads the command line (without the program name): options and zone
// numbers. Ends the run with status 0 and the help or version text on
// standard output for --help or --version, with status 2 and a usage message
// on the error stream for an unknown option or a zone number other than 0,
// 75, ..., 1725.
CheckOptions parseCheckArguments(const std::vector<std::string>& arguments);

struct CheckResult {
  int zones = 0;              // zones whose star file was read
  std::int64_t records = 0;   // records read
  std::int64_t problems = 0;  // shown or not
  bool noCatalogue = false;   // vesk.cfg could not be opened: nothing was checked
  bool noZoneFiles = false;   // the catalogue directory holds none of the zones' files
  // With sums: the files verified against the manifest, and whether the
  // zone directory has no manifest at all (then nothing was verified).
  std::int64_t checksums = 0;
  bool noManifest = false;
  std::string manifestPath;  // the manifest as vesk's paths name it
};

// Checks the catalogue as vesk reads it, with vesk's own readers:
// - vesk.cfg opens, its first value (the catalogue directory) reads and is
//   at most 68 characters long, and every zone has an entry that reads;
// - each zone's accelerator file opens and has 96 lines that read under
//   "(5X,2I12)" (the last one may lack its line end only when its fields are
//   complete), with no negative count, the first bin at record 1 and each
//   bin right after the one before;
// - the star file holds exactly the records that the bins count, sorted by
//   right ascension, each inside its zone's south polar distance range (the
//   upper limit belongs to the zone above, except at the north pole) and
//   inside the right ascensions of its bin.
// - with sums, when the zone directory holds SHA256SUMS (as vesk-mkcat
//   writes it): it reads as a manifest of file names in the zone directory,
//   it names the accelerator and star files of every zone checked, and each
//   file it names for those zones (all of them, when every zone is checked)
//   has its SHA-256 digest; a damaged file is named once. Without the
//   manifest nothing more is checked, and noManifest says so. The manifest
//   and the files it names are read only when they are regular files inside
//   the zone directory (a link is followed while it stays inside): a FIFO,
//   a device, a directory or a link out of it is named, and not read.
// Calls emit with one line (without line end) for every problem, the first
// 10 of each file unless showAll, then one saying how many more there were.
// Star files are read 640,000 records at a time with c_reader, the files of
// the manifest 4 MiB at a time. With progress, a line on the error stream
// shows how far the reading has got. Ends the run only where emit does.
CheckResult checkCatalogue(const CheckOptions& options,
                           const std::function<void(const std::string&)>& emit);

// "vesk-check: 24 zones, 15544 records: no problems", with sums "vesk-check:
// 24 zones, 15544 records, 48 checksums: no problems", and the like.
std::string checkSummary(const CheckOptions& options, const CheckResult& result);

}  // namespace vesk
