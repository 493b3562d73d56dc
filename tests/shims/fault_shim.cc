// A library that the fault-injection tests preload into the catalogue tools.
// It sits in front of the system calls that touch files and counts every
// call on the paths it is told to watch (and on descriptors opened there);
// it can log each one and make one of them fail.
//
//   VESK_FAULT_WATCH  paths, separated by ':'; a path that begins with one
//                     of them is watched
//   VESK_FAULT_LOG    a file that gets one line per watched call:
//                     "<number> <call> <path>", and "fail" after the failed one
//   VESK_FAULT_FAIL   the number (from 1) of the watched call that fails,
//                     with EIO (ENOSPC for a write)
//   VESK_FAULT_SHORT  the number (from 1) of the watched call that, when it
//                     is a read or a write, moves only half of what it was
//                     asked (at least a byte): a partial transfer, which is
//                     no error for read and write; for fread and fwrite, a
//                     partial transfer and then the error (EIO, ENOSPC)
//   VESK_FAULT_STDIN  when set, standard input is watched too (as "-")
//   VESK_FAULT_NO_TMPFILE when set, an unnamed file (O_TMPFILE) cannot be
//                     made in a watched directory (EOPNOTSUPP, not counted),
//                     as on a file system without them
//   VESK_FAULT_CUT    a path: after the first read of a descriptor opened
//                     on it, the file is cut to half its size
//   VESK_FAULT_REWRITE a path: after that first read, the file's first byte
//                     is written again in place
// The calls are open, read, write, fsync, rename, unlink, rmdir and mkdir,
// each with its variants (openat, pread, pwrite, renameat2, unlinkat,
// mkdirat, ...), and the stdio calls on streams opened on watched paths,
// which the C library makes without the calls above: fopen ("open"), fread
// ("read"), fwrite ("write"), fseek ("seek"), fflush ("flush"), fclose
// ("close") and ftruncate ("truncate"); and mkstemp and mkostemp ("open").
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxFd = 4096;
constexpr int maxWatched = 8;

struct State {
  bool ready = false;
  char watched[maxWatched][1024] = {};
  int watchedCount = 0;
  const char* logPath = nullptr;
  long failAt = 0;
  long shortAt = 0;
  bool noTmpfile = false;
  const char* cutPath = nullptr;
  const char* rewritePath = nullptr;
  long calls = 0;
  bool fdWatched[maxFd] = {};
  char fdPath[maxFd][256] = {};
  bool fdCut[maxFd] = {};
  bool fdRewrite[maxFd] = {};
};
State state;

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using FdFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using RenameAtFn = int (*)(int, const char*, int, const char*);
using RenameAt2Fn = int (*)(int, const char*, int, const char*, unsigned int);
using PathFn = int (*)(const char*);
using UnlinkAtFn = int (*)(int, const char*, int);
using MkdirFn = int (*)(const char*, mode_t);
using MkdirAtFn = int (*)(int, const char*, mode_t);

void setUp() {
  if (state.ready) return;
  state.ready = true;
  if (const char* watch = getenv("VESK_FAULT_WATCH")) {
    const char* at = watch;
    while (*at != '\0' && state.watchedCount < maxWatched) {
      const char* end = strchr(at, ':');
      const size_t length = end == nullptr ? strlen(at) : static_cast<size_t>(end - at);
      if (length > 0 && length < sizeof state.watched[0]) {
        memcpy(state.watched[state.watchedCount], at, length);
        state.watched[state.watchedCount][length] = '\0';
        ++state.watchedCount;
      }
      at += length;
      if (*at == ':') ++at;
    }
  }
  state.logPath = getenv("VESK_FAULT_LOG");
  if (const char* fail = getenv("VESK_FAULT_FAIL")) state.failAt = atol(fail);
  if (const char* cut = getenv("VESK_FAULT_SHORT")) state.shortAt = atol(cut);
  state.noTmpfile = getenv("VESK_FAULT_NO_TMPFILE") != nullptr;
  if (getenv("VESK_FAULT_STDIN") != nullptr) {
    state.fdWatched[0] = true;
    snprintf(state.fdPath[0], sizeof state.fdPath[0], "-");
  }
  state.cutPath = getenv("VESK_FAULT_CUT");
  state.rewritePath = getenv("VESK_FAULT_REWRITE");
}

bool pathWatched(const char* path) {
  setUp();
  if (path == nullptr) return false;
  for (int k = 0; k < state.watchedCount; ++k) {
    if (strncmp(path, state.watched[k], strlen(state.watched[k])) == 0) return true;
  }
  return false;
}

