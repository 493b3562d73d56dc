/*
 * Writes an output so that a regular file is replaced only once its new content is complete.
 * prepare chooses between standard output, writing in place, and a temporary file beside the
 * target; write buffers, and commit flushes and renames the temporary over the target. A failed
 * write is remembered and reported by commit. The signal handler shares one process-wide path, so
 * it covers one temporary file at a time.
 */
#include "find/tables/atomic_output.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "text/file_paths.h"
#include "text/out_stream.h"

namespace vesk {

namespace {

constexpr std::size_t flushAt = 1 << 16;

std::string causeOf(int error) {
  return "cannot be written (" + std::string(std::strerror(error)) + ")";
}

// The directory part of a path ("." when there is none) and the name in it.
// The new file's name, for the signal handler: an interrupted run removes
// its half-written file as it dies.
char pendingPath[PATH_MAX + 1];
volatile sig_atomic_t pendingSet = 0;
constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Uses only calls allowed in a signal handler. Raising the signal again with its default action
// lets the parent see that the run died of it.
extern "C" void removePendingAndDie(int signalNumber) {
  if (pendingSet) ::unlink(pendingPath);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void setPending(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  // Set last, so that a signal arriving during the copy does not unlink half a path.
  pendingSet = 1;
  for (const int signalNumber : cleanupSignals) {
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void clearPending() {
  pendingSet = 0;
}

// The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
unsigned newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

AtomicOutput::AtomicOutput(std::string name)
    : name_(std::move(name)), displayName_(name_ == "-" ? "standard output" : name_) {}

AtomicOutput::~AtomicOutput() {
  if (kind_ == Kind::direct && fd_ >= 0) ::close(fd_);
  if (kind_ == Kind::replaced && !committed_) removeTemporary();
}

std::string AtomicOutput::prepare() {
  if (name_ == "-") {
    kind_ = Kind::standardOutput;
    fd_ = STDOUT_FILENO;
    return {};
  }
  if (name_.empty() || name_.back() == '/') return "is not a file name";
  struct stat info {};
  if (::stat(name_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "is a directory";
    // A device or pipe must not be replaced by a file, so it is written in place and opened at the
    // first flush.
    if (!S_ISREG(info.st_mode)) {
      kind_ = Kind::direct;
      return {};
    }
    // A link to a file: the file is replaced, the link stays.
    char resolved[PATH_MAX];
    if (::realpath(name_.c_str(), resolved) == nullptr) return causeOf(errno);
    finalPath_ = resolved;
    keepMode_ = true;
    modeBits_ = static_cast<unsigned>(info.st_mode) & 07777u;
  } else if (errno == ENOENT) {
    finalPath_ = name_;
    modeBits_ = newFileMode();
  } else {
    return causeOf(errno);
  }
  kind_ = Kind::replaced;
  // The same directory keeps the rename within one file system. a/out.csv gives a/.out.csv.XXXXXX,
  // whose last six characters mkostemp fills in.
  std::string pattern = directoryOf(finalPath_) + "/." + baseNameOf(finalPath_) + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return causeOf(errno);
  temporaryPath_ = pattern;
  setPending(temporaryPath_);
  return {};
}

void AtomicOutput::write(std::string_view text) {
  if (failure_ != 0) return;
  // 65,535 bytes in all stay buffered; 65,536 go out.
  if (buffer_.size() + text.size() < flushAt) {
    buffer_.append(text);
    return;
  }
  // A large text goes out with what is buffered, without being copied.
  (void)flushBuffer(text);
}

bool AtomicOutput::flushBuffer(std::string_view more) {
  if (failure_ != 0) return false;
  if (kind_ == Kind::direct && fd_ < 0) {
    fd_ = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      failure_ = errno;
      return false;
    }
  }
  if (fd_ < 0) {
    failure_ = EBADF;
    return false;
  }
  // Cleared so that a short write that sets no error is reported as EIO and not as an older error.
  errno = 0;
  const std::string_view parts[] = {buffer_, more};
  if (writeAllParts(fd_, parts) != buffer_.size() + more.size()) {
    failure_ = errno != 0 ? errno : EIO;
    return false;
  }
  buffer_.clear();
  return true;
}

std::string AtomicOutput::filePath() const {
  return kind_ == Kind::replaced ? temporaryPath_ : std::string();
}

void AtomicOutput::fail(const std::string& cause) {
  if (writerFailure_.empty()) writerFailure_ = cause;
}

std::string AtomicOutput::commit() {
  if (!writerFailure_.empty()) {
    if (kind_ == Kind::replaced) removeTemporary();
    return writerFailure_;
  }
  const bool written = flushBuffer();
  if (kind_ != Kind::replaced) {
    if (kind_ == Kind::direct && fd_ >= 0) {
      const int closed = ::close(fd_);
      fd_ = -1;
      if (written && closed != 0) return causeOf(errno);
    }
    return written ? std::string() : causeOf(failure_);
  }
  int error = written ? 0 : failure_;
  // Each step runs only if those before it succeeded, except close; the first error is kept. A
  // failed mode change counts only when an existing file's mode was to be kept. The sync comes
  // before the rename, so that the final name does not point at data not yet on disk.
  if (error == 0 && ::fchmod(fd_, static_cast<mode_t>(modeBits_)) != 0 && keepMode_) error = errno;
  if (error == 0 && ::fsync(fd_) != 0) error = errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && ::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) error = errno;
  if (error != 0) {
    removeTemporary();
    return causeOf(error);
  }
  committed_ = true;
  clearPending();
  return {};
}

// May run twice, in a failed commit and again in the destructor: the reset descriptor and the
// emptied path leave the second call nothing to close or unlink.
void AtomicOutput::removeTemporary() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  clearPending();
}
}  // namespace vesk
