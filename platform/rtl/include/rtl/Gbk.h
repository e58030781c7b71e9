#pragma once
// Text inside the program is GBK bytes (code page 936), as the stored files and the
// wire carry it; it becomes Unicode only where it meets the toolkit, a web page or
// the file system.
#include <string>
#include <string_view>

namespace rtl {

// Bytes that have no mapping become '?', so a damaged text still shows.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// For the screen: bytes that have no mapping, and control characters but tab and line
// ends, become the replacement mark U+FFFD.
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// The system's own texts are written in the sources as UTF-8 literals; this gives
// their GBK bytes.
inline std::string Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

// An iconv converter from one encoding to another, closed when it goes.
class TIconv {
 public:
  TIconv(const char* to, const char* from);
  ~TIconv();
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Ok() const { return cd_ != reinterpret_cast<void*>(-1); }
  // The iconv_t to hand to iconv().
  void* Get() const { return cd_; }

 private:
  void* cd_;
};

// True for a byte that starts (or continues) a double-byte GBK character.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x80; }

// Bytes of the character at s[at]: a lead byte takes its trail byte along, when
// there is one.
inline size_t GbkCharLength(std::string_view s, size_t at) {
  return IsGbkLeadByte(static_cast<unsigned char>(s[at])) && at + 1 < s.size() ? 2 : 1;
}

// The first bytes of s, at most n of them, never half a character: the one cut for
// every name or text that goes into a fixed-width field or a shortened caption. A
// lone lead byte at the very end (a text that was already cut badly) goes too.
std::string CutGbk(std::string_view s, size_t n);

}  // namespace rtl
