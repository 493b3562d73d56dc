#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "catalogue/star_scan.h"
#include "search/search_status.h"

namespace vesk {

// A catalogue as a search reads it: vesk.cfg in a directory of the caller's
// choice, and the catalogue directory that vesk.cfg names taken relative to
// that directory when it is relative, so that a program runs from anywhere.
// Every failure is a status of kind catalogue, in words that name the file
// and what is wrong with it; nothing is printed and the process goes on.
class Catalogue {
 public:
  // Reads the catalogue directory from directory/vesk.cfg (an empty
  // directory: the working directory). The catalogue directory must be one
  // that vesk can use: at most 68 characters. Gives ok or, in words:
  // "no vesk.cfg in the working directory (name the catalogue's directory
  // with --catalogue DIR or VESK_CATALOGUE)", "DIR: no such directory", "no
  // vesk.cfg in DIR", "DIR/vesk.cfg: cannot be opened (CAUSE)", and
  // "DIR/vesk.cfg: " with "holds no catalogue directory", "holds the
  // catalogue directory and no zone entries", "the catalogue directory on its
  // first line is empty (write it in quotes: 'zones/')", "the catalogue
  // directory on its first line cannot be read (WHY)" or "the catalogue
  // directory has N characters; vesk takes at most 68".
  SearchStatus open(std::string directory);

  // The directory given to open, and its vesk.cfg as this process opens it.
  const std::string& directory() const { return directory_; }
  const std::string& configurationPath() const { return configurationPath_; }

  // The disk number of the zone's entry in vesk.cfg (the first entry that
  // names its accelerator file, as vesk finds it), read from the top of the
  // file as vesk reads it; 0 or less: no disk to ask for. Failures, after
  // "DIR/vesk.cfg: ": "no entry for zoneNNNN.acc", "entry N is not a disk
  // number and a file name", "entry N ends the file without a line end", or
  // the file cannot be opened.
  SearchStatus diskOf(std::int32_t zone, std::int32_t& disk) const;

  // A failure of diskOf, loadTable or scanFailure, when vesk.cfg no longer
  // holds the bytes that open read (the catalogue was replaced meanwhile, as
  // vesk-mkcat --replace does), is "Catalogue changed during the query:
  // DIR/vesk.cfg" in place of the words of the file that failed.

  // The paths of a zone's files, as this process opens them.
  std::string acceleratorPath(std::int32_t zone) const;
  std::string starPath(std::int32_t zone) const;

  // Reads the zone's accelerator table. Failures, after the table's path:
  // "cannot be opened (CAUSE)", "ends at line N, before its 96 lines", "line
  // N is not two numbers".
  SearchStatus loadTable(std::int32_t zone, AcceleratorTable& table) const;

  // Every file that belongs to the catalogue (catalogueFiles), as this
  // process names them.
  std::vector<std::string> files() const;
  // Its manifest (SHA256SUMS in the catalogue directory), as this process
  // names it; the file need not exist.
  std::string manifestPath() const;

  // The words of a scan's failure for one piece of a zone (raStart to raEnd
  // of its table): a star file that does not open ("cannot be opened
  // (CAUSE)"), cannot be positioned ("cannot be positioned at record N"), is
  // shorter than its table says ("shorter than its table (N records, the
  // table needs M)"), or cannot be read; or a table whose counts add up to
  // less than nothing ("the counts of bins A to B add up to less than
  // nothing", after the table's path).
  SearchStatus scanFailure(std::int32_t zone, const AcceleratorTable& table, double raStart,
                           double raEnd, ScanStatus status) const;

 private:
  // A path that vesk.cfg's directory gives, seen from this process.
  std::string located(const std::string& path) const;
  // failure, or the catalogue's change when vesk.cfg changed since open.
  SearchStatus whenChanged(SearchStatus failure) const;
  SearchStatus readDiskOf(std::int32_t zone, std::int32_t& disk) const;
  SearchStatus readTable(std::int32_t zone, AcceleratorTable& table) const;
  SearchStatus scanFailureWords(std::int32_t zone, const AcceleratorTable& table, double raStart,
                                double raEnd, ScanStatus status) const;

  std::string directory_;
  std::string configurationPath_;
  std::string prefix_;
  std::optional<std::string> configuration_;  // vesk.cfg's bytes as open read them
};

}  // namespace vesk
