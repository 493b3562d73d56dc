/*
 * Makes SHA-256 digests through an OpenSSL context that each object owns from constructor to
 * destructor. Data goes in by add, and hex closes the digest, writes it as text and sets the
 * context up for the next.
 */
#include "digest/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace vesk {

namespace {

constexpr std::size_t digestBytes = 32;
constexpr char hexDigit[] = "0123456789abcdef";

void start(EVP_MD_CTX* context) {
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) throw std::bad_alloc();
  try {
    start(context_);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the context is freed here.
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
  text.reserve(2 * digestBytes);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xba gives "ba".
    text.push_back(hexDigit[digest[i] >> 4]);
    text.push_back(hexDigit[digest[i] & 15]);
  }
  start(context_);
  return text;
}

std::string sha256Hex(std::string_view text) {
  Sha256 digest;
  digest.add(text);
  return digest.hex();
}
}  // namespace vesk
