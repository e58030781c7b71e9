#include "foundation/Md5Text.h"

#include <cstdio>

#include "rtl/Md5.h"

namespace vizu {

std::string MD5Mid16(const std::string& text) {
  auto d = rtl::Md5Digest(text);
  std::string out;
  char buf[3];
  for (int i = 4; i < 12; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", d[static_cast<size_t>(i)]);
    out += buf;
  }
  return out;
}

std::string HashMD5Mid16(const std::string& text) { return MD5Mid16(text); }

}  // namespace vizu
