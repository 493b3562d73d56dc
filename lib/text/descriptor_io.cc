/*
 * Loops over the POSIX calls, adding each partial count to done so that the next call starts just
 * behind the bytes already moved.
 */
#include "text/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace vesk {

std::size_t readFully(int fd, void* buffer, std::size_t size, bool* error) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  // Cleared first, so that a short count with error still false means the end of the input.
  if (error != nullptr) *error = false;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      if (error != nullptr) *error = true;
      break;
    }
  }
  return done;
}

std::size_t writeFully(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  // A size of 0 makes no system call and gives 0.
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      // An error, or a write that took nothing and would only take nothing
      // again.
      break;
    }
  }
  return done;
}

}  // namespace vesk
