#include "textfields/out_stream.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vesk {

namespace {

// A full buffer goes out in one write of about this size.
constexpr std::size_t flushThreshold = 1 << 20;

}  // namespace

std::size_t writeFully(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  return done;
}

OutStream::OutStream(int fd, std::string name, Kind kind, bool lineBuffered, bool ownsFd)
    : fd_(fd), name_(std::move(name)), kind_(kind), lineBuffered_(lineBuffered), ownsFd_(ownsFd) {
  buffer_.reserve(flushThreshold + 512);
}

// The member defaults leave fd_ at -1, so the assignment finds no descriptor to close.
OutStream::OutStream(OutStream&& other) noexcept {
  *this = std::move(other);
}

OutStream& OutStream::operator=(OutStream&& other) noexcept {
  if (this != &other) {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    // Taking the descriptor away from other keeps its destructor from closing it too.
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    kind_ = other.kind_;
    lineBuffered_ = other.lineBuffered_;
    ownsFd_ = other.ownsFd_;
    failed_ = other.failed_;
    emptied_ = other.emptied_;
    written_ = other.written_;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

OutStream::~OutStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool OutStream::endLine() {
  buffer_.push_back('\n');
  if (lineBuffered_ || buffer_.size() >= flushThreshold) return flush();
  return !failed_;
}

bool OutStream::writeLines(LineBuffer& lines) {
  if (!flush()) {
    lines.clear();
    return false;
  }
  // The lines go out from their own buffer, as if they had been buffered.
  std::swap(buffer_, lines);
  const bool ok = flush();
  std::swap(buffer_, lines);
  lines.clear();
  return ok;
}

void OutStream::fail() {
  failed_ = true;
  buffer_.clear();
}

bool OutStream::flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  if (fd_ < 0) {
    fail();
    return false;
  }
  if (kind_ == Kind::regularFile && !emptied_) {
    // The first line replaces the file's former content; emptying it now
    // leaves no tail of the old file behind, whatever happens later.
    if (::ftruncate(fd_, 0) != 0) {
      fail();
      return false;
    }
    emptied_ = true;
  }
  const std::size_t done = writeFully(fd_, buffer_.data(), buffer_.size());
  if (done < buffer_.size()) {
    // Keep only the complete lines that reached the file.
    const std::size_t lastLineEnd = buffer_.view().rfind('\n', done == 0 ? 0 : done - 1);
    const std::size_t complete =
        (done == 0 || lastLineEnd == std::string::npos) ? 0 : lastLineEnd + 1;
    written_ += static_cast<std::int64_t>(complete);
    if (kind_ == Kind::regularFile) (void)::ftruncate(fd_, written_);
    fail();
    return false;
  }
  written_ += static_cast<std::int64_t>(done);
  buffer_.clear();
  return true;
}

bool OutStream::close() {
  bool ok = flush();
  if (fd_ >= 0 && ownsFd_ && ::close(fd_) != 0) ok = false;
  // Cleared even when closing failed, so the destructor does not close the descriptor again.
  fd_ = -1;
  if (!ok) failed_ = true;
  return ok;
}

}  // namespace vesk
