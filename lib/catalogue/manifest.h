#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A zone directory's manifest: the SHA-256 digest of each of its files, one
// line per file, "<64 lowercase hex digits>  <file name>", in the form that
// sha256sum -c reads in that directory.
inline constexpr std::string_view manifestFileName = "SHA256SUMS";

struct ManifestEntry {
  std::string digest;  // 64 hex digits
  std::string name;    // a file of the zone directory
};

// The manifest's text: one line per entry, in the order given.
std::string manifestText(const std::vector<ManifestEntry>& entries);

// Reads a manifest's text: lines of 64 hex digits (either case), a blank, a
// blank or '*' (the binary-mode mark), and a file name; the last line may
// lack its line end. Gives the entries, digests in lowercase, or, in
// badLine, the number (from 1) of the first line that is not such a line.
struct ManifestRead {
  std::vector<ManifestEntry> entries;
  std::int64_t badLine = 0;
};
ManifestRead readManifest(std::string_view text);

}  // namespace vesk
