#include "mkcat/work_area.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "cli/program_frame.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failed(const std::string& problem) {
  failRun(problem);
}

// What a failed or interrupted run removes, held where a signal handler can
// reach it: fixed arrays of paths, filled before they are marked in use, so
// that removal needs no allocation and no lock.
struct WorkSlot {
  volatile sig_atomic_t inUse = 0;
  volatile sig_atomic_t current = 0;  // which of the two paths the directory has now
  int fd = -1;
  char paths[2][PATH_MAX] = {};
};
constexpr int workSlotCount = 8;
WorkSlot workSlots[workSlotCount];

struct MadeSlot {
  volatile sig_atomic_t inUse = 0;
  char path[PATH_MAX] = {};
};
constexpr int madeSlotCount = 32;
MadeSlot madeSlots[madeSlotCount];

void publish() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool copyPath(char (&target)[PATH_MAX], const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  std::memcpy(target, path.c_str(), path.size() + 1);
  return true;
}

// Removes every entry of the directory open at fd (files only), reading its
// entries with getdents64, which, unlike readdir, allocates nothing. Gives 0,
// or the errno of the first entry that could not be removed.
int removeEntries(int fd) {
  int firstError = 0;
  alignas(8) char buffer[4096];
  for (int pass = 0; pass < 1000; ++pass) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    bool removedAny = false;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2),
        // type (1), then the name.
        unsigned short length = 0;
        std::memcpy(&length, buffer + at + 16, sizeof length);
        const char* name = buffer + at + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
          if (::unlinkat(fd, name, 0) == 0) {
            removedAny = true;
          } else if (firstError == 0) {
            firstError = errno;
          }
        }
        at += length;
      }
    }
    if (!removedAny) return firstError;
    firstError = 0;
  }
  return firstError;
}

// A slot stays in use until its directory is gone, so that a signal that
// cuts a removal short still finds it; removing twice does no harm. Gives 0,
// or the errno of what could not be removed (a file in it first).
int removeWorkSlot(WorkSlot& slot) {
  if (!slot.inUse) return 0;
  const int entriesError = slot.fd >= 0 ? removeEntries(slot.fd) : 0;
  const int error = ::rmdir(slot.paths[slot.current]) == 0 ? 0 : errno;
  slot.inUse = 0;
  return error == 0 ? 0 : entriesError != 0 ? entriesError : error;
}

void removeMadeSlots() {
  for (int k = madeSlotCount - 1; k >= 0; --k) {
    MadeSlot& slot = madeSlots[k];
    if (!slot.inUse) continue;
    ::rmdir(slot.path);
    slot.inUse = 0;
  }
}

constexpr int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signalNumber) {
  const int savedErrno = errno;
  for (WorkSlot& slot : workSlots) removeWorkSlot(slot);
  removeMadeSlots();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signalNumber, &standard, nullptr);
  // Held until the handler returns, then taken with the default action.
  ::raise(signalNumber);
  errno = savedErrno;
}

std::string randomName() {
  constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Different enough for a name that is tried again when taken.
    const auto seed = static_cast<unsigned long>(::getpid()) * 2654435761UL +
                      static_cast<unsigned long>(::time(nullptr));
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
      bytes[i] = static_cast<unsigned char>(seed >> (5 * i));
    }
  }
  std::string name(workDirectoryPrefix);
  for (const unsigned char b : bytes) name.push_back(letters[b % (sizeof letters - 1)]);
  return name;
}

}  // namespace

WorkDirectory::WorkDirectory(const std::string& parent, Access access) : parent_(parent) {
  const mode_t mode = access == Access::own ? 0700 : 0777;
  for (int k = 0; k < workSlotCount && slot_ < 0; ++k) {
    if (!workSlots[k].inUse) slot_ = k;
  }
  if (slot_ < 0) failed("too many work directories");
  WorkSlot& slot = workSlots[slot_];
  for (int attempt = 0;; ++attempt) {
    path_ = (fs::path(parent) / randomName()).string();
    if (!copyPath(slot.paths[0], path_)) failed("the path " + path_ + " is too long");
    {
      // Made and entered together, so that a signal between the two cannot
      // leave it behind.
      HeldSignals held;
      if (::mkdir(path_.c_str(), mode) == 0) {
        slot.current = 0;
        slot.fd = -1;
        publish();
        slot.inUse = 1;
        break;
      }
    }
    if (errno != EEXIST || attempt == 100) {
      const int error = errno;
      failed("cannot make a work directory in " + parent + ": " + std::strerror(error));
    }
  }
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    removeWorkSlot(slot);
    if (fd_ >= 0) ::close(fd_);
    slot_ = -1;
    failed("cannot open the work directory " + path_ + ": " + std::strerror(error));
  }
  slot.fd = fd_;
}

