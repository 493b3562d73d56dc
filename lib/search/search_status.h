#pragma once

#include <string>

// How a search, or the opening of its catalogue, ended.

namespace vesk {

enum class SearchFailure {
  none,
  catalogue,      // a file of the catalogue is missing or cannot be read as one
  diskRefused,    // the caller's disk request said the disk is not there
  temporaryFile,  // the temporary file of a sort cannot be written or read back
  cancelled,      // the caller cancelled the search
  stopped,        // the caller's sink asked to stop
  request,        // the request cannot be run as it stands
};

// A status: none, or what went wrong. words is the failure as vesk-find
// says it after its name ("sample/vesk.cfg: holds no catalogue directory",
// "cannot write a temporary file in /tmp (No space left on device)"); file
// is the file that words names first, empty when there is none.
struct SearchStatus {
  SearchFailure failure = SearchFailure::none;
  std::string file;
  std::string words;

  bool ok() const { return failure == SearchFailure::none; }
};

inline SearchStatus searchFailed(SearchFailure failure, std::string file, std::string words) {
  return SearchStatus{failure, std::move(file), std::move(words)};
}

// A file of the catalogue: words "<path>: <what>".
inline SearchStatus catalogueFailed(const std::string& path, const std::string& what) {
  return searchFailed(SearchFailure::catalogue, path, path + ": " + what);
}

}  // namespace vesk
