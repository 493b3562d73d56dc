#pragma once

#include <signal.h>

#include <string>
#include <string_view>

namespace vesk {

// The directories that a run of vesk-mkcat makes for its work. They go again
// whenever the run does not complete: when it fails (their owners' destructors,
// also while an exception for a lack of memory passes), and when a signal ends
// it (see removeWorkOnSignals). A run that is killed outright leaves its work
// directories behind; a later run removes them (removeLeftoverWork).

// The name of every work directory begins with this.
inline constexpr std::string_view workDirectoryPrefix = ".vesk-mkcat-";

// A directory that this run made inside parent, named ".vesk-mkcat-" and six
// random letters and digits. The run holds an flock on it for as long as it
// exists, so that no other run takes it for a leftover. It is removed with
// every file in it (it holds no directories) when destroyed, unless it was
// kept.
class WorkDirectory {
 public:
  // How it is made: for this run's eyes only (mode 0700), or, for what
  // becomes a zone directory, as any new directory (0777 less the umask).
  enum class Access { own, shared };

  // Ends the run with status 1 and a message naming parent when it cannot be
  // made, opened or locked.
  explicit WorkDirectory(const std::string& parent, Access access = Access::own);
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  ~WorkDirectory();

  // Where it is now, and a file in it.
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;
  // An open descriptor on it (for fsync).
  int fd() const { return fd_; }

  // Renames it to name in the same parent: the rename system call's result
  // (errno set on failure). It is still removed, under its new name, unless
  // kept.
  int renameTo(const std::string& name);
  // From now on it stays when the run ends.
  void keep();
  // Removes it now, with every file in it, as its destructor would: an
  // empty text, or why it (or a file in it) stays, "cannot remove PATH:
  // CAUSE"; what stays is left to a later run (removeLeftoverWork).
  std::string remove();

 private:
  std::string parent_;
  std::string path_;
  int fd_ = -1;
  int slot_ = -1;
};

// A lock on an output directory, held for as long as the lock exists: the
// whole of a run that builds or replaces the catalogue in it, from reading
// its vesk.cfg to removing what the new catalogue replaced, so that two runs
// on one directory never interleave. It is an flock on the directory
// itself, which goes with the process however the run ends.
class OutputLock {
 public:
  // Takes the lock on the directory at path, which exists. Ends the run with
  // status 1 and a message naming path when another run holds it (the run
  // then changes nothing), or when it cannot be opened or locked.
  explicit OutputLock(const std::string& path);
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  ~OutputLock();

 private:
  int fd_ = -1;
};

// The directories that this run made for its output (the output directory,
// the parents of a zone directory). Those still empty are removed again,
// the last made first, when the run does not complete.
class MadeDirectories {
 public:
  MadeDirectories() = default;
  MadeDirectories(const MadeDirectories&) = delete;
  MadeDirectories& operator=(const MadeDirectories&) = delete;
  ~MadeDirectories();

  // Makes the directory path and those above it that do not exist, with
  // mode 0777 less the umask. Ends the run with status 1 and a message when
  // one cannot be made.
  void make(const std::string& path);
  // From now on they stay.
  void keep();

 private:
  bool kept_ = false;
};

// While one exists, SIGINT, SIGTERM and SIGHUP wait: for the steps that must
// not be cut in two, such as making a catalogue current and keeping its zone
// directory.
class HeldSignals {
 public:
  HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals();

 private:
  sigset_t saved_;  // the signal mask before
};

// On SIGINT, SIGTERM and SIGHUP: removes this run's work directories and
// the directories it made (as when it fails), then takes the signal again
// with its default action, so that whoever started the run sees it end by
// that signal. A signal that was ignored when the program started stays
// ignored. SIGXFSZ is ignored, so that a file-size limit shows as a failed
// write with its message.
void removeWorkOnSignals();

// Removes every work directory in parent that no running vesk-mkcat holds,
// with the files in it: what runs that were killed outright left behind.
// Prints nothing; what cannot be removed stays.
void removeLeftoverWork(const std::string& parent);

// fsync of an open directory or file: 0, or -1 with errno set.
int syncDescriptor(int fd);
// Opens the directory at path and fsyncs it: 0, or -1 with errno set.
int syncDirectory(const std::string& path);

}  // namespace vesk
