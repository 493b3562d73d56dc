#include "check/zone_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

namespace {

// O_NONBLOCK, so that opening a FIFO does not wait for a writer.
constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// openat2 with the path kept beneath the directory: -1 with errno EXDEV
// (ELOOP for a /proc link) when it would leave it, ENOSYS where the system
// has no openat2.
int openBeneath(int directoryFd, const char* name) {
  struct open_how how {};
  how.flags = openFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, directoryFd, name, &how, sizeof how);
    if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
  }
}

}  // namespace

ZoneFileOpen openZoneFile(int directoryFd, const std::string& name) {
  ZoneFileOpen result;
  int fd = openBeneath(directoryFd, name.c_str());
  bool linkRefused = fd < 0 && (errno == EXDEV || errno == ELOOP);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    // No openat2 (or a filter that forbids it): no link is followed.
    fd = ::openat(directoryFd, name.c_str(), openFlags | O_NOFOLLOW);
    linkRefused = fd < 0 && errno == ELOOP;
  }
  if (fd < 0) {
    result.outcome = linkRefused ? ZoneFileOpen::Outcome::outside : ZoneFileOpen::Outcome::failed;
    result.error = errno;
    return result;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    result.outcome = ZoneFileOpen::Outcome::notRegular;
    return result;
  }
  result.outcome = ZoneFileOpen::Outcome::opened;
  result.fd = fd;
  return result;
}

}  // namespace vesk
