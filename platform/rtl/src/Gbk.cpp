#include "rtl/Gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace rtl {

TIconv::TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

TIconv::~TIconv() {
  if (Ok()) iconv_close(cd_);
}

namespace {

std::string Convert(const char* to, const char* from, std::string_view in, size_t badWidth,
                    const std::string& replacement) {
  TIconv converter(to, from);
  if (!converter.Ok()) return std::string(in);
  iconv_t cd = converter.Get();
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: skip the bad unit and mark it.
    size_t skip = std::min(srcLeft, badWidth);
    src += skip;
    srcLeft -= skip;
    if (dstLeft < replacement.size()) {
      size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2 + replacement.size());
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    for (char c : replacement) {
      *dst++ = c;
      --dstLeft;
    }
  }
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  for (unsigned char c : gbk)
    if (c >= 0x80) return Convert("UTF-8", "GBK", gbk, 1, "?");
  return std::string(gbk);
}

std::string Utf8ToGbk(std::string_view utf8) {
  for (unsigned char c : utf8)
    if (c >= 0x80) return Convert("GBK", "UTF-8", utf8, 1, "?");
  return std::string(utf8);
}

std::u16string GbkToUtf16(std::string_view gbk) {
  std::string bytes = Convert("UTF-16LE", "GBK", gbk, 1, std::string("?\0", 2));
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

}  // namespace rtl
