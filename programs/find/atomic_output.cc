#include "find/atomic_output.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "text/file_paths.h"
#include "text/out_stream.h"

namespace vesk {

// A new file of the run, for the signal handler (below).
struct PendingSlot {
  std::atomic<int> inUse{0};
  char path[PATH_MAX] = {};
  PendingSlot* next = nullptr;
};

namespace {

constexpr std::size_t flushAt = 1 << 16;

std::string causeOf(int error) {
  return "cannot be written (" + std::string(std::strerror(error)) + ")";
}

// The new files of the run, where the signal handler finds them: a list of
// slots that only grows (a slot is taken again once its file is in place or
// gone), each slot's path written before the slot is marked in use, so that
// the handler needs no allocation and no lock, however many files there are.
std::atomic<PendingSlot*> pendingSlots{nullptr};
std::mutex pendingMutex;  // for those that add and drop, never the handler

constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// Those held while files are renamed into place: SIGPIPE comes only from a
// write, and none is made then.
constexpr int heldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removePendingAndDie(int signalNumber) {
  for (PendingSlot* slot = pendingSlots.load(); slot != nullptr; slot = slot->next) {
    if (slot->inUse.load() != 0) ::unlink(slot->path);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signalNumber, &standard, nullptr);
  // Held until the handler returns, then taken with the default action.
  ::raise(signalNumber);
}

// Once, with the first new file: a signal that the run was started with
// ignored (nohup's SIGHUP, a parent's SIGPIPE) stays ignored.
void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = removePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (const int s : cleanupSignals) sigaddset(&action.sa_mask, s);
  for (const int s : cleanupSignals) {
    struct sigaction before {};
    if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

// A slot for path; none for a path too long to be a file's (the file could
// not have been made).
PendingSlot* addPending(const std::string& path) {
  installHandlers();
  if (path.size() >= PATH_MAX) return nullptr;
  const std::lock_guard<std::mutex> lock(pendingMutex);
  PendingSlot* slot = pendingSlots.load();
  while (slot != nullptr && slot->inUse.load() != 0) slot = slot->next;
  const bool added = slot == nullptr;
  if (added) {
    slot = new PendingSlot;
    slot->next = pendingSlots.load();
  }
  std::memcpy(slot->path, path.c_str(), path.size() + 1);
  slot->inUse.store(1);
  if (added) pendingSlots.store(slot);
  return slot;
}

void dropPending(PendingSlot*& slot) {
  if (slot == nullptr) return;
  const std::lock_guard<std::mutex> lock(pendingMutex);
  slot->inUse.store(0);
  slot = nullptr;
}

unsigned newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// While one exists, the signals that would remove the new files wait.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : heldSignals) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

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
  std::string pattern = directoryOf(finalPath_) + "/." + baseNameOf(finalPath_) + ".XXXXXX";
  {
    // Made and registered together, so that a signal between the two cannot
    // leave it behind.
    const SignalsHeld held;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return causeOf(errno);
    kind_ = Kind::replaced;
    temporaryPath_ = pattern;
    slot_ = addPending(temporaryPath_);
  }
  return {};
}

void AtomicOutput::write(std::string_view text) {
  if (failure_ != 0) return;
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
  return commitTogether({this}).cause;
}

// Everything but the rename: written out, its mode set, synced, closed.
std::string AtomicOutput::finish() {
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
  if (error == 0 && ::fchmod(fd_, static_cast<mode_t>(modeBits_)) != 0 && keepMode_) error = errno;
  if (error == 0 && ::fsync(fd_) != 0) error = errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    removeTemporary();
    return causeOf(error);
  }
  return {};
}

// The new file takes the final name; 0, or errno. When it may have to be
// taken back, by an exchange of names with an old file there.
int AtomicOutput::replace(bool undoable) {
  if (kind_ != Kind::replaced) return 0;
  if (undoable) {
    if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(),
                    RENAME_EXCHANGE) == 0) {
      exchanged_ = true;
      return 0;
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return errno;
  }
  // No file to exchange with (renamed meanwhile, or a new name), or a file
  // system that cannot exchange.
  struct stat info {};
  const bool noOldFile = ::lstat(finalPath_.c_str(), &info) != 0 && errno == ENOENT;
  if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) return errno;
  renamedNew_ = noOldFile;
  return 0;
}

// Takes back a replacement: the old file to its name again, or a name that
// had none freed again. A plain rename over an old file cannot be undone.
void AtomicOutput::undo() {
  if (exchanged_) {
    if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(),
                    RENAME_EXCHANGE) == 0) {
      exchanged_ = false;
    }
  } else if (renamedNew_) {
    ::unlink(finalPath_.c_str());
    renamedNew_ = false;
  }
  removeTemporary();
}

// The replacement stays: the old file, when it was exchanged, goes. Gives
// what could not be removed, in words.
std::string AtomicOutput::settle() {
  committed_ = true;
  if (kind_ != Kind::replaced) return {};
  std::string left;
  if (exchanged_ && ::unlink(temporaryPath_.c_str()) != 0) {
    left = "cannot remove " + temporaryPath_ + ", the old " + displayName_ + ": " +
           std::strerror(errno);
  }
  dropPending(slot_);
  return left;
}

void AtomicOutput::removeTemporary() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  dropPending(slot_);
}

CommitResult commitTogether(std::initializer_list<AtomicOutput*> outputs) {
  return commitTogether(std::vector<AtomicOutput*>(outputs));
}

CommitResult commitTogether(const std::vector<AtomicOutput*>& outputs) {
  CommitResult result;
  std::vector<AtomicOutput*> prepared;
  for (AtomicOutput* output : outputs) {
    if (output->kind_ != AtomicOutput::Kind::unprepared) prepared.push_back(output);
  }
  for (AtomicOutput* output : prepared) {
    if (std::string cause = output->finish(); !cause.empty()) {
      result = {output, std::move(cause), {}};
      break;
    }
  }
  if (result.failed == nullptr) {
    const SignalsHeld held;
    for (std::size_t k = 0; k < prepared.size(); ++k) {
      // The last one is never taken back.
      if (const int error = prepared[k]->replace(k + 1 < prepared.size()); error != 0) {
        result = {prepared[k], causeOf(error), {}};
        for (std::size_t done = 0; done < k; ++done) prepared[done]->undo();
        break;
      }
    }
    if (result.failed == nullptr) {
      for (AtomicOutput* output : prepared) {
        const std::string left = output->settle();
        if (!left.empty() && result.leftBehind.empty()) result.leftBehind = left;
      }
      return result;
    }
  }
  for (AtomicOutput* output : prepared) {
    if (output->kind_ == AtomicOutput::Kind::replaced && !output->committed_) {
      output->removeTemporary();
    }
  }
  return result;
}

}  // namespace vesk
