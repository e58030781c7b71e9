#pragma once
// The parental chat lock's code as the settings keep it: a salted, slowly hashed
// form, never the code itself, so that reading the settings store gives nobody the
// code. A stored value of any kind means the lock is on.
#include <string>

namespace vizu {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" for Code with a fresh salt.
std::string SealLockCode(const std::string& Code);
// Whether Code opens the stored value; a value of an older, plain form compares as
// it is.
bool LockCodeMatches(const std::string& Stored, const std::string& Code);

}  // namespace vizu
