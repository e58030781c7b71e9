/*
 * Byte-wise helpers for comparing, trimming, replacing, parsing numbers and coding text as hex,
 * URL parts or XML. Letter case means ASCII only: Up and Low leave other bytes as they are, and
 * the text comparisons build on Up. The Try parsers return false and leave their output untouched
 * on bad input, while the Def ones return the caller's default. Two URL codings live side by side
 * and differ in their treatment of spaces, hex case and malformed escapes, so an encoder belongs
 * with its own decoder.
 */
#include "rtl/Strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace rtl {
namespace {
char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char Low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Up(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Low(c);
  return r;
}

// Orders by upper-cased bytes, so "ab" comes before "a_": 'B' is 0x42 and '_' is 0x5F. When one
// text is the start of the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    auto x = static_cast<unsigned char>(Up(a[i]));
    auto y = static_cast<unsigned char>(Up(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
  // The size test must come first: with a longer suffix the subtraction would wrap and substr
  // would throw.
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string TrimLeft(std::string_view s) {
  // Control characters count as blanks too. The unsigned cast keeps bytes from 0x80 up from
  // looking negative and being trimmed.
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}

// TrimLeft's temporary lives until the whole expression ends, and TrimRight returns its own copy,
// so no view outlives its text.
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern is found at every position, so the loop could run forever.
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Steps over the inserted text, so a replacement that contains the pattern, such as "&" to
    // "&amp;", is not matched again.
    pos += to.size();
  }
  return s;
}

// Accepts leading spaces, one sign, then decimal digits or hex after "$" or "0x". Anything after
// the digits, even a space, makes it fail.
bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  v = 0;
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Checked at each digit, so v cannot overflow 64 bits however long the text. The decimal limit
    // is one above INT32_MAX to let "-2147483648" through; the same number without a sign is
    // refused after the loop.
    if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return false;
  }
  if (neg) v = -v;
  if (base == 10 && (v > INT32_MAX || v < INT32_MIN)) return false;
  // Hex fills all 32 bits, so "$FFFFFFFF" becomes -1.
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
  std::string t = Trim(s);
  if (t.empty()) return def;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  // errno catches a value out of range; a stop before the terminator catches trailing text and
  // text with no digits at all.
  if (errno != 0 || *end != '\0') return def;
  return v;
}

bool TryStrToFloat(std::string_view s, double& out) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (*end != '\0') return false;
  out = v;
  return true;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string HexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(bytes.size() * 2);
  // Unsigned, so that the shift gives an index of 0 to 15 and not a negative one.
  for (unsigned char b : bytes) {
    r.push_back(kDigits[b >> 4]);
    r.push_back(kDigits[b & 15]);
  }
  return r;
}

std::string HttpEncode(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("!$'()*-._@").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      r.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      r.push_back('+');
    } else {
      // A literal '+' ends up here as "%2B", which keeps it apart from a space.
      r += '%' + HexOf(s.substr(i, 1));
    }
  }
  return r;
}

namespace {
// The value of one hexadecimal digit of an escape, -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string HttpDecode(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      r.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      // A '%' without two hex digits after it stays as it is: "100%" decodes to itself.
      r.push_back(s[i]);
    }
  }
  return r;
}

// Unlike HttpEncode, writes a space as "%20", escapes '_' as "%5f" and uses lower-case digits.
std::string PercentEncode(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string r;
  r.reserve(s.size() * 3);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("!$'()*-.@").find(ch) != std::string_view::npos;
    if (keep) {
      r.push_back(ch);
    } else {
      r.push_back('%');
      r.push_back(kDigits[c >> 4]);
      r.push_back(kDigits[c & 15]);
    }
  }
  return r;
}

std::string PercentDecode(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r.push_back(s[i]);
      continue;
    }
    // Two hex digits, or the one left at the end of the text.
    const int hi = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
    // -2 means the text has ended, -1 that the character is no hex digit.
    const int lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -2;
    const int value = lo == -2 ? hi : hi >= 0 && lo >= 0 ? hi * 16 + lo : -1;
    // "%41" gives 'A' and a final "%4" gives byte 4. "%00" and "%4g" add nothing, yet their two
    // characters are still skipped.
    if (value >= 1) r.push_back(static_cast<char>(value));
    i += 2;
  }
  return r;
}

// Escapes every '&' first, then undoes that for entities the text already held: "&lt;" becomes
// "&amp;lt;" and then "&lt;" again. The '&' step has to come before the quote and bracket steps,
// or it would escape the entities they insert.
std::string XmlEscape(std::string_view Text) {
  std::string s = ReplaceAll(std::string(Text), "&", "&amp;");
  s = ReplaceAll(std::move(s), "&amp;amp;", "&amp;");
  s = ReplaceAll(std::move(s), "&amp;quot;", "&quot;");
  s = ReplaceAll(std::move(s), "&amp;lt;", "&lt;");
  s = ReplaceAll(std::move(s), "&amp;gt;", "&gt;");
  s = ReplaceAll(std::move(s), "&amp;apos;", "&#039;");
  s = ReplaceAll(std::move(s), "&amp;#039;", "&#039;");
  s = ReplaceAll(std::move(s), "\"", "&quot;");
  s = ReplaceAll(std::move(s), "<", "&lt;");
  s = ReplaceAll(std::move(s), ">", "&gt;");
  return ReplaceAll(std::move(s), "'", "&#039;");
}

}  // namespace rtl
