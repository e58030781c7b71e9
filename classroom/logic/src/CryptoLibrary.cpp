// The crypto library is opened when the parental lock first hashes or checks a code
// (see rtl/LazyLibrary.h): linked, it was mapped and relocated in every start, which
// never uses it.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <string>

#include "rtl/LazyLibrary.h"

namespace {

rtl::TLazyLibrary& Crypto() {
  static rtl::TLazyLibrary library("libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR), "Parental lock");
  return library;
}

}  // namespace

RTL_LAZY_FORWARD(Crypto(), int, PKCS5_PBKDF2_HMAC,
                 (const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter, const EVP_MD* digest,
                  int keylen, unsigned char* out),
                 (pass, passlen, salt, saltlen, iter, digest, keylen, out))
RTL_LAZY_FORWARD(Crypto(), const EVP_MD*, EVP_sha256, (void), ())
RTL_LAZY_FORWARD(Crypto(), int, RAND_bytes, (unsigned char* buf, int num), (buf, num))
RTL_LAZY_FORWARD(Crypto(), int, CRYPTO_memcmp, (const void* a, const void* b, size_t len), (a, b, len))
