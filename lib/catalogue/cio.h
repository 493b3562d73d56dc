#pragma once

#include <sys/types.h>

#include <bit>
#include <cstdint>

// Record files hold 4-byte words, most significant byte first. These calls sit
// straight on the descriptor calls, with no buffering of their own; they print
// nothing, never end the run, and report failure only through their results.

static_assert(sizeof(off_t) == 8,
              "record files above 2 GiB need a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace vesk {

// Opens the existing file at path (NUL-ended) for reading raw bytes, with no
// translation of line ends. Gives the descriptor, or a negative number when
// the file cannot be opened. The descriptor is not inherited by programs this
// process starts. Prints nothing and never ends the run.
int c_roopen(const char* path);

// Creates the file at path for writing raw bytes, or empties it when it
// exists (an existing file keeps its permission bits). A new file gets the
// bits 0644, less those the process's umask clears. Gives the descriptor, or
// a negative number on failure. The descriptor is not inherited by programs
// this process starts. Prints nothing and never ends the run.
int c_opener(const char* path);

// Closes fd and gives the system close's result: 0, or -1 on failure. Prints
// nothing and never ends the run.
int c_closer(int fd);

// Reads byteCount bytes at fd's current position into buffer, then turns
// each 4-byte word from disk order (most significant byte first) into host
// order. Keeps reading while the system delivers the bytes in parts or is
// interrupted by a signal, until all have arrived, the file ends or an error
// occurs. Gives 0 when every byte arrived (also for a byteCount of 0), the
// number that arrived when only some did, and -1 when none did or byteCount
// is negative; after a short read the bytes stay as they came. Only whole
// words are turned: the last 1 to 3 bytes of a byteCount that is not a
// multiple of 4 stay as they came. Prints nothing and never ends the run.
int c_reader(int fd, void* buffer, int byteCount);

// Reads as c_reader does, with the same results, but leaves every word in
// disk order: for a caller that turns only the words it needs (fromDiskOrder).
int c_rawread(int fd, void* buffer, int byteCount);

// One word as read from a record file, in host order.
inline std::int32_t fromDiskOrder(std::int32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(word)));
  } else {
    return word;
  }
}

// Turns each 4-byte word of the first byteCount bytes of buffer from host
// order into disk order (most significant byte first), in place, then writes
// those bytes at fd's current position. The buffer stays in disk order: a
// caller that needs the words again turns them back itself. Keeps writing
// while the system takes the bytes in parts or is interrupted by a signal,
// until all are written or an error occurs. Gives 0 when every byte was
// written (also for a byteCount of 0), the number written when only some
// were, and -1 when none were or byteCount is negative (a negative count
// leaves the buffer alone). Only whole words are turned, as for c_reader.
// Prints nothing and never ends the run.
int c_writer(int fd, void* buffer, int byteCount);

// Gives the length in bytes of the file at path: opens it for reading, moves
// to its end and closes it again. Gives -1 when the open fails or yields a
// descriptor of 2 or less (a standard stream's place; such a descriptor is
// closed again), and -1 when the move fails. Prints nothing and never ends
// the run.
off_t c_genlen(const char* path);

// Moves fd's position to offset bytes from the start of the file. Gives the
// new position, which is offset, or -1 on failure (a negative offset, a
// descriptor that cannot be positioned). A position past the end of the file
// is allowed; a read there meets the end. Prints nothing and never ends the
// run.
off_t c_position(int fd, off_t offset);

}  // namespace vesk
