// A library that the out-of-memory tests preload into the catalogue tools:
// malloc fails, once, for the Nth request of at least a given size.
//
//   VESK_OOM_SIZE  the smallest request counted, in bytes
//   VESK_OOM_FAIL  the number (from 1) of the counted request that fails
// A request that fails leaves a line "vesk-oom: failed <size>" on the file
// named by VESK_OOM_LOG, when it is set, so that a test can tell that the
// failure was met.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" void* __libc_malloc(size_t size);

namespace {

size_t smallest = 0;
long failAt = 0;
long counted = 0;
bool ready = false;

}  // namespace

extern "C" void* malloc(size_t size) {
  if (!ready) {
    ready = true;
    if (const char* text = getenv("VESK_OOM_SIZE")) smallest = static_cast<size_t>(atol(text));
    if (const char* text = getenv("VESK_OOM_FAIL")) failAt = atol(text);
  }
  if (failAt > 0 && size >= smallest && ++counted == failAt) {
    if (const char* log = getenv("VESK_OOM_LOG")) {
      const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd >= 0) {
        char line[64];
        const int length = snprintf(line, sizeof line, "vesk-oom: failed %zu\n", size);
        if (length > 0) write(fd, line, static_cast<size_t>(length));
        close(fd);
      }
    }
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
