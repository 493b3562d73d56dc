#include "vesk/eatit.h"

#include <string>

#include "catalogue/star_scan.h"
#include "catalogue/zone_config.h"
#include "text/layout_writer.h"
#include "text/list_reader.h"
#include "text/run_end.h"
#include "vesk/pom.h"
#include "vesk/saveit.h"

namespace vesk {

namespace {

constexpr Layout cannotOpenLayout("(' Cannot Open or Read file: ',A)");
constexpr Layout fatalAccessLayout("(' Fatal Error Accessing ',A)");

// vesk.cfg is read with an error path and no end path: the end of the file
// met while a value is looked for ends the run with the diagnostic, every
// other failure takes the error path.
constexpr ReadPaths configurationPaths{true, false};

using FileName = TextField<pathLength>;

// The names in these lines fill all 80 characters, trailing blanks included.
[[noreturn]] void cannotOpenOrRead(std::string_view name) {
  endRun(1, EndChannel::standardOutput, formatLine(cannotOpenLayout, FileName(name)));
}

[[noreturn]] void fatalAccess(const std::string& path) {
  endRun(1, EndChannel::standardOutput, formatLine(fatalAccessLayout, std::string_view(path)));
}

// The catalogue directory, the first value of vesk.cfg.
std::string catalogueDirectory(InStream& configuration) {
  const CatalogueDirectory directory = readCatalogueDirectory(configuration);
  switch (directory.status) {
    case DirectoryStatus::ok:
      return directory.prefix;
    case DirectoryStatus::tooLong:
      // A longer directory would cut the accelerator file's 80-character
      // path inside the file name.
      endRun(1, EndChannel::standardOutput,
             " Catalogue directory in vesk.cfg is longer than 68 characters\n");
    default:
      if (endsRunWithout(configurationPaths, directory.readStatus, directory.failure)) {
        unrecoverable(configuration, directory.failure);
      }
      // A null value (an unquoted path stops at its first slash) names
      // nothing, like a value that cannot be read.
      cannotOpenOrRead(configurationFileName);
  }
}

// vesk.cfg, read whole as it is opened. A query reads one catalogue: the
// bytes of the run's first opening are kept, and other bytes at a later one
// (a rebuild while the query waited at a disk request or on its output) end
// the run before anything of the other catalogue is listed.
InStream readConfiguration(RunState& run) {
  const std::string name(configurationFileName);
  std::optional<ConfigurationBytes> content = readConfigurationBytes(name);
  if (!content) cannotOpenOrRead(name);
  if (!run.configurationBytes) {
    run.configurationBytes = content->bytes;
  } else if (content->bytes != *run.configurationBytes) {
    endRun(1, EndChannel::standardOutput, " Catalogue changed during the query: vesk.cfg\n");
  }
  return InStream::ofBytes(std::move(content->bytes), configurationUnit, name, content->readError);
}

void requestDisk(RunState& run, std::int32_t diskNumber) {
  for (const std::string& line : diskRequestLines(diskNumber)) message(run, line);
  flushOutputs(run);
  // Any line will do; at the end of input this goes on, and a later request
  // that starts after the end ends the run.
  (void)readList(run.input, {}, ReadPaths{});
  // While the program waited, the catalogue may have been rebuilt: vesk.cfg
  // is read again before the zone is.
  (void)readConfiguration(run);
}

// Finds the zone's entry, asks for its disk, loads its table into the run's
// state and gives the zone's star-file path.
std::string loadZone(RunState& run, std::int32_t zone, InStream& configuration,
                     const std::string& prefix) {
  const ZoneEntry entry = findZoneEntry(configuration, zone);
  if (entry.status != EntryStatus::ok) {
    if (endsRunWithout(configurationPaths, entry.readStatus, entry.failure)) {
      unrecoverable(configuration, entry.failure);
    }
    cannotOpenOrRead(acceleratorFileName(zone));
  }
  if (entry.diskNumber > 0) requestDisk(run, entry.diskNumber);

  const std::string accPath = acceleratorPath(prefix, zone);
  QueryState& query = run.query;
  const TableLoad load = loadZoneTable(accPath, query.table);
  if (load.status == TableStatus::cannotOpen) cannotOpenOrRead(accPath);
  // The table's reads have no paths: the first failure ends the run.
  if (load.status != TableStatus::ok) unrecoverable(acceleratorUnit, accPath, load.failure);
  query.loadedZone = zone;
  return starPathOf(accPath);
}

}  // namespace

void openZone(RunState& run, std::int32_t zone, InStream& configuration) {
  configuration = readConfiguration(run);
  const std::string prefix = catalogueDirectory(configuration);
  run.cataloguePrefix = prefix;
  if (zone != run.query.loadedZone) run.lb = loadZone(run, zone, configuration, prefix);
}

void eatit(RunState& run, double raStart, double raEnd, std::int32_t zone, double decLow,
           double decHigh, const MagnitudeFilter* prefilter) {
  // vesk.cfg stays open for the whole call and closes when it returns.
  InStream configuration;
  openZone(run, zone, configuration);

  const bool questionToCome = run.dialogueMode() && !run.openfile;
  const MagnitudeFilter* const filter = questionToCome ? nullptr : prefilter;
  const auto list = [&run, filter](const HeldRecord* held, std::int64_t count, std::int64_t) {
    listStars(run, held, count, filter != nullptr);
  };
  switch (scanStarChunks(run.lb, run.query.table, raStart, raEnd, decLow, decHigh, run.query.stars,
                         filter, list)) {
    case ScanStatus::ok:
      return;
    case ScanStatus::cannotOpen:
      endRun(1, EndChannel::standardOutput, formatLine(cannotOpenLayout, std::string_view(run.lb)));
    case ScanStatus::cannotPosition:
    case ScanStatus::cannotRead:
      fatalAccess(run.lb);
  }
}

}  // namespace vesk
