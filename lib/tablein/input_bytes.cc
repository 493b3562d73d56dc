/*
 * Serves a table's bytes from a descriptor or from memory through three layers. readRaw fetches
 * stored bytes, readExpanded looks at the first two of them once and from then on either passes
 * bytes through or inflates them, and read puts whatever peek has set aside in front. One of open
 * or openBytes comes first, then peek, read or readAll. checkUnchanged belongs after the end has
 * been reached, because it compares the count of raw bytes with the file's size.
 */
#include "tablein/input_bytes.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vesk {

namespace {

std::string systemCause(const char* what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

constexpr std::size_t rawBlockBytes = std::size_t{1} << 18;

}  // namespace

// A gzip stream being expanded: zlib's state and the compressed bytes read
// but not yet expanded.
struct InputBytes::Inflater {
  // Zeroed because inflateInit2 looks at the allocator fields and next_in; null allocators make
  // zlib use its own.
  z_stream stream{};
  std::vector<unsigned char> input;
  bool ended = false;  // the compressed bytes came to their end
  // True from the start, so a file that stops right after its two gzip bytes is reported as cut
  // short.
  bool inMember = true;

  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, not a zlib one.
  Inflater() { inflateInit2(&stream, 16 + MAX_WBITS); }
  ~Inflater() { inflateEnd(&stream); }
  // zlib's internal state points back at stream, so a copied or moved Inflater would not work; it
  // stays in place behind a unique_ptr.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

InputBytes::InputBytes() = default;

InputBytes::~InputBytes() {
  // Standard input is not owned and stays open for the rest of the process.
  if (owned_) ::close(fd_);
}

std::optional<TableFailure> InputBytes::open(const std::string& path) {
  // owned_ and regular_ stay false here even when a file is redirected to standard input, so
  // plainFile gives false and checkUnchanged has nothing to compare.
  if (path == "-") {
    fd_ = STDIN_FILENO;
    return std::nullopt;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return fileFailure(systemCause("cannot be opened", errno));
  owned_ = true;
  // Opening a directory for reading succeeds, so only its mode tells it apart. When fstat fails,
  // regular_ stays false and the later comparison of sizes and times is skipped.
  if (::fstat(fd_, &before_) == 0) {
    if (S_ISDIR(before_.st_mode)) return fileFailure("is a directory");
    regular_ = S_ISREG(before_.st_mode);
  }
  return std::nullopt;
}

void InputBytes::openBytes(std::string bytes) {
  inMemory_ = true;
  memory_ = std::move(bytes);
  memoryAt_ = 0;
}

// Known only once a read or a peek has looked at the first bytes; before that it is false for a
// gzip file too, and plainFile depends on it in the same way.
bool InputBytes::compressed() const {
  return inflater_ != nullptr;
}

bool InputBytes::plainFile() const {
  return owned_ && regular_ && inflater_ == nullptr;
}

// May give fewer bytes than asked for; only got == 0 (with size above 0) means the end. Bytes from
// memory are not counted in rawBytes_.
std::optional<TableFailure> InputBytes::readRaw(char* buffer, std::size_t size, std::size_t& got) {
  if (inMemory_) {
    got = std::min(size, memory_.size() - memoryAt_);
    std::memcpy(buffer, memory_.data() + memoryAt_, got);
    memoryAt_ += got;
    return std::nullopt;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      rawBytes_ += n;
      return std::nullopt;
    }
    // A signal that arrives before any byte was read is no failure, so the read is tried again.
    if (errno != EINTR) return fileFailure(systemCause("cannot be read", errno));
  }
}

std::optional<TableFailure> InputBytes::readExpanded(char* buffer, std::size_t size,
                                                     std::size_t& got) {
  got = 0;
  if (!decided_) {
    decided_ = true;
    // Two bytes tell whether the table is compressed; they are kept for
    // whichever reading follows.
    std::vector<unsigned char> start(2);
    std::size_t have = 0;
    // A pipe may hand over a single byte at a time, so one read is not enough; a table of no or
    // one byte leaves the loop with have below 2.
    while (have < 2) {
      std::size_t n = 0;
      if (auto failure = readRaw(reinterpret_cast<char*>(start.data()) + have, 2 - have, n)) {
        return failure;
      }
      if (n == 0) break;
      have += n;
    }
    start.resize(have);
    if (have == 2 && start[0] == 0x1F && start[1] == 0x8B) {
      inflater_ = std::make_unique<Inflater>();
      inflater_->input = std::move(start);
      // Set after the move, so that it points into the buffer the Inflater now owns.
      inflater_->stream.next_in = inflater_->input.data();
      inflater_->stream.avail_in = 2;
    } else {
      rawStart_.assign(reinterpret_cast<const char*>(start.data()), have);
    }
  }
  if (!inflater_) {
    // The two bytes kept from the look at the start go out first, so the first call gives at most
    // 2 bytes whatever its size; later calls read straight into buffer.
    if (rawStart_.empty()) return readRaw(buffer, size, got);
    got = std::min(size, rawStart_.size());
    std::memcpy(buffer, rawStart_.data(), got);
    rawStart_.erase(0, got);
    return std::nullopt;
  }

  Inflater& z = *inflater_;
  z.stream.next_out = reinterpret_cast<Bytef*>(buffer);
  // avail_out is narrower than size_t, so one call fills at most 1 GiB.
  z.stream.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
  while (z.stream.avail_out > 0) {
    if (z.stream.avail_in == 0) {
      if (z.ended) {
        // The end is fine only between members. Bytes already expanded in this call are not
        // reported then, as got is still 0.
        if (z.inMember) return fileFailure("is not a whole gzip file (it ends inside the stream)");
        break;
      }
      z.input.resize(rawBlockBytes);  // nothing of it is pending: avail_in is 0
      std::size_t n = 0;
      if (auto failure = readRaw(reinterpret_cast<char*>(z.input.data()), z.input.size(), n)) {
        return failure;
      }
      z.input.resize(n);
      if (n == 0) {
        z.ended = true;
        // avail_in is still 0, so the next turn reaches the check of ended above.
        continue;
      }
      z.stream.next_in = z.input.data();
      z.stream.avail_in = static_cast<uInt>(n);
    }
    if (!z.inMember) {
      // Another member follows the last one's end, as concatenated gzip
      // files have.
      inflateReset(&z.stream);
      z.inMember = true;
    }
    // Z_BUF_ERROR only says that no progress was possible; the loop then fetches more input or
    // finds the end.
    const int status = inflate(&z.stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      z.inMember = false;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      const char* message = z.stream.msg != nullptr ? z.stream.msg : "bad data";
      return fileFailure(std::string("is not a whole gzip file (") + message + ")");
    }
  }
  got = static_cast<std::size_t>(reinterpret_cast<char*>(z.stream.next_out) - buffer);
  return std::nullopt;
}

std::optional<TableFailure> InputBytes::read(char* buffer, std::size_t size, std::size_t& got) {
  if (peekedAt_ < peeked_.size()) {
    got = std::min(size, peeked_.size() - peekedAt_);
    std::memcpy(buffer, peeked_.data() + peekedAt_, got);
    peekedAt_ += got;
    if (peekedAt_ == peeked_.size()) {
      peeked_.clear();
      peekedAt_ = 0;
    }
    return std::nullopt;
  }
  // Peeked bytes and fresh ones are not joined in one call, so a short read does not mean the end.
  return readExpanded(buffer, size, got);
}

// The view points into peeked_ and lasts only until the next read or peek. It can be longer than
// size when an earlier peek asked for more.
std::optional<TableFailure> InputBytes::peek(std::size_t size, std::string_view& start) {
  if (peekedAt_ > 0) {
    peeked_.erase(0, peekedAt_);
    peekedAt_ = 0;
  }
  while (peeked_.size() < size) {
    const std::size_t kept = peeked_.size();
    peeked_.resize(size);
    std::size_t got = 0;
    if (auto failure = readExpanded(peeked_.data() + kept, size - kept, got)) return failure;
    peeked_.resize(kept + got);
    if (got == 0) break;
  }
  start = peeked_;
  return std::nullopt;
}

std::optional<TableFailure> InputBytes::readAll(std::uint64_t limit, std::string& bytes) {
  bytes.clear();
  constexpr std::size_t step = std::size_t{1} << 20;
  for (;;) {
    const std::size_t kept = bytes.size();
    bytes.resize(kept + step);
    std::size_t got = 0;
    if (auto failure = read(bytes.data() + kept, step, got)) return failure;
    bytes.resize(kept + got);
    if (got == 0) return std::nullopt;
    // Checked after each step, so bytes grows at most 1 MiB beyond limit before giving up, however
    // far a small gzip file would expand. Exactly limit bytes are accepted.
    if (bytes.size() > limit) {
      bytes.clear();
      bytes.shrink_to_fit();
      return fileFailure(std::string(compressed() ? "expands to" : "holds") + " more than " +
                         std::to_string(limit) + " bytes, more than is read into memory");
    }
  }
}

std::optional<TableFailure> InputBytes::checkUnchanged() const {
  if (!owned_ || !regular_) return std::nullopt;
  struct stat after {};
  if (::fstat(fd_, &after) != 0) return fileFailure(systemCause("cannot be read", errno));
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  // rawBytes_ counts bytes as stored, before expansion, so it can be compared with the size of a
  // gzip file too. The change time also catches a file whose modification time was set back.
  if (rawBytes_ != before_.st_size || after.st_size != before_.st_size ||
      !same(after.st_mtim, before_.st_mtim) || !same(after.st_ctim, before_.st_ctim)) {
    return fileFailure(std::string(changedWhileRead) + " (" + std::to_string(rawBytes_) +
                       " bytes read, " + std::to_string(after.st_size) + " there now)");
  }
  return std::nullopt;
}

}  // namespace vesk
