#include "catalogue/zone_table.h"

#include <string>

#include "query/pom.h"
#include "textfields/layout_reader.h"
#include "textfields/layout_writer.h"
#include "textfields/list_reader.h"
#include "textfields/run_end.h"

namespace vesk {

namespace {

constexpr Layout cannotOpenLayout("(' Cannot Open or Read file: ',A)");
constexpr Layout accNameLayout("('zone',I4.4,'.acc')");
constexpr Layout diskLayout("(I2)");
constexpr Layout accLineLayout("(5X,2I12)");
constexpr ReadPaths errorPathOnly{true, false};

// A longer directory would cut the accelerator file's 80-character path
// inside the file name.
constexpr std::size_t maxPrefixLength = 68;

using FileName = TextField<80>;

// The names in these lines fill all 80 characters, trailing blanks included.
[[noreturn]] void cannotOpenOrRead(const FileName& name) {
  endRun(1, EndChannel::standardOutput, formatLine(cannotOpenLayout, name));
}

FileName readCatalogueDirectory(InStream& configuration) {
  FileName directory;
  bool stored = false;
  ReadTarget target = ReadTarget::of(directory);
  target.stored = &stored;
  // A null value (an unquoted path stops at its first slash) names nothing.
  if (readList(configuration, {&target, 1}, errorPathOnly) != readOk || !stored) {
    cannotOpenOrRead(FileName("vesk.cfg"));
  }
  if (directory.significantLength() > maxPrefixLength) {
    endRun(1, EndChannel::standardOutput,
           " Catalogue directory in vesk.cfg is longer than 68 characters\n");
  }
  return directory;
}

// Reads entries until one names accName; gives its disk number. A read that
// meets the end of the file while it looks for a value ends the run itself.
std::int32_t findEntry(InStream& configuration, const FileName& accName) {
  for (;;) {
    // A null value leaves these as they are: no disk request, a name that
    // matches nothing.
    std::int32_t diskNumber = 0;
    FileName entryName;
    const ReadTarget targets[] = {ReadTarget::of(diskNumber), ReadTarget::of(entryName)};
    if (readList(configuration, targets, errorPathOnly) != readOk) cannotOpenOrRead(accName);
    if (entryName == accName) return diskNumber;
  }
}

void requestDisk(RunState& run, std::int32_t diskNumber) {
  TextField<10> number;
  writeField(number, diskLayout, diskNumber);
  message(run, "Insert disk No. " + std::string(number.view().substr(0, 2)));
  message(run, "...... and press ENTER");
  flushOutputs(run);
  // Any line will do; at the end of input this goes on, and a later request
  // that starts after the end ends the run.
  (void)readList(run.input, {}, ReadPaths{});
}

}  // namespace

bool loadZoneTable(RunState& run, std::int32_t zone, InStream& configuration) {
  configuration = InStream::openFile("vesk.cfg", configurationUnit);
  if (!configuration.isOpen()) cannotOpenOrRead(FileName("vesk.cfg"));
  const FileName directory = readCatalogueDirectory(configuration);
  QueryState& query = run.query;
  if (zone == query.loadedZone) return false;

  writeField(run.lb, accNameLayout, zone);
  const std::int32_t diskNumber = findEntry(configuration, run.lb);
  if (diskNumber > 0) requestDisk(run, diskNumber);

  run.lb.assign(std::string(directory.trimmed()) + std::string(run.lb.view()));
  InStream accelerator = InStream::openFile(std::string(run.lb.trimmed()), acceleratorUnit);
  if (!accelerator.isOpen()) cannotOpenOrRead(run.lb);
  for (int k = 0; k < binCount; ++k) {
    const ReadTarget targets[] = {ReadTarget::of(query.accFirst[static_cast<std::size_t>(k)]),
                                  ReadTarget::of(query.accCount[static_cast<std::size_t>(k)])};
    // No paths: the reader itself ends the run at a short file or a bad field.
    (void)readLayout(accelerator, accLineLayout, targets, ReadPaths{});
  }
  query.loadedZone = zone;
  return true;
}

}  // namespace vesk
