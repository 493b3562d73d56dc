#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "find/tables/table_writer.h"

namespace vesk {

// The destination of a table. "-" is standard output. An existing device,
// FIFO or socket is written directly. A regular file, or a name that does
// not exist yet, is written into a new file beside it (in the same
// directory, so that a rename can replace it) and renamed into place only
// when the table is complete: a failure leaves no half file and an older
// file as it was. A name that is a symbolic link to a regular file replaces
// the file it points to, and the link stays.
class AtomicOutput : public TextSink {
 public:
  explicit AtomicOutput(std::string name);
  ~AtomicOutput() override;  // removes the new file unless it was renamed into place
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // The name as given, or "standard output".
  const std::string& displayName() const { return displayName_; }

  // Gets the destination ready before anything is written: for a file,
  // creates the new file beside it. Gives an empty text when that worked,
  // else the cause in words ("is a directory", "cannot be written (Permission
  // denied)"). A device or FIFO is only opened by the first write, so that a
  // FIFO waits for its reader only once there is something to write.
  std::string prepare();

  // Buffers text and writes it out in large pieces. A failure is kept and
  // reported by commit; later writes are dropped.
  void write(std::string_view text) override;

  // A file replaced: the new file, for a writer that writes it by name.
  // Standard output, a device or a FIFO: empty.
  std::string filePath() const override;
  // Keeps such a writer's failure, which commit then reports.
  void fail(const std::string& cause) override;

  // Writes out what is buffered and, for a file, gives the new file the
  // permission bits of the file it replaces (a new name: 0666 less the
  // umask), flushes it to the disk and renames it into place. Gives an empty
  // text when all of that worked, else the cause in words (a writer's
  // failure first); the new file is then removed.
  std::string commit();

 private:
  enum class Kind { standardOutput, direct, replaced };
  // Writes out what is buffered, then more.
  bool flushBuffer(std::string_view more = {});
  void removeTemporary();

  std::string name_;
  std::string displayName_;
  Kind kind_ = Kind::standardOutput;
  std::string finalPath_;      // replaced: the file that the rename replaces
  std::string temporaryPath_;  // replaced: the new file, until renamed
  int fd_ = -1;
  bool keepMode_ = false;  // replaced: an existing file's permission bits
  unsigned modeBits_ = 0;
  std::string buffer_;
  int failure_ = 0;  // errno of the first failed write
  std::string writerFailure_;
  bool committed_ = false;
};

}  // namespace vesk
