/*
 * Gathers lines in a memory buffer and sends them to a descriptor, counting only the complete
 * lines that arrived. Buffered text and whole blocks both end up in writeOut, which empties a
 * regular file before its first bytes, hands the parts to writeAllParts and, on a short count,
 * cuts the file back to its last complete line. A failure sets failed_, which flush and writeOut
 * test first, so nothing more reaches the descriptor.
 */
#include "text/out_stream.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace vesk {

namespace {

// A full buffer goes out in one write of about this size.
constexpr std::size_t flushThreshold = 1 << 20;

}  // namespace

std::size_t writeAllParts(int fd, std::span<const std::string_view> parts) {
  std::array<iovec, OutStream::maxBlocks> vectors;
  std::size_t count = 0;
  for (const std::string_view part : parts) {
    // Empty parts take no slot, so the limit counts only parts with bytes.
    if (!part.empty() && count < vectors.size()) {
      vectors[count++] = {const_cast<char*>(part.data()), part.size()};
    }
  }
  std::size_t done = 0;
  std::size_t first = 0;  // the first vector not yet written whole
  while (first < count) {
    const ssize_t n = ::writev(fd, vectors.data() + first, static_cast<int>(count - first));
    // A result of 0 ends the loop as an error does, because trying again might never make
    // progress; an interrupted call wrote nothing and is repeated.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
    // Past the vectors written whole, into the one written in part.
    auto left = static_cast<std::size_t>(n);
    while (first < count && left >= vectors[first].iov_len) left -= vectors[first++].iov_len;
    // With parts of 4, 4 and 10 bytes and n = 6, the first vector is passed and left is 2, so the
    // next call starts 2 bytes into the second.
    if (first < count) {
      vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + left;
      vectors[first].iov_len -= left;
    }
  }
  return done;
}

OutStream::OutStream(int fd, std::string name, Kind kind, bool lineBuffered, bool ownsFd)
    : fd_(fd), name_(std::move(name)), kind_(kind), lineBuffered_(lineBuffered), ownsFd_(ownsFd) {
  // endLine checks the size only after a line has been appended, so the buffer needs some room
  // past the threshold.
  buffer_.reserve(flushThreshold + 512);
}

// The member initializers have already set fd_ to -1, so the assignment finds no old descriptor to
// close.
OutStream::OutStream(OutStream&& other) noexcept {
  *this = std::move(other);
}

OutStream& OutStream::operator=(OutStream&& other) noexcept {
  if (this != &other) {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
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

// Does not flush: buffered lines go out only if flush() or close() ran before.
OutStream::~OutStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool OutStream::endLine() {
  buffer_.push_back('\n');
  if (lineBuffered_ || buffer_.size() >= flushThreshold) return flush();
  return !failed_;
}

bool OutStream::writeLines(std::span<LineBuffer* const> blocks) {
  const auto clearAll = [blocks] {
    for (LineBuffer* block : blocks) block->clear();
  };
  // The buffered lines are older than the blocks, so they must go out first to keep the order.
  if (!flush()) {
    clearAll();
    return false;
  }
  std::array<std::string_view, maxBlocks> parts;
  std::size_t count = 0;
  for (LineBuffer* block : blocks) {
    if (!block->empty() && count < parts.size()) parts[count++] = block->view();
  }
  const bool ok = writeOut({parts.data(), count});
  clearAll();
  return ok;
}

void OutStream::fail() {
  failed_ = true;
  buffer_.clear();
}

bool OutStream::flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  const std::string_view all = buffer_.view();
  const bool ok = writeOut({&all, 1});
  buffer_.clear();
  return ok;
}

bool OutStream::writeOut(std::span<const std::string_view> parts) {
  if (failed_) return false;
  // Returning before the truncation below leaves a file alone when there is nothing to write.
  if (parts.empty()) return true;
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
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  const std::size_t done = writeAllParts(fd_, parts);
  if (done < size) {
    // Keep only the complete lines that reached the file: those up to the
    // last line end among the bytes that arrived.
    std::size_t complete = 0;
    // The offset of the current part within all parts. If "abc\n" and then "de\nfghi" arrived, the
    // second part starts at 4 and its last line end is at 2, so complete is 4 + 2 + 1 = 7.
    std::size_t before = 0;
    for (const std::string_view part : parts) {
      if (before >= done) break;
      const std::size_t arrived = std::min(part.size(), done - before);
      const std::size_t lastLineEnd = part.substr(0, arrived).rfind('\n');
      if (lastLineEnd != std::string_view::npos) complete = before + lastLineEnd + 1;
      before += part.size();
    }
    written_ += static_cast<std::int64_t>(complete);
    // What a pipe or terminal has received cannot be taken back, so only a regular file is cut.
    if (kind_ == Kind::regularFile) (void)::ftruncate(fd_, written_);
    fail();
    return false;
  }
  written_ += static_cast<std::int64_t>(done);
  return true;
}

bool OutStream::close() {
  bool ok = flush();
  if (fd_ >= 0 && ownsFd_ && ::close(fd_) != 0) ok = false;
  // Keeps the destructor from closing the same descriptor number again.
  fd_ = -1;
  if (!ok) failed_ = true;
  return ok;
}

}  // namespace vesk
