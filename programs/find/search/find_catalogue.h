#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "catalogue/star_scan.h"

namespace vesk {

// A catalogue as vesk-find reads it: vesk.cfg in a directory of the
// caller's choice, and the catalogue directory that vesk.cfg names taken
// relative to that directory when it is relative, so that the program runs
// from anywhere. Every failure ends the run with status 1 and one line on
// the error stream, "vesk-find: ", the file and what is wrong with it in
// words.
class FindCatalogue {
 public:
  // Reads the catalogue directory from directory/vesk.cfg (an empty
  // directory: the working directory). The directory must be one that vesk
  // can use: at most 68 characters.
  explicit FindCatalogue(std::string directory);

  const std::string& configurationPath() const { return configurationPath_; }

  // The disk number of the zone's entry in vesk.cfg (the first entry that
  // names its accelerator file, as vesk finds it); 0 or less: no disk to ask
  // for.
  std::int32_t diskOf(std::int32_t zone) const;

  // The paths of a zone's files, as this process opens them.
  std::string acceleratorPath(std::int32_t zone) const;
  std::string starPath(std::int32_t zone) const;

  // Reads the zone's accelerator table.
  AcceleratorTable loadTable(std::int32_t zone) const;

  // Every file that belongs to the catalogue (catalogueFiles), as this
  // process names them.
  std::vector<std::string> files() const;

  // Ends the run with the scan's failure for one piece of a zone: a star
  // file that does not open, cannot be positioned, or is shorter than its
  // table says (or a table whose counts add up to less than nothing).
  [[noreturn]] void scanFailed(std::int32_t zone, const AcceleratorTable& table, double raStart,
                               double raEnd, ScanStatus status) const;

 private:
  // A path that vesk.cfg's directory gives, seen from this process.
  std::string located(const std::string& path) const;

  std::string directory_;
  std::string configurationPath_;
  std::string prefix_;
};

// Asks for a disk on the terminal as vesk asks for it ("Insert disk No.  3 "
// and "...... and press ENTER ", each line ended by CR LF) and waits for a
// line typed there; each disk is asked for once per run. Without a terminal
// the disk is taken as present.
class DiskRequests {
 public:
  void request(std::int32_t diskNumber);

 private:
  std::vector<std::int32_t> asked_;
};

}  // namespace vesk
