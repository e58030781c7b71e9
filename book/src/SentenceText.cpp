/*
 * Tidies the spacing of sentence text in GBK and takes small values out of strings: a pair of
 * integers and a parameter of a URL. The functions share no state and hand results back through
 * reference parameters.
 */
#include "book/SentenceText.h"

#include "rtl/Gbk.h"
#include "rtl/Strings.h"

namespace vizu {

// Runs of blanks become one space, written only when the next word starts, so none is left at the
// end or before a mark: "a , b" and "a,b" both give "a, b". The result is cleared first and must
// not be the same string as text.
void NormalizeSentenceText(const std::string& text, std::string& result) {
  constexpr size_t kLimit = 1000;
  result.clear();
  int state = 0;  // 0 nothing written yet, 1 inside a word, 2 after a separator
  bool full = false;
  auto put = [&](std::string_view piece) {
    // The first piece that does not fit ends the text, so a two-byte character is never cut in
    // half at the limit.
    if (full || result.size() + piece.size() > kLimit) {
      full = true;
      return;
    }
    result.append(piece);
  };
  auto isMark = [](unsigned char c) {
    return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
  };
  for (size_t i = 0; i < text.size() && !full; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (rtl::IsGbkLeadByte(c)) {
      size_t n = i + 1 < text.size() ? 2 : 1;
      std::string_view ch(text.data() + i, n);
      i += n - 1;
      // The full-width space is dropped without a change of state.
      if (ch == "\xA1\xA1") continue;
      put(ch);
      state = 1;
      continue;
    }
    char single = static_cast<char>(c);
    switch (state) {
      case 0:
        if (c > 32) {
          put(std::string_view(&single, 1));
          state = 1;
        }
        break;
      case 1:
        if (c <= 32) {
          state = 2;
          break;
        }
        put(std::string_view(&single, 1));
        if (c == '!' || c == ',' || c == ';' || c == '?') {
          state = 2;
        } else if (c == '.' || c == ':') {
          // A point or colon after a digit does not end the word, so "3.14" and "10:30" stay
          // whole, while "end.Next" becomes "end. Next".
          bool afterDigit = i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9';
          if (i > 0 && !afterDigit) state = 2;
        }
        break;
      case 2:
        if (c <= 32) break;
        if (isMark(c)) {
          put(std::string_view(&single, 1));
        } else {
          char pair[2] = {' ', single};
          put(std::string_view(pair, 2));
          state = 1;
        }
        break;
    }
  }
}

bool ParseIntPair(const std::string& text, TIntPair& pair) {
  size_t comma = text.find(',');
  if (comma == std::string::npos || comma < 1) return false;
  // Marks a half that is not a number; -50000 itself is therefore refused too. The pair is left as
  // it was on failure.
  constexpr int32_t kNone = -50000;
  int32_t x = rtl::StrToIntDef(text.substr(0, comma), kNone);
  int32_t y = rtl::StrToIntDef(text.substr(comma + 1), kNone);
  if (x == kNone || y == kNone) return false;
  pair = TIntPair{x, y};
  return true;
}

// Names match in any case, but the value is cut from the original url: "a?ID=7&b=2" asked for "id"
// gives "7". An empty value and a missing name look the same to the caller.
void GetUrlQueryValue(const std::string& url, const std::string& name, std::string& value) {
  value.clear();
  if (name.empty()) return;
  std::string u = rtl::UpperCase(url), n = rtl::UpperCase(name);
  size_t from = 0;
  for (;;) {
    size_t p = u.find(n, from);
    if (p == std::string::npos) return;
    size_t after = p + n.size();
    if (after >= u.size()) return;
    // The name must stand right after ? or & and before =, so "id" is not found inside "userid=5";
    // the search then goes on one byte further.
    if (p > 0 && (u[p - 1] == '?' || u[p - 1] == '&') && u[after] == '=') {
      size_t end = url.find('&', after + 1);
      value = url.substr(after + 1, end == std::string::npos ? std::string::npos : end - after - 1);
      return;
    }
    from = p + 1;
  }
}

}  // namespace vizu
