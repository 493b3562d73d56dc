#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "text/in_stream.h"
#include "text/read_status.h"

// vesk.cfg and the accelerator tables, read as vesk reads them. Every
// routine here gives what it found or what went wrong, and where; none prints
// anything or ends the run. A failed read comes with its ReadFailure, so a
// caller can show the unrecoverable diagnostic that vesk's own reads give.

namespace vesk {

// The channel numbers that the unrecoverable diagnostic names.
inline constexpr int configurationUnit = 11;
inline constexpr int acceleratorUnit = 1;

// Opens the configuration file at path (vesk reads "vesk.cfg" in its working
// directory) as vesk's channel 11; isOpen() tells whether that worked.
InStream openConfiguration(const std::string& path);

// The whole content of the configuration file at path as a read gives it:
// the bytes up to the end of the file, or up to a read error, which
// readError then tells; nothing when the file cannot be opened.
// InStream::ofBytes(bytes, configurationUnit, path, readError) reads them as
// openConfiguration would.
struct ConfigurationBytes {
  std::string bytes;
  bool readError = false;
};
std::optional<ConfigurationBytes> readConfigurationBytes(const std::string& path);

enum class DirectoryStatus {
  ok,
  noValue,     // the file holds no value at all (the end met at a tested point)
  unreadable,  // the read failed with an error (readStatus tells which)
  nullValue,   // an empty value position: an unquoted path that stops at its
               // first slash, or a lone comma
  unended,     // the value was read, but its line has no line end and the file ends
  tooLong,     // more than 68 characters
};

// The first value of vesk.cfg: the directory prefix of the catalogue files.
struct CatalogueDirectory {
  DirectoryStatus status = DirectoryStatus::ok;
  std::string prefix;  // without trailing blanks; empty: the files lie beside vesk.cfg
  ReadStatus readStatus = readOk;
  ReadFailure failure;  // of the read, when it failed
};

// Reads the catalogue directory from the first line of config, as a
// free-format character value of 80 characters. config is left after it,
// where the entries begin.
CatalogueDirectory readCatalogueDirectory(InStream& config);

enum class EntryStatus {
  ok,
  noEntry,     // the file ends before an entry names the zone (the end met
               // while the next value was looked for)
  unreadable,  // an entry's read failed: an error (a disk number that is not
               // a number), or a last line without a line end
};

struct ZoneEntry {
  EntryStatus status = EntryStatus::ok;
  std::int32_t diskNumber = 0;  // 0 or less: no disk request (also when the value was null)
  bool diskStored = false;      // the entry held a disk number (not a null value)
  int entriesBefore = 0;        // entries read in full before the one found or failed
  bool named = false;           // unreadable: the failed entry named the zone all the same
  ReadStatus readStatus = readOk;
  ReadFailure failure;
};

// Reads entries ("disk number, accelerator file name", free-format, from
// config's position) until one names zone's accelerator file: the names are
// compared in all 80 characters, byte for byte. Entries after it are not
// read.
ZoneEntry findZoneEntry(InStream& config, std::int32_t zone);

// The path of a zone's accelerator file: the catalogue directory prefix
// followed by the name, nothing put between them ('E:\ZONES' gives
// 'E:\ZONESzone0075.acc'). vesk refuses a prefix of more than 68 characters,
// so its paths fit in its 80; paths for other programs are not cut. The
// star file's path is starPathOf it.
std::string acceleratorPath(const std::string& prefix, std::int32_t zone);

enum class TableStatus {
  ok,
  cannotOpen,
  shortFile,     // the file ends before its 96th line has been read
  badCharacter,  // a field holds a character other than a digit, a blank or a sign
};

struct TableLoad {
  TableStatus status = TableStatus::ok;  // the first failure that vesk meets
  int line = 0;                          // the line (from 1) of that failure
  ReadFailure failure;
  std::vector<int> badLines;  // every line with a bad character, up to the end of the file
  int shortLine = 0;          // the line whose read met the end of the file; 0 when none did
  int lines = 0;              // lines of the file seen (a last one without a line end included)
};

// Reads the 96 lines of the accelerator file at path under "(5X,2I12)" into
// table, as vesk does. A last line without a line end is no failure when its
// fields are complete. After a bad character the reading goes on with the
// next line, so that every bad line is found; the first failure is the one
// vesk meets.
TableLoad loadZoneTable(const std::string& path, AcceleratorTable& table);

}  // namespace vesk
