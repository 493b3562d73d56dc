/*
 * Compresses a table into another sink with one zlib stream that lives as long as the object. Text
 * given to write is deflated at once. By name, prepare must first open the temporary file, the
 * writer fills it through filePath, and finish reads it back through the same deflateInto. Both
 * ways finish must come last, since it alone ends the stream.
 */
#include "tableout/gzip_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace vesk {

namespace {

constexpr std::size_t chunkBytes = std::size_t{1} << 18;

// zlib's window of 2^15 bytes, with 16 added: the gzip format's header and
// trailer around the compressed data.
constexpr int gzipWindowBits = 15 + 16;

}  // namespace

GzipOutput::GzipOutput(TextSink& out, bool byName) : out_(out), byName_(byName) {
  stream_ = new z_stream_s{};
  if (deflateInit2(stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    // The destructor does not run when the constructor throws, so the stream is freed here.
    delete stream_;
    throw std::bad_alloc();
  }
  buffer_.resize(chunkBytes);
}

GzipOutput::~GzipOutput() {
  deflateEnd(stream_);
  delete stream_;
  if (fd_ >= 0) ::close(fd_);
}

std::string GzipOutput::prepare() {
  if (!byName_) return {};
  const char* tmp = std::getenv("TMPDIR");
  directory_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // A file system without unnamed files: a named one, its name removed at
  // once.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string pattern = directory_ + "/vesk-find.XXXXXX";
    // mkostemp writes the name it chose into pattern, which unlink and the message then use. The
    // open descriptor keeps the file usable without its name.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0 && ::unlink(pattern.c_str()) != 0) {
      leftBehind_ =
          "cannot remove the temporary file " + pattern + " (" + std::strerror(errno) + ")";
    }
  }
  if (fd_ < 0) {
    return "cannot make a temporary file in " + directory_ + " (" + std::strerror(errno) + ")";
  }
  return {};
}

std::string GzipOutput::filePath() const {
  // The unnamed file opens again through the descriptor's own name.
  return fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : std::string();
}

void GzipOutput::fail(const std::string& cause) {
  // Only the first cause reaches out; from then on deflateInto does nothing.
  if (failed_) return;
  failed_ = true;
  out_.fail(cause);
}

void GzipOutput::write(std::string_view text) {
  deflateInto(text.data(), text.size(), false);
}

void GzipOutput::deflateInto(const char* bytes, std::size_t count, bool last) {
  if (failed_) return;
  // zlib takes at most 2^32 - 1 bytes at a time.
  do {
    // With 600000 bytes the pieces are 262144, 262144 and 75712. A count of 0 still makes one
    // pass, which finish needs to end the stream.
    const std::size_t piece = std::min<std::size_t>(count, chunkBytes);
    stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    stream_->avail_in = static_cast<uInt>(piece);
    bytes += piece;
    count -= piece;
    const int flush = last && count == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      stream_->next_out = reinterpret_cast<Bytef*>(buffer_.data());
      stream_->avail_out = static_cast<uInt>(buffer_.size());
      status = deflate(stream_, flush);
      if (status == Z_STREAM_ERROR) throw std::bad_alloc();
      const std::size_t made = buffer_.size() - stream_->avail_out;
      // A full buffer may mean more output is waiting, so deflate runs again until it leaves room.
      // When finishing, it runs until zlib reports the stream's end, trailer included.
      if (made > 0) out_.write(std::string_view(buffer_.data(), made));
    } while (stream_->avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  } while (count > 0);
}

void GzipOutput::finish() {
  if (fd_ >= 0 && !failed_) {
    std::vector<char> chunk(chunkBytes);
    for (off_t at = 0;;) {
      // pread takes its own offset, so reading starts at byte 0 wherever the descriptor stands.
      const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        fail("cannot be written (the table cannot be read back from " + directory_ + ": " +
             std::strerror(errno) + ")");
        return;
      }
      if (n == 0) break;
      deflateInto(chunk.data(), static_cast<std::size_t>(n), false);
      at += n;
    }
  }
  // No new bytes, only the end of the stream; after a failure this does nothing.
  deflateInto(nullptr, 0, true);
}

}  // namespace vesk
