/*
 * Reads the configuration's directory and zone entries and a zone's accelerator table, turning a
 * failed read into a status plus its details. One open stream carries the order:
 * readCatalogueDirectory must consume the first value before findZoneEntry reads pairs from where
 * it stopped. An end of file with an empty failure context means that the values were read and
 * only the line end is missing; with a context, a value was still being looked for.
 */
#include "catalogue/zone_config.h"

#include <fcntl.h>
#include <unistd.h>

#include "text/descriptor_io.h"
#include "text/layout_reader.h"
#include "text/list_reader.h"
#include "text/text_field.h"

namespace vesk {

namespace {

// Both paths: every failure comes back as a status.
constexpr ReadPaths bothPaths{true, true};

using FileName = TextField<pathLength>;

}  // namespace

InStream openConfiguration(const std::string& path) {
  return InStream::openFile(path, configurationUnit);
}

std::optional<ConfigurationBytes> readConfigurationBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ConfigurationBytes content;
  char chunk[4096];
  for (;;) {
    const std::size_t n = readFully(fd, chunk, sizeof chunk, &content.readError);
    content.bytes.append(chunk, n);
    // A short count ends the loop, so a file of exactly 4096 bytes takes a second read that gives
    // 0.
    if (n < sizeof chunk) break;
  }
  ::close(fd);
  return content;
}

CatalogueDirectory readCatalogueDirectory(InStream& config) {
  CatalogueDirectory result;
  FileName directory;
  bool stored = false;
  ReadTarget target = ReadTarget::of(directory);
  // A null value is a successful read that leaves directory untouched; only this flag tells it
  // from a blank path.
  target.stored = &stored;
  result.readStatus = readList(config, {&target, 1}, bothPaths);
  if (result.readStatus != readOk) {
    result.failure = config.lastFailure();
    if (result.readStatus > 0) {
      result.status = DirectoryStatus::unreadable;
    } else {
      result.status =
          result.failure.context.empty() ? DirectoryStatus::unended : DirectoryStatus::noValue;
    }
    return result;
  }
  if (!stored) {
    result.status = DirectoryStatus::nullValue;
    return result;
  }
  result.prefix = directory.trimmed();
  // The prefix stays in the result even when it is too long; only the status refuses it.
  if (result.prefix.size() > longestPrefix) result.status = DirectoryStatus::tooLong;
  return result;
}

ZoneEntry findZoneEntry(InStream& config, std::int32_t zone) {
  const FileName wanted(acceleratorFileName(zone));
  ZoneEntry entry;
  for (;; ++entry.entriesBefore) {
    // A null value leaves these as they are: no disk request, a name that
    // matches nothing.
    std::int32_t diskNumber = 0;
    // Declared inside the loop, so that an entry with a null value cannot inherit the number or
    // name of the entry before.
    bool diskStored = false;
    FileName entryName;
    ReadTarget targets[] = {ReadTarget::of(diskNumber), ReadTarget::of(entryName)};
    targets[0].stored = &diskStored;
    const ReadStatus status = readList(config, targets, bothPaths);
    if (status != readOk) {
      entry.readStatus = status;
      entry.failure = config.lastFailure();
      const bool endOfEntries = status == readEnd && !entry.failure.context.empty();
      entry.status = endOfEntries ? EntryStatus::noEntry : EntryStatus::unreadable;
      // The failed read may have filled both values before it met the end, so what it got is
      // reported too.
      entry.named = entryName == wanted;
      entry.diskNumber = diskNumber;
      entry.diskStored = diskStored;
      return entry;
    }
    if (entryName == wanted) {
      entry.diskNumber = diskNumber;
      entry.diskStored = diskStored;
      return entry;
    }
  }
}

std::string acceleratorPath(const std::string& prefix, std::int32_t zone) {
  return prefix + acceleratorFileName(zone);
}

TableLoad loadZoneTable(const std::string& path, AcceleratorTable& table) {
  TableLoad load;
  InStream accelerator = InStream::openFile(path, acceleratorUnit);
  if (!accelerator.isOpen()) {
    load.status = TableStatus::cannotOpen;
    return load;
  }
  const auto fail = [&load](TableStatus status, int line, const ReadFailure& failure) {
    if (load.status != TableStatus::ok) return;
    load.status = status;
    load.line = line;
    load.failure = failure;
  };
  for (int k = 0; k < binCount; ++k) {
    const auto bin = static_cast<std::size_t>(k);
    const ReadTarget targets[] = {ReadTarget::of(table.accFirst[bin]),
                                  ReadTarget::of(table.accCount[bin])};
    const ReadStatus status = readLayout(accelerator, acceleratorLineLayout, targets, bothPaths);
    const ReadFailure& failure = accelerator.lastFailure();
    if (status == readOk) {
      ++load.lines;
    } else if (status > 0) {
      ++load.lines;
      load.badLines.push_back(k + 1);
      fail(TableStatus::badCharacter, k + 1, failure);
    } else if (failure.context.empty()) {
      // A last line without a line end, its fields complete: it counts, and
      // the next read fails at its start.
      ++load.lines;
    } else {
      // The end of the file: a line that it cuts short counts as a line.
      if (failure.context == "fmt" && failure.column > 0) ++load.lines;
      load.shortLine = k + 1;
      fail(TableStatus::shortFile, k + 1, failure);
      return load;
    }
  }
  return load;
}

}  // namespace vesk
