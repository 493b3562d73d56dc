/*
 * Finds a catalogue's files from its configuration and puts failures to read them into words. open
 * comes first: it fixes the configuration's path, keeps its bytes and takes from it the prefix on
 * which the zone paths are built. The calls for a disk number, a table or a failed scan each pass
 * their result through whenChanged, which compares the configuration on disk with the bytes kept
 * and reports a change in place of the failure.
 */
#include "search/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue_files.h"
#include "catalogue/manifest.h"
#include "catalogue/zone_config.h"

namespace vesk {

namespace {

// Why a file does not open, in the system's words.
std::string openFailure(const std::string& path) {
  // Opens the file once more only to learn the cause from errno. If it opens this time there is no
  // cause to tell, and the words go without one.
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

SearchStatus Catalogue::open(std::string directory) {
  directory_ = std::move(directory);
  prefix_.clear();
  configurationPath_ = std::string(configurationFileName);
  if (!directory_.empty()) {
    // Adds a slash only where the directory lacks one, so "cat" and "cat/" lead to the same file.
    configurationPath_ = directory_ + (directory_.ends_with('/') ? "" : "/") + configurationPath_;
  }
  // Read whole, so that the bytes read are those that the search reads and
  // keeps as the catalogue's identity.
  std::optional<ConfigurationBytes> content = readConfigurationBytes(configurationPath_);
  if (!content) {
    struct stat info {};
    // ENOENT can mean that the file or its directory is missing, so the directory is looked up
    // next to tell the two apart. Other causes, such as a lack of permission, fall through to
    // openFailure.
    if (::stat(configurationPath_.c_str(), &info) != 0 && errno == ENOENT) {
      if (directory_.empty()) {
        return searchFailed(
            SearchFailure::catalogue, configurationPath_,
            "no vesk.cfg in the working directory (name the catalogue's directory with "
            "--catalogue DIR or VESK_CATALOGUE)");
      }
      if (::stat(directory_.c_str(), &info) != 0) {
        return searchFailed(SearchFailure::catalogue, directory_,
                            directory_ + ": no such directory");
      }
      return searchFailed(SearchFailure::catalogue, configurationPath_,
                          "no vesk.cfg in " + directory_);
    }
    return catalogueFailed(configurationPath_, openFailure(configurationPath_));
  }
  // Copied before the next statement moves the bytes into the stream; whenChanged needs this copy
  // later.
  configuration_ = content->bytes;
  InStream config = InStream::ofBytes(std::move(content->bytes), configurationUnit,
                                      configurationPath_, content->readError);
  const CatalogueDirectory read = readCatalogueDirectory(config);
  const auto failed = [this](const std::string& what) {
    return catalogueFailed(configurationPath_, what);
  };
  switch (read.status) {
    case DirectoryStatus::ok:
      break;
    case DirectoryStatus::noValue:
      return failed("holds no catalogue directory");
    case DirectoryStatus::unended:
      return failed("holds the catalogue directory and no zone entries");
    case DirectoryStatus::nullValue:
      return failed(
          "the catalogue directory on its first line is empty (write it in quotes: 'zones/')");
    case DirectoryStatus::unreadable:
      return failed("the catalogue directory on its first line cannot be read (" +
                    std::string(read.failure.what) + ")");
    case DirectoryStatus::tooLong:
      return failed("the catalogue directory has " +
                    number(static_cast<std::int64_t>(read.prefix.size())) +
                    " characters; vesk takes at most " + number(longestPrefix));
  }
  // Set only once the directory has been read without failure; until then the prefix stays empty,
  // as cleared above.
  prefix_ = read.prefix;
  return {};
}

// A relative path is taken from the catalogue's directory, not the working directory: "zones/" in
// "cat" becomes "cat/zones/". An absolute path stays as it is.
std::string Catalogue::located(const std::string& path) const {
  if (directory_.empty() || path.starts_with('/')) return path;
  return directory_ + (directory_.ends_with('/') ? "" : "/") + path;
}

std::string Catalogue::acceleratorPath(std::int32_t zone) const {
  return located(vesk::acceleratorPath(prefix_, zone));
}

std::string Catalogue::starPath(std::int32_t zone) const {
  return starPathOf(acceleratorPath(zone));
}

// A success passes through unchecked. After a failure the configuration is read again, and if it
// differs from the bytes kept by open, or can no longer be read, the change is reported instead,
// as the likelier thing to tell the user. Only the configuration is compared, not the zone files.
SearchStatus Catalogue::whenChanged(SearchStatus failure) const {
  if (failure.ok() || !configuration_) return failure;
  const std::optional<ConfigurationBytes> now = readConfigurationBytes(configurationPath_);
  if (now && !now->readError && now->bytes == *configuration_) return failure;
  return searchFailed(SearchFailure::catalogue, configurationPath_,
                      "Catalogue changed during the query: " + configurationPath_);
}

SearchStatus Catalogue::diskOf(std::int32_t zone, std::int32_t& disk) const {
  return whenChanged(readDiskOf(zone, disk));
}

SearchStatus Catalogue::readDiskOf(std::int32_t zone, std::int32_t& disk) const {
  // A caller finds 0 here after a failure, not a number left from an earlier zone.
  disk = 0;
  // Read from the top, as vesk reads it for every zone it loads.
  InStream config = openConfiguration(configurationPath_);
  if (!config.isOpen()) return catalogueFailed(configurationPath_, openFailure(configurationPath_));
  (void)readCatalogueDirectory(config);
  // The search goes on from where the stream stands, so the catalogue directory has to be read
  // first.
  const ZoneEntry entry = findZoneEntry(config, zone);
  switch (entry.status) {
    case EntryStatus::ok:
      disk = entry.diskNumber;
      return {};
    case EntryStatus::noEntry:
      return catalogueFailed(configurationPath_, "no entry for " + acceleratorFileName(zone));
    case EntryStatus::unreadable:
      break;
  }
  // Entries are counted from 1: with two before it, the bad one is "entry 3".
  const std::string which = "entry " + number(entry.entriesBefore + 1);
  if (entry.readStatus > 0) {
    return catalogueFailed(configurationPath_, which + " is not a disk number and a file name");
  }
  return catalogueFailed(configurationPath_, which + " ends the file without a line end");
}

SearchStatus Catalogue::loadTable(std::int32_t zone, AcceleratorTable& table) const {
  return whenChanged(readTable(zone, table));
}

SearchStatus Catalogue::readTable(std::int32_t zone, AcceleratorTable& table) const {
  const std::string path = acceleratorPath(zone);
  // The load's line number goes into the words below, so that a user can find the bad or missing
  // line in the file.
  const TableLoad load = loadZoneTable(path, table);
  switch (load.status) {
    case TableStatus::ok:
      return {};
    case TableStatus::cannotOpen:
      return catalogueFailed(path, openFailure(path));
    case TableStatus::shortFile:
      return catalogueFailed(path, "ends at line " + number(load.line) + ", before its " +
                                       number(binCount) + " lines");
    case TableStatus::badCharacter:
      break;
  }
  return catalogueFailed(path, "line " + number(load.line) + " is not two numbers");
}

SearchStatus Catalogue::scanFailure(std::int32_t zone, const AcceleratorTable& table,
                                    double raStart, double raEnd, ScanStatus status) const {
  return whenChanged(scanFailureWords(zone, table, raStart, raEnd, status));
}

SearchStatus Catalogue::scanFailureWords(std::int32_t zone, const AcceleratorTable& table,
                                         double raStart, double raEnd, ScanStatus status) const {
  const std::string path = starPath(zone);
  // Chooses the bins again from the same table and range as the scan, to learn which records it
  // needed.
  const BinSelection selection = selectBins(table, raStart, raEnd);
  switch (status) {
    case ScanStatus::cannotOpen:
      return catalogueFailed(path, openFailure(path));
    case ScanStatus::cannotPosition:
      return catalogueFailed(path,
                             "cannot be positioned at record " + number(selection.recordBase + 1));
    default:
      break;
  }
  // Checked before the file's size, because a negative total would make the number of records
  // needed meaningless.
  if (selection.totalRecords < 0) {
    return catalogueFailed(acceleratorPath(zone),
                           "the counts of bins " + number(selection.binFirst) + " to " +
                               number(selection.binLast) + " add up to less than nothing");
  }
  const std::int64_t needed = selection.recordBase + selection.totalRecords;
  struct stat info {};
  // Division drops a record cut short at the end, so only whole ones count. With a base of 100 and
  // a total of 20 the table needs 120; a file of 110 is reported as shorter than its table. If
  // stat fails or the file is long enough, the plain words below are used.
  if (::stat(path.c_str(), &info) == 0 && info.st_size / static_cast<off_t>(recordBytes) < needed) {
    const std::int64_t held = info.st_size / static_cast<off_t>(recordBytes);
    return catalogueFailed(path, "shorter than its table (" + number(held) +
                                     (held == 1 ? " record" : " records") + ", the table needs " +
                                     number(needed) + ")");
  }
  return catalogueFailed(path, "cannot be read");
}

std::vector<std::string> Catalogue::files() const {
  return catalogueFiles(configurationPath_, located(prefix_));
}

std::string Catalogue::manifestPath() const {
  // The name is joined to the prefix with no slash between, so a prefix that names a directory has
  // to end in one, as 'zones/' does.
  return located(prefix_ + std::string(manifestFileName));
}

}  // namespace vesk
