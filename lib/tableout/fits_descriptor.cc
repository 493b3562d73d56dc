/*
 * Gives cfitsio an I/O driver whose files are descriptors that the caller has already opened.
 * FitsDescriptorFile takes a free slot and puts its number in the name; openFile turns that back
 * into the handle which cfitsio passes to the other functions. The slot holds the position and the
 * first errno kept; once that is set, reads, writes, seeks and truncations are refused, and flush
 * and close report failure. cfitsio must be done with the file before the object goes, as the
 * destructor frees the slot for another.
 */
#include "tableout/fits_descriptor.h"

#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "tableout/fits_driver.h"

namespace vesk {

namespace {

// The prefix under which the files are known to cfitsio.
constexpr char prefix[] = "vesk-fd://";

// The position is kept here because pread and pwrite leave the descriptor's own offset alone.
struct Slot {
  bool used = false;
  int fd = -1;
  LONGLONG position = 0;
  int error = 0;
};
constexpr int slotCount = 16;
Slot slots[slotCount];
// Held while slots are taken and given back. The driver's functions do not lock it; each uses only
// the slot of its handle.
std::mutex slotsMutex;

Slot* slotOf(int handle) {
  return handle >= 0 && handle < slotCount && slots[handle].used ? &slots[handle] : nullptr;
}

extern "C" {

int checkFile(char*, char*, char*) {
  return 0;
}

int openFile(char* name, int, int* handle) {
  int slot = -1;
  const char* const end = name + std::strlen(name);
  const auto [at, error] = std::from_chars(name, end, slot);
  if (error != std::errc{} || at != end || slotOf(slot) == nullptr) return FILE_NOT_OPENED;
  *handle = slot;
  return 0;
}

int createFile(char*, int*) {
  return FILE_NOT_CREATED;
}

int removeFile(char*) {
  return 0;
}

int truncateFile(int handle, LONGLONG size) {
  Slot* slot = slotOf(handle);
  if (slot == nullptr || slot->error != 0) return WRITE_ERROR;
  if (::ftruncate(slot->fd, static_cast<off_t>(size)) != 0) {
    slot->error = errno;
    return WRITE_ERROR;
  }
  slot->position = size;
  return 0;
}

// The descriptor stays open: it is the caller's. A failure kept is the
// close's.
int closeFile(int handle) {
  const Slot* slot = slotOf(handle);
  return slot == nullptr || slot->error != 0 ? FILE_NOT_CLOSED : 0;
}

int sizeOf(int handle, LONGLONG* size) {
  // Answers even after a failure was kept, and does not replace an earlier errno with its own.
  Slot* slot = slotOf(handle);
  if (slot == nullptr) return SEEK_ERROR;
  struct stat status {};
  if (::fstat(slot->fd, &status) != 0) {
    if (slot->error == 0) slot->error = errno;
    return SEEK_ERROR;
  }
  *size = status.st_size;
  return 0;
}

// writeTo holds nothing back, so there is nothing to write here, only a kept failure to report.
int flushFile(int handle) {
  const Slot* slot = slotOf(handle);
  return slot == nullptr || slot->error != 0 ? WRITE_ERROR : 0;
}

int seekTo(int handle, LONGLONG offset) {
  Slot* slot = slotOf(handle);
  if (slot == nullptr || slot->error != 0) return SEEK_ERROR;
  slot->position = offset;
  return 0;
}

int readFrom(int handle, void* buffer, long byteCount) {
  Slot* slot = slotOf(handle);
  if (slot == nullptr || slot->error != 0) return READ_ERROR;
  char* const bytes = static_cast<char*>(buffer);
  long got = 0;
  while (got < byteCount) {
    // A short read goes on where it stopped: with position 2880 and 2880 bytes asked for, 1000 got
    // leaves 1880 to read at 3880.
    const ssize_t n = ::pread(slot->fd, bytes + got, static_cast<std::size_t>(byteCount - got),
                              static_cast<off_t>(slot->position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      slot->error = errno;
      return READ_ERROR;
    }
    if (n == 0) break;
    got += n;
  }
  // Not kept in slot->error: running past the end shows in the status alone, and later calls still
  // work.
  if (got < byteCount) {
    // The end of the file, as cfitsio's own reader takes it: a lone blank,
    // line end or NUL at the end is no error.
    return got == 1 && (bytes[0] == 0 || bytes[0] == 10 || bytes[0] == 32) ? END_OF_FILE
                                                                           : READ_ERROR;
  }
  slot->position += byteCount;
  return 0;
}

int writeTo(int handle, void* buffer, long byteCount) {
  Slot* slot = slotOf(handle);
  if (slot == nullptr || slot->error != 0) return WRITE_ERROR;
  const char* const bytes = static_cast<const char*>(buffer);
  long put = 0;
  while (put < byteCount) {
    const ssize_t n = ::pwrite(slot->fd, bytes + put, static_cast<std::size_t>(byteCount - put),
                               static_cast<off_t>(slot->position + put));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, since repeating it could loop for ever.
    if (n <= 0) {
      slot->error = n < 0 ? errno : ENOSPC;
      return WRITE_ERROR;
    }
    put += n;
  }
  slot->position += byteCount;
  return 0;
}

}  // extern "C"

// Registered once, before the first file is opened.
bool registered() {
  static const bool done = [] {
    // The driver's registration takes a plain char*, so it gets a copy of the constant prefix.
    char name[sizeof prefix];
    std::memcpy(name, prefix, sizeof prefix);
    return fits_register_driver(name, nullptr, nullptr, nullptr, nullptr, nullptr, checkFile,
                                openFile, createFile, truncateFile, closeFile, removeFile, sizeOf,
                                flushFile, seekTo, readFrom, writeTo) == 0;
  }();
  return done;
}

}  // namespace

FitsDescriptorFile::FitsDescriptorFile(int fd) {
  const std::lock_guard<std::mutex> lock(slotsMutex);
  if (!registered()) return;
  // When all 16 slots are in use, slot_ stays -1 and name_ empty, which the caller has to check.
  for (int k = 0; k < slotCount; ++k) {
    if (slots[k].used) continue;
    slots[k] = Slot{true, fd, 0, 0};
    slot_ = k;
    name_ = std::string(prefix) + std::to_string(k);
    return;
  }
}

FitsDescriptorFile::~FitsDescriptorFile() {
  const std::lock_guard<std::mutex> lock(slotsMutex);
  if (slot_ >= 0) slots[slot_] = Slot{};
}

int FitsDescriptorFile::error() const {
  return slot_ >= 0 ? slots[slot_].error : EBADF;
}

}  // namespace vesk
