#include "catalogue/cio.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstddef>

#include "text/descriptor_io.h"

namespace vesk {

namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "words are turned for little- or big-endian hosts only");

// Turns the whole words of the first byteCount bytes between disk order and
// host order; the same pass works both ways. A chunk of the star-file scan is
// 7,680,000 bytes, so this stays a plain loop: written as four byte moves, it
// is vectorised even for the baseline instruction set, which a 32-bit byte
// swap is not.
void turnWords(unsigned char* bytes, std::size_t byteCount) {
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t wordCount = byteCount / 4;
    for (std::size_t i = 0; i < wordCount; ++i) {
      unsigned char* word = bytes + 4 * i;
      const unsigned char b0 = word[0];
      const unsigned char b1 = word[1];
      const unsigned char b2 = word[2];
      const unsigned char b3 = word[3];
      word[0] = b3;
      word[1] = b2;
      word[2] = b1;
      word[3] = b0;
    }
  }
}

int transferResult(std::size_t moved, std::size_t wanted) {
  if (moved == wanted) return 0;
  return moved > 0 ? static_cast<int>(moved) : -1;
}

}  // namespace

int c_roopen(const char* path) {
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

int c_opener(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// A close that a signal interrupts has still released the descriptor on this
// platform, so it is not repeated.
int c_closer(int fd) {
  return ::close(fd);
}

int c_rawread(int fd, void* buffer, int byteCount) {
  if (byteCount < 0) return -1;
  const auto wanted = static_cast<std::size_t>(byteCount);
  // A signal, a pipe or a network file system can hand the bytes over in
  // parts; only the end of the file or a real error stops the read early.
  return transferResult(readFully(fd, buffer, wanted), wanted);
}

int c_reader(int fd, void* buffer, int byteCount) {
  const int result = c_rawread(fd, buffer, byteCount);
  // Words are turned only after a complete read, so a caller that looks at
  // a short read sees the bytes as they lay on disk.
  if (result == 0)
    turnWords(static_cast<unsigned char*>(buffer), static_cast<std::size_t>(byteCount));
  return result;
}

int c_writer(int fd, void* buffer, int byteCount) {
  if (byteCount < 0) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  const auto wanted = static_cast<std::size_t>(byteCount);
  turnWords(bytes, wanted);
  return transferResult(writeFully(fd, bytes, wanted), wanted);
}

off_t c_genlen(const char* path) {
  const int fd = c_roopen(path);
  if (fd < 0) return -1;
  // A descriptor of 2 or less means a standard stream was closed and this
  // file took its place; it is not used, but it is not kept open either.
  if (fd <= 2) {
    ::close(fd);
    return -1;
  }
  const off_t end = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return end;
}

off_t c_position(int fd, off_t offset) {
  return ::lseek(fd, offset, SEEK_SET);
}

}  // namespace vesk
