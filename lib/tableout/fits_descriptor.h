#pragma once

#include <string>

// A file that cfitsio reads and writes through a descriptor of the caller's,
// so that no failure of the file's reads and writes can pass unseen: each
// read and write goes to the position that cfitsio asks for (pread and
// pwrite), so that a seek cannot fail and a write cannot land elsewhere,
// and the first failure is kept, whether or not cfitsio looks at the status
// it was given.

namespace vesk {

class FitsDescriptorFile {
 public:
  // fd: a regular file open for reading and writing, which stays the
  // caller's to close. Ready for fits_open_file under name().
  explicit FitsDescriptorFile(int fd);
  ~FitsDescriptorFile();
  FitsDescriptorFile(const FitsDescriptorFile&) = delete;
  FitsDescriptorFile& operator=(const FitsDescriptorFile&) = delete;

  // The name that fits_open_file takes for it; empty when too many are open
  // (then cfitsio cannot open it).
  const std::string& name() const { return name_; }

  // The errno of the first read, write, truncation or size that failed
  // (ENOSPC for a write that took nothing); 0 while none did. Once one has
  // failed, every later read and write fails too.
  int error() const;

 private:
  int slot_ = -1;
  std::string name_;
};

}  // namespace vesk
