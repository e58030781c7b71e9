/*
 * Turns a lock code into a salted PBKDF2 text for storing and checks an entered code against it.
 * SealLockCode writes scheme, iteration count, salt and hash joined by '$', the last two in hex.
 * LockCodeMatches takes that apart and derives the hash again with the stored salt and count.
 */
#include "classlogic/ParentalLock.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vizu {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
// The count is written into the sealed text, so changing it affects new codes while existing ones
// are still checked with their own.
constexpr int kIterations = 100000;
constexpr size_t kSaltBytes = 16, kHashBytes = 32;

std::string Hex(const uint8_t* Data, size_t Size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < Size; ++i) {
    out += digits[Data[i] >> 4];
    out += digits[Data[i] & 15];
  }
  return out;
}

// Accepts lower-case digits only, as Hex writes them. On failure Out may hold the bytes read so
// far.
bool Unhex(const std::string& Text, std::vector<uint8_t>& Out) {
  if (Text.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  Out.clear();
  for (size_t i = 0; i < Text.size(); i += 2) {
    const int hi = nibble(Text[i]), lo = nibble(Text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    Out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

std::array<uint8_t, kHashBytes> Derive(const std::string& Code, const std::vector<uint8_t>& Salt, int Iterations) {
  std::array<uint8_t, kHashBytes> hash{};
  PKCS5_PBKDF2_HMAC(Code.data(), static_cast<int>(Code.size()), Salt.data(), static_cast<int>(Salt.size()),
                    Iterations, EVP_sha256(), static_cast<int>(hash.size()), hash.data());
  return hash;
}

std::vector<std::string> Split(const std::string& Text, char Sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  // Empty parts are kept, so three separators always give four parts, the number LockCodeMatches
  // expects.
  for (size_t at; (at = Text.find(Sep, from)) != std::string::npos; from = at + 1) parts.push_back(Text.substr(from, at - from));
  parts.push_back(Text.substr(from));
  return parts;
}

}  // namespace

std::string SealLockCode(const std::string& Code) {
  // A new salt for each call makes the same code seal to a different text each time.
  std::vector<uint8_t> salt(kSaltBytes);
  RAND_bytes(salt.data(), static_cast<int>(salt.size()));
  const auto hash = Derive(Code, salt, kIterations);
  return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
         Hex(hash.data(), hash.size());
}

bool LockCodeMatches(const std::string& Stored, const std::string& Code) {
  const std::vector<std::string> parts = Split(Stored, '$');
  // Text that does not have the sealed form is compared with the code directly.
  if (parts.size() != 4 || parts[0] != kScheme) return Stored == Code;
  int iterations = 0;
  try {
    iterations = std::stoi(parts[1]);
  } catch (...) {
    return false;
  }
  std::vector<uint8_t> salt, want;
  // The length check matters for the comparison below, which reads kHashBytes from both sides.
  if (iterations <= 0 || !Unhex(parts[2], salt) || !Unhex(parts[3], want) || want.size() != kHashBytes) return false;
  const auto got = Derive(Code, salt, iterations);
  // The time this comparison takes does not depend on where the bytes differ.
  return CRYPTO_memcmp(got.data(), want.data(), kHashBytes) == 0;
}

}  // namespace vizu
