/*
 * Turns a text into 16 lower-case hexadecimal digits, the middle eight bytes (4 to 11) of its MD5
 * digest.
 */
#include "foundation/Md5Text.h"

#include "rtl/Md5.h"
#include "rtl/Strings.h"

namespace vizu {

std::string MD5Mid16(const std::string& text) {
  auto d = rtl::Md5Digest(text);
  return rtl::LowerCase(rtl::HexOf(std::string_view(reinterpret_cast<const char*>(d.data()) + 4, 8)));
}

std::string HashMD5Mid16(const std::string& text) { return MD5Mid16(text); }

}  // namespace vizu
