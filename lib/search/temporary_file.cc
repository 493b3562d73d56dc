/*
 * Keeps a search's spilled bytes in one file that grows at its end. append makes the file when
 * first called and works under the mutex, giving back the offset that read later needs; read names
 * its own position and so neither takes the lock nor disturbs the writing.
 */
#include "search/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vesk {

TemporaryFile::TemporaryFile(std::string directory) : directory_(std::move(directory)) {
  if (directory_.empty()) {
    // A TMPDIR that is set but empty counts as not set.
    const char* tmp = std::getenv("TMPDIR");
    directory_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
}

TemporaryFile::~TemporaryFile() {
  // With no name left, closing the descriptor frees the file's space.
  if (fd_ >= 0) ::close(fd_);
}

SearchStatus TemporaryFile::failed(const char* what, int error) const {
  return searchFailed(SearchFailure::temporaryFile, directory_,
                      std::string("cannot ") + what + " a temporary file in " + directory_ + " (" +
                          std::strerror(error) + ")");
}

SearchStatus TemporaryFile::append(const void* bytes, std::size_t count, std::uint64_t& offset) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!failure_.ok()) return failure_;
  if (fd_ < 0) {
    fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A file system without unnamed files: a named one, its name removed at
    // once.
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      std::string pattern = directory_ + "/vesk-search.XXXXXX";
      fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
      // The descriptor stays usable when the name cannot be removed, so this is noted and the
      // append goes on.
      if (fd_ >= 0 && ::unlink(pattern.c_str()) != 0) {
        leftBehind_ =
            "cannot remove the temporary file " + pattern + " (" + std::strerror(errno) + ")";
      }
    }
    if (fd_ < 0) {
      failure_ = failed("write", errno);
      return failure_;
    }
  }
  const char* at = static_cast<const char*>(bytes);
  std::size_t left = count;
  while (left > 0) {
    const ssize_t n = ::write(fd_, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, so a full device is reported.
      failure_ = failed("write", n < 0 ? errno : ENOSPC);
      return failure_;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // Moved on only after a complete write: appends of 24 and 10 bytes begin at 0 and 24.
  offset = size_;
  size_ += count;
  return {};
}

SearchStatus TemporaryFile::read(void* bytes, std::size_t count, std::uint64_t offset) const {
  char* at = static_cast<char*>(bytes);
  std::size_t left = count;
  auto position = static_cast<off_t>(offset);
  while (left > 0) {
    const ssize_t n = ::pread(fd_, at, left, position);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before count bytes were read.
    if (n <= 0) return failed("read back", n < 0 ? errno : EIO);
    at += n;
    left -= static_cast<std::size_t>(n);
    position += n;
  }
  return {};
}

}  // namespace vesk