bool fdWatched(int fd) {
  setUp();
  return fd >= 0 && fd < maxFd && state.fdWatched[fd];
}

// A watched call with dirfd: watched when the path is, or when it is
// relative to a watched directory.
bool atWatched(int dirfd, const char* path) {
  if (pathWatched(path)) return true;
  return path != nullptr && path[0] != '/' && fdWatched(dirfd);
}

void logLine(const char* text) {
  if (state.logPath == nullptr) return;
  static OpenFn openReal = real<OpenFn>("open");
  static WriteFn writeReal = real<WriteFn>("write");
  const int fd = openReal(state.logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeReal(fd, text, strlen(text));
  close(fd);
}

// What happens to a watched call.
enum class Fate { normal, fails, cut };

// Counts a watched call and gives its fate.
Fate fateOf(const char* call, const char* path) {
  ++state.calls;
  char line[1400];
  const Fate fate = state.calls == state.failAt    ? Fate::fails
                    : state.calls == state.shortAt ? Fate::cut
                                                   : Fate::normal;
  snprintf(line, sizeof line, "%ld %s %s%s\n", state.calls, call, path != nullptr ? path : "",
           fate == Fate::fails ? " fail"
           : fate == Fate::cut ? " short"
                               : "");
  logLine(line);
  return fate;
}

// Counts a watched call; true when it is the one to fail.
bool counted(const char* call, const char* path) {
  return fateOf(call, path) == Fate::fails;
}

// Half of size, at least 1.
size_t halfOf(size_t size) {
  return size > 1 ? size / 2 : size;
}

const char* fdName(int fd) {
  return fd >= 0 && fd < maxFd ? state.fdPath[fd] : "";
}

void opened(int fd, int dirfd, const char* path) {
  if (fd < 0 || fd >= maxFd) return;
  state.fdWatched[fd] = atWatched(dirfd, path);
  snprintf(state.fdPath[fd], sizeof state.fdPath[fd], "%s", path);
  state.fdCut[fd] = state.cutPath != nullptr && strcmp(path, state.cutPath) == 0;
  state.fdRewrite[fd] = state.rewritePath != nullptr && strcmp(path, state.rewritePath) == 0;
}

int openCommon(int dirfd, const char* path, int flags, mode_t mode) {
  static OpenAtFn openatReal = real<OpenAtFn>("openat");
  if ((flags & O_TMPFILE) == O_TMPFILE && atWatched(dirfd, path) && state.noTmpfile) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (atWatched(dirfd, path) && counted("open", path)) {
    errno = EIO;
    return -1;
  }
  const int fd = openatReal(dirfd, path, flags, mode);
  opened(fd, dirfd, path);
  return fd;
}

mode_t modeOf(int flags, va_list arguments) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(arguments, int));
  }
  return 0;
}

