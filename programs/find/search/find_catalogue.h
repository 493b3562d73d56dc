#pragma once

#include <string>
#include <vector>

#include "search/catalogue.h"
#include "search/search_status.h"

// vesk-find's side of the search library: a failure of the catalogue ends
// the run in vesk-find's words, and a disk is asked for on the terminal.

namespace vesk {

// Ends the run with status 1 and one line on the error stream: the
// program's name and the status's words (failRun).
[[noreturn]] void endWithSearchFailure(const SearchStatus& status);

// The catalogue of vesk-find's run (the library's Catalogue, opened), whose
// every failure ends the run as endWithSearchFailure does.
class FindCatalogue {
 public:
  // Opens directory's vesk.cfg (an empty directory: the working directory).
  explicit FindCatalogue(std::string directory);

  const Catalogue& catalogue() const { return catalogue_; }
  const std::string& configurationPath() const { return catalogue_.configurationPath(); }

  // Every file that belongs to the catalogue (Catalogue::files).
  std::vector<std::string> files() const { return catalogue_.files(); }

 private:
  Catalogue catalogue_;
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
