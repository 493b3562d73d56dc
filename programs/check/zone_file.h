#pragma once

#include <string>

// Opening the files that a zone directory's manifest names, so that a check
// reads only what the directory itself holds.

namespace vesk {

struct ZoneFileOpen {
  enum class Outcome {
    opened,      // fd is open for reading
    failed,      // the open failed: error says why (ENOENT: not there)
    notRegular,  // a FIFO, a device, a socket or a directory: not opened
    outside,     // a link that leads out of the directory: not followed
  };
  Outcome outcome = Outcome::failed;
  int fd = -1;
  int error = 0;
};

// Opens the file name in the directory open at directoryFd for reading when
// it is a regular file that lies inside that directory: a symbolic link is
// followed while it stays inside (on a system that cannot tell, not at all:
// then any link is outside). A FIFO is never waited on and a device never
// read. The caller closes an opened fd. Prints nothing.
ZoneFileOpen openZoneFile(int directoryFd, const std::string& name);

}  // namespace vesk