// Cuts or rewrites an input after its first read, as another program might.
void afterRead(int fd) {
  if (fd < 0 || fd >= maxFd) return;
  if (state.fdCut[fd]) {
    state.fdCut[fd] = false;
    struct stat status {};
    if (stat(state.fdPath[fd], &status) == 0) truncate(state.fdPath[fd], status.st_size / 2);
  }
  if (state.fdRewrite[fd]) {
    state.fdRewrite[fd] = false;
    static OpenFn openReal = real<OpenFn>("open");
    const int out = openReal(state.fdPath[fd], O_RDWR | O_CLOEXEC);
    char first = 0;
    if (out >= 0 && pread(out, &first, 1, 0) == 1) pwrite(out, &first, 1, 0);
    if (out >= 0) close(out);
  }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openCommon(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openCommon(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openCommon(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openCommon(dirfd, path, flags, mode);
}

// mkstemp and its kin open the file without the calls above.
using MkostempFn = int (*)(char*, int);

int mkostemp(char* pattern, int flags) {
  static MkostempFn mkostempReal = real<MkostempFn>("mkostemp");
  if (pathWatched(pattern) && counted("open", pattern)) {
    errno = EIO;
    return -1;
  }
  const int fd = mkostempReal(pattern, flags);
  opened(fd, AT_FDCWD, pattern);
  return fd;
}

int mkostemp64(char* pattern, int flags) {
  return mkostemp(pattern, flags);
}

int mkstemp(char* pattern) {
  return mkostemp(pattern, 0);
}

int mkstemp64(char* pattern) {
  return mkostemp(pattern, 0);
}

int close(int fd) {
  static FdFn closeReal = real<FdFn>("close");
  if (fd >= 0 && fd < maxFd) {
    state.fdWatched[fd] = false;
    state.fdCut[fd] = false;
    state.fdRewrite[fd] = false;
  }
  return closeReal(fd);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ReadFn readReal = real<ReadFn>("read");
  if (fdWatched(fd)) {
    const Fate fate = fateOf("read", fdName(fd));
    if (fate == Fate::fails) {
      errno = EIO;
      return -1;
    }
    if (fate == Fate::cut) size = halfOf(size);
  }
  const ssize_t got = readReal(fd, buffer, size);
  if (got > 0) afterRead(fd);
  return got;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static WriteFn writeReal = real<WriteFn>("write");
  if (fdWatched(fd)) {
    const Fate fate = fateOf("write", fdName(fd));
    if (fate == Fate::fails) {
      errno = ENOSPC;
      return -1;
    }
    if (fate == Fate::cut) size = halfOf(size);
  }
  return writeReal(fd, buffer, size);
}

using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

ssize_t preadCommon(int fd, void* buffer, size_t size, off_t offset) {
  static PreadFn preadReal = real<PreadFn>("pread64");
  if (fdWatched(fd)) {
    const Fate fate = fateOf("read", fdName(fd));
    if (fate == Fate::fails) {
      errno = EIO;
      return -1;
    }
    if (fate == Fate::cut) size = halfOf(size);
  }
  return preadReal(fd, buffer, size, offset);
}

ssize_t pwriteCommon(int fd, const void* buffer, size_t size, off_t offset) {
  static PwriteFn pwriteReal = real<PwriteFn>("pwrite64");
  if (fdWatched(fd)) {
    const Fate fate = fateOf("write", fdName(fd));
    if (fate == Fate::fails) {
      errno = ENOSPC;
      return -1;
    }
    if (fate == Fate::cut) size = halfOf(size);
  }
  return pwriteReal(fd, buffer, size, offset);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  return preadCommon(fd, buffer, size, offset);
}
ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  return preadCommon(fd, buffer, size, offset);
}
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  return pwriteCommon(fd, buffer, size, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return pwriteCommon(fd, buffer, size, offset);
}

// The streams of the C library, whose reads and writes of the descriptor
// beneath do not pass through the calls above.
using FopenFn = FILE* (*)(const char*, const char*);
using FreadFn = size_t (*)(void*, size_t, size_t, FILE*);
using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);
using FseekFn = int (*)(FILE*, long, int);
using FseekoFn = int (*)(FILE*, off_t, int);
using FileFn = int (*)(FILE*);
using FtruncateFn = int (*)(int, off_t);

bool streamWatched(FILE* stream) {
  return stream != nullptr && fdWatched(fileno(stream));
}

FILE* fopenCommon(const char* realName, const char* path, const char* mode) {
  const FopenFn fopenReal = real<FopenFn>(realName);
  if (pathWatched(path) && counted("open", path)) {
    errno = EIO;
    return nullptr;
  }
  FILE* stream = fopenReal(path, mode);
  if (stream != nullptr) opened(fileno(stream), AT_FDCWD, path);
  return stream;
}

FILE* fopen(const char* path, const char* mode) {
  return fopenCommon("fopen", path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  return fopenCommon("fopen64", path, mode);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  static FreadFn freadReal = real<FreadFn>("fread");
  if (streamWatched(stream)) {
    const Fate fate = fateOf("read", fdName(fileno(stream)));
    if (fate == Fate::fails) {
      errno = EIO;
      return 0;
    }
    if (fate == Fate::cut && count > 1) {
      const size_t got = freadReal(buffer, size, halfOf(count), stream);
      errno = EIO;
      return got;
    }
  }
  return freadReal(buffer, size, count, stream);
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  static FwriteFn fwriteReal = real<FwriteFn>("fwrite");
  if (streamWatched(stream)) {
    const Fate fate = fateOf("write", fdName(fileno(stream)));
    if (fate == Fate::fails) {
      errno = ENOSPC;
      return 0;
    }
    if (fate == Fate::cut && count > 1) {
      const size_t put = fwriteReal(buffer, size, halfOf(count), stream);
      errno = ENOSPC;
      return put;
    }
    if (fate == Fate::cut) {
      errno = ENOSPC;
      return 0;
    }
  }
  return fwriteReal(buffer, size, count, stream);
}

int fseek(FILE* stream, long offset, int whence) {
  static FseekFn fseekReal = real<FseekFn>("fseek");
  if (streamWatched(stream) && counted("seek", fdName(fileno(stream)))) {
    errno = EIO;
    return -1;
  }
  return fseekReal(stream, offset, whence);
}

int fseekoCommon(const char* realName, FILE* stream, off_t offset, int whence) {
  const FseekoFn fseekoReal = real<FseekoFn>(realName);
  if (streamWatched(stream) && counted("seek", fdName(fileno(stream)))) {
    errno = EIO;
    return -1;
  }
  return fseekoReal(stream, offset, whence);
}

int fseeko(FILE* stream, off_t offset, int whence) {
  return fseekoCommon("fseeko", stream, offset, whence);
}
int fseeko64(FILE* stream, off_t offset, int whence) {
  return fseekoCommon("fseeko64", stream, offset, whence);
}

int fflush(FILE* stream) {
  static FileFn fflushReal = real<FileFn>("fflush");
  if (streamWatched(stream) && counted("flush", fdName(fileno(stream)))) {
    errno = EIO;
    return EOF;
  }
  return fflushReal(stream);
}

int fclose(FILE* stream) {
  static FileFn fcloseReal = real<FileFn>("fclose");
  if (!streamWatched(stream)) return fcloseReal(stream);
  const int fd = fileno(stream);
  const bool fails = counted("close", fdName(fd));
  const int result = fcloseReal(stream);
  if (fd >= 0 && fd < maxFd) {
    state.fdWatched[fd] = false;
    state.fdCut[fd] = false;
    state.fdRewrite[fd] = false;
  }
  if (fails) {
    errno = EIO;
    return EOF;
  }
  return result;
}

int ftruncateCommon(const char* realName, int fd, off_t length) {
  const FtruncateFn ftruncateReal = real<FtruncateFn>(realName);
  if (fdWatched(fd) && counted("truncate", fdName(fd))) {
    errno = EIO;
    return -1;
  }
  return ftruncateReal(fd, length);
}

int ftruncate(int fd, off_t length) {
  return ftruncateCommon("ftruncate", fd, length);
}
int ftruncate64(int fd, off_t length) {
  return ftruncateCommon("ftruncate64", fd, length);
}

int fsync(int fd) {
  static FdFn fsyncReal = real<FdFn>("fsync");
  if (fdWatched(fd) && counted("fsync", fdName(fd))) {
    errno = EIO;
    return -1;
  }
  return fsyncReal(fd);
}

int fdatasync(int fd) {
  static FdFn fdatasyncReal = real<FdFn>("fdatasync");
  if (fdWatched(fd) && counted("fsync", fdName(fd))) {
    errno = EIO;
    return -1;
  }
  return fdatasyncReal(fd);
}

int rename(const char* from, const char* to) {
  static RenameFn renameReal = real<RenameFn>("rename");
  if ((pathWatched(from) || pathWatched(to)) && counted("rename", from)) {
    errno = EIO;
    return -1;
  }
  return renameReal(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static RenameAtFn renameatReal = real<RenameAtFn>("renameat");
  if ((atWatched(fromDir, from) || atWatched(toDir, to)) && counted("rename", from)) {
    errno = EIO;
    return -1;
  }
  return renameatReal(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  static RenameAt2Fn renameat2Real = real<RenameAt2Fn>("renameat2");
  if ((atWatched(fromDir, from) || atWatched(toDir, to)) && counted("rename", from)) {
    errno = EIO;
    return -1;
  }
  return renameat2Real(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  static PathFn unlinkReal = real<PathFn>("unlink");
  if (pathWatched(path) && counted("unlink", path)) {
    errno = EIO;
    return -1;
  }
  return unlinkReal(path);
}

int rmdir(const char* path) {
  static PathFn rmdirReal = real<PathFn>("rmdir");
  if (pathWatched(path) && counted("rmdir", path)) {
    errno = EIO;
    return -1;
  }
  return rmdirReal(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  static UnlinkAtFn unlinkatReal = real<UnlinkAtFn>("unlinkat");
  if (atWatched(dirfd, path) && counted((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", path)) {
    errno = EIO;
    return -1;
  }
  return unlinkatReal(dirfd, path, flags);
}

int mkdir(const char* path, mode_t mode) {
  static MkdirFn mkdirReal = real<MkdirFn>("mkdir");
  if (pathWatched(path) && counted("mkdir", path)) {
    errno = EIO;
    return -1;
  }
  return mkdirReal(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  static MkdirAtFn mkdiratReal = real<MkdirAtFn>("mkdirat");
  if (atWatched(dirfd, path) && counted("mkdir", path)) {
    errno = EIO;
    return -1;
  }
  return mkdiratReal(dirfd, path, mode);
}

}  // extern "C"
