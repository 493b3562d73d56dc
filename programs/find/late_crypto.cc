// libcrypto's functions that vesk-find calls (the SHA-256 digest that names
// the catalogue in a table's meta), loaded on first use.

#include <openssl/evp.h>

#include "find/late_library.h"

#define VESK_CRYPTO(returned, name, parameters, arguments) \
  VESK_LATE_FUNCTION(VESK_CRYPTO_SONAME, returned, name, parameters, arguments)

VESK_CRYPTO(EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
VESK_CRYPTO(void, EVP_MD_CTX_free, (EVP_MD_CTX * context), (context))
VESK_CRYPTO(const EVP_MD*, EVP_sha256, (void), ())
VESK_CRYPTO(int, EVP_DigestInit_ex, (EVP_MD_CTX * context, const EVP_MD* type, ENGINE* engine),
            (context, type, engine))
VESK_CRYPTO(int, EVP_DigestUpdate, (EVP_MD_CTX * context, const void* data, size_t count),
            (context, data, count))
VESK_CRYPTO(int, EVP_DigestFinal_ex,
            (EVP_MD_CTX * context, unsigned char* digest, unsigned int* size),
            (context, digest, size))
