#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

// Which files belong to a catalogue, so that no program writes over one:
// vesk's listing file, vesk-find's tables and charts, vesk-mkcat's clean-up
// of an old zone directory all go by this one list.

namespace vesk {

// The names of every file a zone directory can hold: for every zone its
// accelerator, star and lookup file, and the manifest (SHA256SUMS).
std::vector<std::string> zoneDirectoryFileNames();

// The files of a catalogue: its vesk.cfg at configurationPath, and every file
// of zoneDirectoryFileNames under prefix (the catalogue directory as this
// process sees it, ending in its '/', or empty for the working directory).
// The files need not exist.
std::vector<std::string> catalogueFiles(const std::string& configurationPath,
                                        const std::string& prefix);

// Whether path names one of files: the same file (device and inode) when both
// exist, else the same name in the same directory. "-" (standard output)
// names none.
bool isOneOfFiles(const std::string& path, const std::vector<std::string>& files);

// Whether the open file of info is one of files that exists.
bool isOneOfFiles(const struct stat& info, const std::vector<std::string>& files);

}  // namespace vesk
