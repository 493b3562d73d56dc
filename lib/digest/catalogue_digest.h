#pragma once

#include <string>

namespace vesk {

// Which file of a catalogue names it by its content.
enum class DigestSource {
  manifest,       // its manifest (SHA256SUMS), which holds the digest of every zone file
  configuration,  // its vesk.cfg: the catalogue has no manifest
};

struct CatalogueDigest {
  std::string sha256;  // 64 lowercase hex digits; empty after a failure
  DigestSource source = DigestSource::manifest;
  // Empty, or why no digest could be made, in words that name the file:
  // "PATH: cannot be opened (CAUSE)", "PATH: is not a regular file",
  // "PATH: cannot be read (CAUSE)".
  std::string failure;
};

// The SHA-256 digest that names a catalogue by its content, so that a table
// can be traced to the exact catalogue it came from: that of the manifest
// at manifestPath, or, when there is no file of that name, that of the
// vesk.cfg at configurationPath. Reads only a regular file (a FIFO or a
// device is never waited on). Prints nothing and never ends the run.
CatalogueDigest catalogueDigest(const std::string& configurationPath,
                                const std::string& manifestPath);

}  // namespace vesk
