#include "find/search/find_catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue_files.h"
#include "catalogue/zone_config.h"
#include "text/out_stream.h"
#include "text/run_end.h"

namespace vesk {

namespace {

[[noreturn]] void catalogueError(const std::string& what) {
  endRun(1, EndChannel::errorStream, "vesk-find: " + what + "\n");
}

// Why a file does not open, in the system's words.
std::string openFailure(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return "cannot be opened";
  }
  return "cannot be opened (" + std::string(std::strerror(errno)) + ")";
}

std::string number(std::int64_t value) {
  return std::to_string(value);
}

}  // namespace

FindCatalogue::FindCatalogue(std::string directory) : directory_(std::move(directory)) {
  configurationPath_ = std::string(configurationFileName);
  if (!directory_.empty()) {
    configurationPath_ = directory_ + (directory_.ends_with('/') ? "" : "/") + configurationPath_;
  }
  InStream config = openConfiguration(configurationPath_);
  if (!config.isOpen()) {
    struct stat info {};
    if (::stat(configurationPath_.c_str(), &info) != 0 && errno == ENOENT) {
      if (directory_.empty()) {
        catalogueError(
            "no vesk.cfg in the working directory (name the catalogue's directory with "
            "--catalogue DIR or VESK_CATALOGUE)");
      }
      if (::stat(directory_.c_str(), &info) != 0)
        catalogueError(directory_ + ": no such directory");
      catalogueError("no vesk.cfg in " + directory_);
    }
    catalogueError(configurationPath_ + ": " + openFailure(configurationPath_));
  }
  const CatalogueDirectory read = readCatalogueDirectory(config);
  const std::string where = configurationPath_ + ": ";
  switch (read.status) {
    case DirectoryStatus::ok:
      break;
    case DirectoryStatus::noValue:
      catalogueError(where + "holds no catalogue directory");
    case DirectoryStatus::unended:
      catalogueError(where + "holds the catalogue directory and no zone entries");
    case DirectoryStatus::nullValue:
      catalogueError(where +
                     "the catalogue directory on its first line is empty (write it in quotes: "
                     "'zones/')");
    case DirectoryStatus::unreadable:
      catalogueError(where + "the catalogue directory on its first line cannot be read (" +
                     std::string(read.failure.what) + ")");
    case DirectoryStatus::tooLong:
      catalogueError(where + "the catalogue directory has " +
                     number(static_cast<std::int64_t>(read.prefix.size())) +
                     " characters; vesk takes at most 68");
  }
  prefix_ = read.prefix;
}

std::string FindCatalogue::located(const std::string& path) const {
  if (directory_.empty() || path.starts_with('/')) return path;
  return directory_ + (directory_.ends_with('/') ? "" : "/") + path;
}

std::string FindCatalogue::acceleratorPath(std::int32_t zone) const {
  return located(vesk::acceleratorPath(prefix_, zone));
}

std::string FindCatalogue::starPath(std::int32_t zone) const {
  return starPathOf(acceleratorPath(zone));
}

std::int32_t FindCatalogue::diskOf(std::int32_t zone) const {
  // Read from the top, as vesk reads it for every zone it loads.
  InStream config = openConfiguration(configurationPath_);
  if (!config.isOpen()) {
    catalogueError(configurationPath_ + ": " + openFailure(configurationPath_));
  }
  (void)readCatalogueDirectory(config);
  const ZoneEntry entry = findZoneEntry(config, zone);
  const std::string where = configurationPath_ + ": ";
  switch (entry.status) {
    case EntryStatus::ok:
      return entry.diskNumber;
    case EntryStatus::noEntry:
      catalogueError(where + "no entry for " + acceleratorFileName(zone));
    case EntryStatus::unreadable:
      break;
  }
  const std::string which = "entry " + number(entry.entriesBefore + 1);
  if (entry.readStatus > 0) {
    catalogueError(where + which + " is not a disk number and a file name");
  }
  catalogueError(where + which + " ends the file without a line end");
}

AcceleratorTable FindCatalogue::loadTable(std::int32_t zone) const {
  const std::string path = acceleratorPath(zone);
  AcceleratorTable table;
  const TableLoad load = loadZoneTable(path, table);
  switch (load.status) {
    case TableStatus::ok:
      return table;
    case TableStatus::cannotOpen:
      catalogueError(path + ": " + openFailure(path));
    case TableStatus::shortFile:
      catalogueError(path + ": ends at line " + number(load.line) + ", before its " +
                     number(binCount) + " lines");
    case TableStatus::badCharacter:
      break;
  }
  catalogueError(path + ": line " + number(load.line) + " is not two numbers");
}

void FindCatalogue::scanFailed(std::int32_t zone, const AcceleratorTable& table, double raStart,
                               double raEnd, ScanStatus status) const {
  const std::string path = starPath(zone);
  const BinSelection selection = selectBins(table, raStart, raEnd);
  switch (status) {
    case ScanStatus::cannotOpen:
      catalogueError(path + ": " + openFailure(path));
    case ScanStatus::cannotPosition:
      catalogueError(path + ": cannot be positioned at record " + number(selection.recordBase + 1));
    default:
      break;
  }
  if (selection.totalRecords < 0) {
    catalogueError(acceleratorPath(zone) + ": the counts of bins " + number(selection.binFirst) +
                   " to " + number(selection.binLast) + " add up to less than nothing");
  }
  const std::int64_t needed = selection.recordBase + selection.totalRecords;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && info.st_size / static_cast<off_t>(recordBytes) < needed) {
    const std::int64_t held = info.st_size / static_cast<off_t>(recordBytes);
    catalogueError(path + ": shorter than its table (" + number(held) +
                   (held == 1 ? " record" : " records") + ", the table needs " + number(needed) +
                   ")");
  }
  catalogueError(path + ": cannot be read");
}

std::vector<std::string> FindCatalogue::files() const {
  return catalogueFiles(configurationPath_, located(prefix_));
}

void DiskRequests::request(std::int32_t diskNumber) {
  if (diskNumber <= 0) return;
  for (const std::int32_t asked : asked_) {
    if (asked == diskNumber) return;
  }
  asked_.push_back(diskNumber);
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;  // no terminal: the disk is taken as present
  std::string text;
  for (const std::string& line : diskRequestLines(diskNumber)) text += line + " \r\n";
  (void)writeFully(terminal, text.data(), text.size());
  // Any line will do.
  char c = 0;
  while (::read(terminal, &c, 1) == 1 && c != '\n') {
  }
  ::close(terminal);
}

}  // namespace vesk
