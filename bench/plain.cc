// vesk-plain: the limit of a query as a program of its own, for vesk-bench.
//
//   vesk-plain BYTES [PATH OFFSET CHUNKS]...
//
// For each star file of the query's scan calls: opens PATH, moves to OFFSET
// and reads each chunk of CHUNKS (byte counts, comma-separated; "-" for
// none) with one read into one buffer of a chunk's size, fresh as a
// program's memory is, then closes it. Then writes BYTES bytes of text lines
// to standard output, 1 MiB at a time, and ends. It uses the C library alone,
// so that it starts as quickly as a program can.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "catalogue/star_buffer.h"

namespace {

constexpr size_t chunkBytes = vesk::chunkRecords * sizeof(vesk::StarRecord);
constexpr size_t writeBlock = 1 << 20;

[[noreturn]] void fail(const char* what, const char* detail) {
  fprintf(stderr, "vesk-plain: %s %s\n", what, detail);
  exit(1);
}

long long number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0) fail("bad number", text);
  return value;
}

void readFully(int fd, char* buffer, size_t bytes, const char* path) {
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = read(fd, buffer + done, bytes - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      fail("cannot read", path);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 3 != 0) {
    fputs("usage: vesk-plain BYTES [PATH OFFSET CHUNKS]...\n", stderr);
    return 2;
  }
  const long long listingBytes = number(argv[1]);
  char* const buffer = static_cast<char*>(malloc(chunkBytes));
  if (buffer == nullptr) fail("out of memory", "");
  for (int i = 2; i + 2 < argc; i += 3) {
    const char* path = argv[i];
    const auto offset = static_cast<off_t>(number(argv[i + 1]));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || lseek(fd, offset, SEEK_SET) != offset) fail("cannot read", path);
    const char* chunk = argv[i + 2];
    while (*chunk != '\0' && strcmp(chunk, "-") != 0) {
      char* end = nullptr;
      const unsigned long long bytes = strtoull(chunk, &end, 10);
      if (end == chunk || bytes > chunkBytes) fail("bad chunk", argv[i + 2]);
      readFully(fd, buffer, static_cast<size_t>(bytes), path);
      chunk = *end == ',' ? end + 1 : end;
    }
    close(fd);
  }
  // No more memory than the listing needs.
  const size_t blockBytes = listingBytes < static_cast<long long>(writeBlock)
                                ? static_cast<size_t>(listingBytes)
                                : writeBlock;
  char* const block = static_cast<char*>(malloc(blockBytes + 1));
  if (block == nullptr) fail("out of memory", "");
  memset(block, 'x', blockBytes);
  for (size_t k = 59; k < blockBytes; k += 60) block[k] = '\n';
  long long done = 0;
  while (done < listingBytes) {
    const long long left = listingBytes - done;
    const size_t size =
        left < static_cast<long long>(blockBytes) ? static_cast<size_t>(left) : blockBytes;
    const ssize_t n = write(STDOUT_FILENO, block, size);
    if (n > 0) {
      done += n;
    } else if (!(n < 0 && errno == EINTR)) {
      fail("cannot write", "");
    }
  }
  return 0;
}
