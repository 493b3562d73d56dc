/*
 * Builds the list of paths that make up a catalogue and tells whether a given path or open file is
 * on it. The list is put together as text, without looking at the disk. The disk is consulted only
 * in the comparison, where device and inode decide, so links and other spellings of a file still
 * match. No state is kept between calls.
 */
#include "catalogue/catalogue_files.h"

#include "catalogue/catalogue_format.h"
#include "catalogue/manifest.h"
#include "text/file_paths.h"

namespace vesk {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<std::string> zoneDirectoryFileNames() {
  std::vector<std::string> names;
  for (int k = 0; k < zoneCount; ++k) {
    const std::int32_t zone = zoneNumberOf(k);
    names.push_back(acceleratorFileName(zone));
    names.push_back(starFileName(zone));
    names.push_back(lookupFileName(zone));
  }
  names.emplace_back(manifestFileName);
  return names;
}

std::vector<std::string> catalogueFiles(const std::string& configurationPath,
                                        const std::string& prefix) {
  std::vector<std::string> files{configurationPath};
  // The prefix is joined as it stands: "c/zones" without its '/' would give "c/zoneszone0000.acc".
  for (const std::string& name : zoneDirectoryFileNames()) files.push_back(prefix + name);
  return files;
}

bool isOneOfFiles(const std::string& path, const std::vector<std::string>& files) {
  if (path == "-") return false;
  struct stat pathInfo {};
  const bool pathExists = ::stat(path.c_str(), &pathInfo) == 0;
  struct stat pathDirectory {};
  const bool directoryExists = ::stat(directoryOf(path).c_str(), &pathDirectory) == 0;
  for (const std::string& file : files) {
    struct stat fileInfo {};
    if (pathExists && ::stat(file.c_str(), &fileInfo) == 0) {
      if (sameFile(fileInfo, pathInfo)) return true;
      // Both exist and are different files, so comparing names could add nothing.
      continue;
    }
    // One of the two does not exist: the same name in the same directory.
    struct stat fileDirectory {};
    // Names are compared as text but directories by identity, so "zones/./zone0075.acc" matches
    // "zones/zone0075.acc" before either is created.
    if (directoryExists && baseNameOf(file) == baseNameOf(path) &&
        ::stat(directoryOf(file).c_str(), &fileDirectory) == 0 &&
        sameFile(fileDirectory, pathDirectory)) {
      return true;
    }
  }
  return false;
}

bool isOneOfFiles(const struct stat& info, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    struct stat fileInfo {};
    if (::stat(file.c_str(), &fileInfo) == 0 && sameFile(fileInfo, info)) return true;
  }
  return false;
}

}  // namespace vesk
