#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "search/search_status.h"

namespace vesk {

// A temporary file of a search that never has a name in its directory (made
// unnamed where the file system can, else removed from the directory as
// soon as it is made), so that nothing stays behind however the search or
// the process ends. It is made by the first append. Appends may come from
// several threads; reads from any thread.
class TemporaryFile {
 public:
  // directory: where the file goes; empty: TMPDIR, else /tmp.
  explicit TemporaryFile(std::string directory = {});
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& directory() const { return directory_; }

  // Writes bytes at the end of the file and gives where they begin. A
  // failure, now or of an append before, is a status of kind temporaryFile:
  // "cannot write a temporary file in DIR (CAUSE)" (a write that takes
  // nothing: No space left on device); after it every append fails alike.
  SearchStatus append(const void* bytes, std::size_t count, std::uint64_t& offset);

  // Reads count bytes at offset: ok, or "cannot read back a temporary file in
  // DIR (CAUSE)".
  SearchStatus read(void* bytes, std::size_t count, std::uint64_t offset) const;

  std::uint64_t size() const { return size_; }

  // Where the file had to be made with a name that then could not be
  // removed: "cannot remove the temporary file PATH (CAUSE)", for the caller
  // to say, since the file stays behind; else empty.
  const std::string& leftBehind() const { return leftBehind_; }

 private:
  SearchStatus failed(const char* what, int error) const;

  std::string directory_;
  std::mutex mutex_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  SearchStatus failure_;
  std::string leftBehind_;
};

}  // namespace vesk
