// The crypto library is opened at its first hash (see rtl/LazyLibrary.h): the MD5 of
// the machine's identity, the parental lock's code. Linked, it was mapped and
// relocated in every start before the first screen.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <string>

#include "rtl/LazyLibrary.h"

namespace {

rtl::TLazyLibrary& Crypto() {
  static rtl::TLazyLibrary library("libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR), "Crypto library");
  return library;
}

}  // namespace

RTL_LAZY_FORWARD(Crypto(), int, PKCS5_PBKDF2_HMAC,
                 (const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter, const EVP_MD* digest,
                  int keylen, unsigned char* out),
                 (pass, passlen, salt, saltlen, iter, digest, keylen, out))
RTL_LAZY_FORWARD(Crypto(), const EVP_MD*, EVP_sha256, (void), ())
RTL_LAZY_FORWARD(Crypto(), int, RAND_bytes, (unsigned char* buf, int num), (buf, num))
RTL_LAZY_FORWARD(Crypto(), int, EVP_Digest,
                 (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                  ENGINE* impl),
                 (data, count, md, size, type, impl))
RTL_LAZY_FORWARD(Crypto(), const EVP_MD*, EVP_md5, (void), ())
RTL_LAZY_FORWARD(Crypto(), int, CRYPTO_memcmp, (const void* a, const void* b, size_t len), (a, b, len))
