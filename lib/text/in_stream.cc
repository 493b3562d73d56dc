/*
 * Turns bytes into characters in three layers: rawGet refills the buffer and hands out bytes,
 * deliver applies the carriage return and Ctrl-Z rules, and get and peek add one character of
 * lookahead. Streams over memory take the same path but start with a full buffer and never read.
 * Once endMet_ is set, rawGet gives end even if bytes remain.
 */
#include "text/in_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vesk {

namespace {

constexpr std::size_t bufferSize = 1 << 16;
constexpr int ctrlZ = 26;
constexpr int noPeek = -2;

}  // namespace

InStream::InStream(int fd, int unit, std::string name)
    : fd_(fd), unit_(unit), name_(std::move(name)), buffer_(bufferSize) {}

InStream::InStream(InStream&& other) noexcept {
  *this = std::move(other);
}

InStream& InStream::operator=(InStream&& other) noexcept {
  if (this != &other) {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    // Leaves other at -1, so its destructor cannot close the descriptor now held here.
    fd_ = std::exchange(other.fd_, -1);
    ownsFd_ = other.ownsFd_;
    inMemory_ = other.inMemory_;
    errorAtEnd_ = other.errorAtEnd_;
    unit_ = other.unit_;
    name_ = std::move(other.name_);
    buffer_ = std::move(other.buffer_);
    pos_ = other.pos_;
    len_ = other.len_;
    endMet_ = other.endMet_;
    readError_ = other.readError_;
    peeked_ = other.peeked_;
    lastFailure_ = other.lastFailure_;
  }
  return *this;
}

InStream::~InStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

InStream InStream::openFile(const std::string& path, int unit) {
  InStream stream;
  stream.unit_ = unit;
  stream.name_ = path;
  // c_str() would end at the embedded NUL and name a shorter path, so the stream stays closed.
  if (path.find('\0') != std::string::npos) return stream;
  stream.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (stream.fd_ >= 0) {
    stream.ownsFd_ = true;
    stream.buffer_.resize(bufferSize);
  }
  return stream;
}

InStream InStream::ofBytes(std::string bytes, int unit, std::string name, bool readError) {
  InStream stream;
  stream.unit_ = unit;
  stream.name_ = std::move(name);
  stream.buffer_.assign(bytes.begin(), bytes.end());
  stream.len_ = stream.buffer_.size();
  stream.inMemory_ = true;
  stream.errorAtEnd_ = readError;
  return stream;
}

int InStream::rawGet() {
  if (endMet_) return end;
  // Comes before the descriptor branch, where an fd_ of -1 would count as a read error.
  if (pos_ == len_ && inMemory_) {
    readError_ = errorAtEnd_;
    endMet_ = true;
    return end;
  }
  if (pos_ == len_) {
    ssize_t n;
    do {
      n = fd_ >= 0 ? ::read(fd_, buffer_.data(), buffer_.size()) : -1;
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      if (n < 0) readError_ = true;
      endMet_ = true;
      return end;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
  }
  // Where char is signed, byte 255 would otherwise come out as -1, which is end.
  return static_cast<unsigned char>(buffer_[pos_++]);
}

int InStream::deliver() {
  int c = rawGet();
  if (c == '\r') c = rawGet();  // the character after a CR comes unchanged
  if (c == ctrlZ) {
    endMet_ = true;
    return end;
  }
  return c;
}

int InStream::get() {
  // The peeked value may be end itself, so "nothing peeked" needs its own value, -2.
  if (peeked_ != noPeek) return std::exchange(peeked_, noPeek);
  return deliver();
}

int InStream::peek() {
  if (peeked_ == noPeek) peeked_ = deliver();
  return peeked_;
}

}  // namespace vesk
