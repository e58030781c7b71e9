#include "rtl/Gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace rtl {

TIconv::TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

TIconv::~TIconv() {
  if (Ok()) iconv_close(cd_);
}

namespace {

// How many bytes at the front of a text the converter refused stand for one character.
using TBadUnitWidth = size_t (*)(const char* at, size_t left);

size_t OneByte(const char*, size_t) { return 1; }

// A whole well-formed UTF-8 character that the target cannot hold is one mark; a
// byte that starts no well-formed character is one mark of its own.
size_t Utf8CharWidth(const char* at, size_t left) {
  const auto lead = static_cast<unsigned char>(at[0]);
  const size_t width = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                        : 1;
  if (width == 1 || width > left) return 1;
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  const auto second = static_cast<unsigned char>(at[1]);
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 1;
  for (size_t i = 2; i < width; ++i)
    if ((static_cast<unsigned char>(at[i]) & 0xC0) != 0x80) return 1;
  return width;
}

std::string Convert(const char* to, const char* from, std::string_view in, TBadUnitWidth badWidth,
                    const std::string& replacement) {
  // Opening a converter loads and sets up its tables, which costs more than most texts'
  // conversion: each thread keeps the few pairs it uses, and resets one before use.
  thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<TIconv>> converters;
  std::unique_ptr<TIconv>& kept = converters[{to, from}];
  if (!kept) kept = std::make_unique<TIconv>(to, from);
  if (!kept->Ok()) return std::string(in);
  iconv_t cd = kept->Get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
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
    size_t skip = std::min(srcLeft, badWidth(src, srcLeft));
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
    if (c >= 0x80) return Convert("UTF-8", "GBK", gbk, OneByte, "?");
  return std::string(gbk);
}

std::string Utf8ToGbk(std::string_view utf8) {
  for (unsigned char c : utf8)
    if (c >= 0x80) return Convert("GBK", "UTF-8", utf8, Utf8CharWidth, "?");
  return std::string(utf8);
}

std::u16string GbkToUtf16(std::string_view gbk) {
  std::string bytes = Convert("UTF-16LE", "GBK", gbk, OneByte, std::string("\xFD\xFF", 2));
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const auto u = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    // A control character is no text either: a changed byte would otherwise draw as an
    // empty box where the mark says plainly that something is wrong.
    const bool control = (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F;
    out[i] = control ? u'\uFFFD' : u;
  }
  return out;
}

namespace {

// A surrogate pair the target cannot hold is one mark, like any other character.
size_t Utf16CharWidth(const char* at, size_t left) {
  const auto high = static_cast<unsigned char>(at[1]);
  return left >= 4 && high >= 0xD8 && high <= 0xDB ? 4 : 2;
}

}  // namespace

std::string Utf16ToGbk(std::u16string_view utf16) {
  std::string bytes;
  for (char16_t u : utf16) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return Convert("GBK", "UTF-16LE", bytes, Utf16CharWidth, "?");
}

std::string CutGbk(std::string_view s, size_t n) {
  size_t end = 0;
  while (end < s.size()) {
    const size_t next = end + GbkCharLength(s, end);
    const bool lone = next == s.size() && next - end == 1 && IsGbkLeadByte(static_cast<unsigned char>(s[end]));
    if (next > n || lone) break;
    end = next;
  }
  return std::string(s.substr(0, end));
}

}  // namespace rtl
