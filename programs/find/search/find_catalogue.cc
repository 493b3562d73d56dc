/*
 * Turns a catalogue failure into the end of the run, and asks for disks on the controlling
 * terminal, whatever the standard streams are connected to.
 */
#include "find/search/find_catalogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "catalogue/catalogue_format.h"
#include "cli/program_frame.h"
#include "text/descriptor_io.h"

namespace vesk {

void endWithSearchFailure(const SearchStatus& status) {
  failRun(status.words);
}

FindCatalogue::FindCatalogue(std::string directory) {
  if (const SearchStatus opened = catalogue_.open(std::move(directory)); !opened.ok()) {
    endWithSearchFailure(opened);
  }
}

void DiskRequests::request(std::int32_t diskNumber) {
  if (diskNumber <= 0) return;
  for (const std::int32_t asked : asked_) {
    if (asked == diskNumber) return;
  }
  // Noted before the terminal is opened, so without a terminal the disk is not tried again either.
  asked_.push_back(diskNumber);
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;  // no terminal: the disk is taken as present
  std::string text;
  for (const std::string& line : diskRequestLines(diskNumber)) text += line + " \r\n";
  (void)writeFully(terminal, text.data(), text.size());
  // Any line will do.
  char c = 0;
  // End of file or a read error ends the wait too.
  while (::read(terminal, &c, 1) == 1 && c != '\n') {
  }
  ::close(terminal);
}

}  // namespace vesk