WorkDirectory::~WorkDirectory() {
  if (slot_ >= 0) removeWorkSlot(workSlots[slot_]);
  if (fd_ >= 0) ::close(fd_);
}

std::string WorkDirectory::remove() {
  if (slot_ < 0) return {};
  const int error = removeWorkSlot(workSlots[slot_]);
  slot_ = -1;
  if (error == 0) return {};
  return "cannot remove " + path_ + ": " + std::strerror(error);
}

std::string WorkDirectory::file(std::string_view name) const {
  return (fs::path(path_) / name).string();
}

int WorkDirectory::renameTo(const std::string& name) {
  const std::string target = (fs::path(parent_) / name).string();
  WorkSlot& slot = workSlots[slot_];
  const sig_atomic_t next = 1 - slot.current;
  if (!copyPath(slot.paths[next], target)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  HeldSignals held;
  const int result = ::rename(path_.c_str(), target.c_str());
  if (result == 0) {
    slot.current = next;
    path_ = target;
  }
  return result;
}

void WorkDirectory::keep() {
  if (slot_ < 0) return;
  workSlots[slot_].inUse = 0;
  publish();
  slot_ = -1;
}

OutputLock::OutputLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    failed("cannot open " + path + ": " + std::strerror(error));
  }
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EINTR) break;
  }
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error == EWOULDBLOCK) {
    failed("another vesk-mkcat is building a catalogue in " + path +
           "; nothing changed (run again once it has ended)");
  }
  failed("cannot lock " + path + ": " + std::strerror(error));
}

OutputLock::~OutputLock() {
  if (fd_ >= 0) ::close(fd_);
}

MadeDirectories::~MadeDirectories() {
  if (!kept_) removeMadeSlots();
}

void MadeDirectories::make(const std::string& path) {
  // From the top down, so that the last made is the deepest.
  fs::path sofar;
  for (const fs::path& part : fs::path(path).lexically_normal()) {
    sofar /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    const std::string at = sofar.string();
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) continue;
      failed("cannot make " + at + ": it exists and is not a directory");
    }
    int slot = -1;
    for (int k = 0; k < madeSlotCount && slot < 0; ++k) {
      if (!madeSlots[k].inUse) slot = k;
    }
    if (slot < 0 || !copyPath(madeSlots[slot].path, at)) failed("cannot make " + at);
    HeldSignals held;
    if (::mkdir(at.c_str(), 0777) == 0) {
      publish();
      madeSlots[slot].inUse = 1;
    } else if (errno != EEXIST) {
      const int error = errno;
      failed("cannot make " + at + ": " + std::strerror(error));
    }
  }
}

void MadeDirectories::keep() {
  kept_ = true;
  for (MadeSlot& slot : madeSlots) slot.inUse = 0;
}

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int s : cleanedSignals) sigaddset(&held, s);
  ::sigprocmask(SIG_BLOCK, &held, &saved_);
}

HeldSignals::~HeldSignals() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void removeWorkOnSignals() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : cleanedSignals) sigaddset(&action.sa_mask, s);
  for (const int s : cleanedSignals) {
    struct sigaction before {};
    ::sigaction(s, nullptr, &before);
    if (before.sa_handler != SIG_IGN) ::sigaction(s, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void removeLeftoverWork(const std::string& parent) {
  std::error_code error;
  fs::directory_iterator entries(parent, error);
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(workDirectoryPrefix)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A run that still holds it is at work in it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      removeEntries(fd);
      ::rmdir(entry.path().c_str());
    }
    ::close(fd);
  }
}

int syncDescriptor(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int syncDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = syncDescriptor(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

}  // namespace vesk
