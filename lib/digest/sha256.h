#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// SHA-256 digests, from OpenSSL's libcrypto: the catalogue's manifests and
// its identity.

namespace vesk {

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
}  // namespace vesk
