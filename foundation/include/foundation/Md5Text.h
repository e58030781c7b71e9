#pragma once
// Short stable identifiers: the middle 16 lower-case hexadecimal digits of a text's
// MD5 digest (digest bytes 4 to 11).
#include <string>

namespace vizu {

std::string MD5Mid16(const std::string& text);
// The same value; the log-in's name for it.
std::string HashMD5Mid16(const std::string& text);

}  // namespace vizu
