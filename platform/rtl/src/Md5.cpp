/*
 * Computes the 16-byte MD5 digest of a byte string through OpenSSL's one-shot EVP_Digest.
 */
#include "rtl/Md5.h"

#include <openssl/evp.h>

namespace rtl {

std::array<uint8_t, 16> Md5Digest(std::string_view bytes) {
  std::array<uint8_t, 16> out{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_md5(), nullptr);
  return out;
}

}  // namespace rtl
