/*
 * Keeps a table in a temporary file and sends it on from there. makeFile creates the file and
 * closes its descriptor, leaving the path; sendFile opens that path again and passes the content
 * to write in blocks of up to 64 KiB. ScratchFile unlinks the file when destroyed.
 */
#include "serve/channel_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "text/descriptor_io.h"

namespace vesk {

ScratchFile::~ScratchFile() {
  close();
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string ScratchFile::make() {
  const char* directory = std::getenv("TMPDIR");
  const std::string folder = (directory != nullptr && *directory != '\0') ? directory : "/tmp";
  std::string name = folder + "/vesk-serve-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    return "cannot make a temporary file in " + folder + " (" + std::strerror(errno) + ")";
  }
  // Set only on success, so that after a failed make the destructor has nothing to unlink;
  // mkostemp has put the real name into name.
  path_ = name;
  return {};
}

bool ScratchFile::append(std::string_view bytes) {
  return fd_ >= 0 && writeFully(fd_, bytes.data(), bytes.size()) == bytes.size();
}

void ScratchFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string ChannelSink::makeFile() {
  std::string cause = file_.make();
  file_.close();
  return cause;
}

void ChannelSink::sendFile() {
  const int fd = ::open(file_.path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure_ = "the table's temporary file cannot be read";
    return;
  }
  std::string block(std::size_t{1} << 16, '\0');
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got <= 0) break;
    write(std::string_view(block.data(), static_cast<std::size_t>(got)));
    // Stops reading the rest once nobody takes it.
    if (gone_) break;
  }
  ::close(fd);
}

}  // namespace vesk
