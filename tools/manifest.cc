/*
 * Makes and reads the text of a checksum manifest. Sha256 wraps a libcrypto context that is
 * started in the constructor and again by each hex(), so one object can digest several texts in
 * turn. readManifest takes back what manifestText writes.
 */
#include "manifest.h"

#include <openssl/evp.h>

#include <new>

namespace vesk {

namespace {

constexpr std::size_t digestBytes = 32;
constexpr std::size_t hexDigits = 2 * digestBytes;
constexpr char hexDigit[] = "0123456789abcdef";

void start(EVP_MD_CTX* context) {
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) throw std::bad_alloc();
  try {
    // The destructor does not run for an object whose constructor throws, so the context has to be
    // freed here.
    start(context_);
  } catch (...) {
    EVP_MD_CTX_free(context_);
    throw;
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(context_);
}

void Sha256::add(const void* data, std::size_t size) {
  // Fails only for a context that was never set up, which the constructor
  // rules out.
  EVP_DigestUpdate(context_, data, size);
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_, digest, &size) != 1 || size != digestBytes) {
    throw std::bad_alloc();
  }
  std::string text;
  text.reserve(hexDigits);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xa7 gives "a7".
    text.push_back(hexDigit[digest[i] >> 4]);
    text.push_back(hexDigit[digest[i] & 15]);
  }
  // A finished context takes no more data until it is initialised again.
  start(context_);
  return text;
}

std::string sha256Hex(std::string_view text) {
  Sha256 digest;
  digest.add(text);
  return digest.hex();
}

std::string manifestText(const std::vector<ManifestEntry>& entries) {
  std::string text;
  for (const ManifestEntry& entry : entries) text += entry.digest + "  " + entry.name + "\n";
  return text;
}

ManifestRead readManifest(std::string_view text) {
  ManifestRead read;
  std::int64_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a line end, end + 1 would wrap to 0, remove nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The size test comes first and guards both indexes; it also demands a name of at least one
    // character.
    bool good = line.size() > hexDigits + 2 && line[hexDigits] == ' ' &&
                (line[hexDigits + 1] == ' ' || line[hexDigits + 1] == '*');
    ManifestEntry entry;
    for (std::size_t i = 0; good && i < hexDigits; ++i) {
      const int value = hexValue(line[i]);
      good = value >= 0;
      // Written from the value, not copied, which turns 'A' into 'a'.
      if (good) entry.digest.push_back(hexDigit[value]);
    }
    if (!good) {
      // One bad line voids the whole manifest, earlier entries included.
      read.entries.clear();
      read.badLine = lineNumber;
      return read;
    }
    entry.name = std::string(line.substr(hexDigits + 2));
    read.entries.push_back(std::move(entry));
  }
  return read;
}

}  // namespace vesk
