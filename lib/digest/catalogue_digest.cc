#include "digest/catalogue_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "digest/sha256.h"

namespace vesk {

namespace {

std::string because(int error) {
  return " (" + std::string(std::strerror(error)) + ")";
}

// The digest of the regular file at path; missing set when there is no file
// of that name.
CatalogueDigest fileDigest(const std::string& path, bool& missing) {
  CatalogueDigest made;
  missing = false;
  // Without blocking: a FIFO would wait for a writer before it is seen to be
  // one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT;
    made.failure = path + ": cannot be opened" + because(errno);
    return made;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    made.failure = path + ": is not a regular file";
    ::close(fd);
    return made;
  }
  Sha256 digest;
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      made.failure = path + ": cannot be read" + because(errno);
      ::close(fd);
      return made;
    }
    if (n == 0) break;
    digest.add(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  made.sha256 = digest.hex();
  return made;
}

}  // namespace

CatalogueDigest catalogueDigest(const std::string& configurationPath,
                                const std::string& manifestPath) {
  bool missing = false;
  CatalogueDigest made = fileDigest(manifestPath, missing);
  if (!missing) return made;
  made = fileDigest(configurationPath, missing);
  made.source = DigestSource::configuration;
  return made;
}

}  // namespace vesk
