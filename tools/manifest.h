#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace vesk {

// A zone directory's manifest: the SHA-256 digest of each of its files, one
// line per file, "<64 lowercase hex digits>  <file name>", in the form that
// sha256sum -c reads in that directory.
inline constexpr std::string_view manifestFileName = "SHA256SUMS";

// A SHA-256 digest built up piece by piece (OpenSSL's libcrypto). Throws
// std::bad_alloc when libcrypto cannot set one up.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void add(const void* data, std::size_t size);
  void add(std::string_view text) { add(text.data(), text.size()); }
  // The digest of everything added, as 64 lowercase hex digits. Afterwards
  // the digest starts again from nothing.
  std::string hex();

 private:
  evp_md_ctx_st* context_;
};

// The digest of a whole text.
std::string sha256Hex(std::string_view text);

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
