#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tableout/table_writer.h"

namespace vesk {

class AtomicOutput;
struct PendingSlot;

// What commitTogether did: the output that failed and the cause in words
// (no output when every one was committed), and, after a success, what
// could not be removed, in words ("cannot remove PATH, the old FILE: CAUSE").
struct CommitResult {
  const AtomicOutput* failed = nullptr;
  std::string cause;
  std::string leftBehind;
};

// The destination of a table. "-" is standard output. An existing device,
// FIFO or socket is written directly. A regular file, or a name that does
// not exist yet, is written into a new file beside it (in the same
// directory, so that a rename can replace it) and renamed into place only
// when the table is complete: a failure leaves no half file and an older
// file as it was. A name that is a symbolic link to a regular file replaces
// the file it points to, and the link stays.
//
// Every new file of the run that is not yet in place is removed when
// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE ends the run (a signal ignored
// when the first new file was made stays ignored); the signal then ends the
// run as it would have.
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
  // failure first); the new file is then removed. The same as
  // commitTogether with this output alone.
  std::string commit();

 private:
  friend CommitResult commitTogether(const std::vector<AtomicOutput*>& outputs);
  enum class Kind { unprepared, standardOutput, direct, replaced };
  // Writes out what is buffered, then more.
  bool flushBuffer(std::string_view more = {});
  std::string finish();
  int replace(bool undoable);
  void undo();
  std::string settle();
  void removeTemporary();

  std::string name_;
  std::string displayName_;
  Kind kind_ = Kind::unprepared;
  std::string finalPath_;        // replaced: the file that the rename replaces
  std::string temporaryPath_;    // replaced: the new file, until renamed
  PendingSlot* slot_ = nullptr;  // replaced: where the signal handler finds temporaryPath_
  int fd_ = -1;
  bool keepMode_ = false;  // replaced: an existing file's permission bits
  unsigned modeBits_ = 0;
  std::string buffer_;
  int failure_ = 0;  // errno of the first failed write
  std::string writerFailure_;
  bool committed_ = false;
  bool exchanged_ = false;   // renamed: the old file is now at temporaryPath_
  bool renamedNew_ = false;  // renamed onto a name where no file was
};

// Commits outputs as one result (a table and its chart): each is written
// out, synced and closed first, and only when every one of them is does any
// replace its file. A replacement that fails undoes those made before it,
// where the file system can (an old file taken back by an exchange of
// names, and removed once every output is in place). Outputs never prepared
// are passed over. On a failure, the first
// output that failed and its cause; the new files are then removed and the
// old ones, as far as they could be kept, stay as they were. Standard
// output, a device or a FIFO cannot be taken back: what was written there
// stays. SIGINT, SIGTERM, SIGHUP and SIGQUIT wait while the files are
// renamed.
CommitResult commitTogether(const std::vector<AtomicOutput*>& outputs);
CommitResult commitTogether(std::initializer_list<AtomicOutput*> outputs);

}  // namespace vesk
