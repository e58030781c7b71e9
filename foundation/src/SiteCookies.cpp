/*
 * Stores and reads small named values as cookies of the program's site. Names and values are
 * escaped on the way in and unescaped on the way out, and PaneRules picks the functions for both
 * directions, so a cookie has to be read under the rules it was written with. The cookie calls log
 * exceptions and do not pass them on. LogOutUser uses them to end the stored log-in.
 */
#include "foundation/SiteCookies.h"

#include <cstdio>

#include "foundation/AppGlobals.h"
#include "net/Cookies.h"
#include "rtl/Log.h"
#include "rtl/Strings.h"

namespace vizu {
namespace {

// The cookie text of a URL is read into a buffer of this size; a longer text
// reads as no cookies at all.
constexpr size_t kCookieBufferSize = 3000;

std::string PercentByte(unsigned char c) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%%%02X", c);
  return buf;
}

std::string TrimSpaces(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool PaneRules() { return ProgramState().Rules == TContentRules::BookPane; }

// Bytes below 32 and of 128 and above, and those of `marks`, as "%XX".
std::string EscapeBytes(const std::string& text, std::string_view marks) {
  // The percent sign is among the marks of both callers, so a literal one becomes %25 and cannot
  // be taken for an escape on reading.
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x80 || marks.find(static_cast<char>(c)) != std::string_view::npos)
      out += PercentByte(c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// ";" and "," end a cookie or its value in the stored text, so they never go in
// raw; the reader's unescape turns them back.
std::string EscapeForCookie(const std::string& text) {
  std::string out;
  for (char c : PaneRules() ? PercentEscape(text) : UrlEscape(text)) {
    if (c == ';' || c == ',')
      out += PercentByte(static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

// The underscore is replaced after the escaping; done before, the percent sign of %5F would itself
// be escaped. User_Name is stored as User%5FName.
std::string CookieName(const std::string& Name) { return rtl::ReplaceAll(EscapeForCookie(Name), "_", "%5F"); }

std::string CookieData(const std::string& Value, int32_t Days) {
  // Days may be negative: -1 gives a date already past, which makes the cookie expire, as
  // LogOutUser needs.
  return EscapeForCookie(Value) + "; expires = " + CookieExpiryText(rtl::Now() + Days);
}

}  // namespace

std::string UrlEscape(const std::string& Text) { return EscapeBytes(Text, " #%&*+<>?{|}"); }

std::string PercentEscape(const std::string& Text) { return EscapeBytes(Text, " #%*+<>"); }

std::string PercentUnescape(const std::string& Text) {
  std::string out;
  size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] != '%') {
      out += Text[i++];
      continue;
    }
    uint8_t value = 0;
    // A zero byte, a bad pair or an escape cut short by the end yields nothing, and its characters
    // are skipped.
    if (i + 2 < Text.size() && HexToBytes(Text.substr(i + 1, 2), &value, 1) == 1 && value != 0)
      out += static_cast<char>(value);
    i += 3;
  }
  return out;
}

std::string UrlUnescape(const std::string& Text) {
  std::string out;
  size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] != '%') {
      out += Text[i++];
      continue;
    }
    // Only the two characters %u are skipped, so the digits after them stay as plain text: %u4E2D
    // becomes 4E2D.
    if (i + 1 < Text.size() && Text[i + 1] == 'u') {
      i += 2;
      continue;
    }
    // One or two characters after "%" read as one hexadecimal number.
    std::string digits = Text.substr(i + 1, 2);
    // A lone last digit gets a leading zero: %9 at the end reads as 09, while a bare percent sign
    // reads as 00 and is dropped.
    uint8_t value = 0;
    if (HexToBytes(std::string(2 - digits.size(), '0') + digits, &value, 1) == 1 && value != 0)
      out += static_cast<char>(value);
    i += 3;
  }
  return out;
}

std::string CookieExpiryText(rtl::TDateTime Expiry) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y, m, d;
  rtl::DecodeDate(Expiry, y, m, d);
  char buf[40];
  // The time of day is fixed at midnight, so only the date of Expiry counts. DayOfWeek counts from
  // 1 for Sunday, hence the minus one.
  std::snprintf(buf, sizeof buf, "%s, %02d-%s-%04d 00:00:00 GMT", days[rtl::DayOfWeek(Expiry) - 1], d, months[m - 1],
                y);
  return buf;
}

std::string GetSiteCookie(const std::string& Name) {
  try {
    std::string text = net::GetUrlCookies(ProgramState().SiteRootUrl);
    if (text.empty() || text.size() + 1 > kCookieBufferSize) return "";
    std::string name, value;
    bool inValue = false;
    auto endOfPair = [&](std::string& result) {
      auto unescape = PaneRules() ? PercentUnescape : UrlUnescape;
      // Spaces are trimmed before unescaping, so escaped spaces in a value survive. A pair with an
      // empty name or value is passed over and the search goes on.
      std::string n = unescape(TrimSpaces(name));
      std::string v = unescape(TrimSpaces(value));
      name.clear();
      value.clear();
      inValue = false;
      if (!n.empty() && !v.empty() && rtl::SameText(n, Name)) {
        result = v;
        return true;
      }
      return false;
    };
    std::string result;
    for (char c : text) {
      if (c == ';') {
        if (endOfPair(result)) return result;
      } else if (c == '=' && !inValue) {
        inValue = true;
      } else if (inValue) {
        value += c;  // a further "=" belongs to the value
      } else {
        name += c;
      }
    }
    // The last pair has no semicolon after it. In a=1; T=x=y it gives the name T and the value
    // x=y.
    if (endOfPair(result)) return result;
  } catch (const std::exception& e) {
    rtl::LogError("Site cookie \"" + Name + "\" not read: " + e.what());
  }
  return "";
}

void SetSiteCookie(const std::string& Name, const std::string& Value, int32_t Days) {
  try {
    std::string data = CookieData(Value, Days);
    std::string name = CookieName(Name);
    // The pane stores once and lets a failure be.
    if (!net::SetUrlCookie(ProgramState().SiteRootUrl, name, data) && !PaneRules())
      net::SetUrlCookie(ProgramState().SiteRootUrl, name, data);
  } catch (const std::exception& e) {
    rtl::LogError("Site cookie \"" + Name + "\" not set: " + e.what());
  }
}

void SetUrlCookie(const std::string& Name, const std::string& Value, int32_t Days, const std::string& Url) {
  try {
    net::SetUrlCookie(Url, CookieName(Name), CookieData(Value, Days));
  } catch (const std::exception& e) {
    rtl::LogError("Cookie \"" + Name + "\" of " + Url + " not set: " + e.what());
  }
}

void LogOutUser(const std::function<void()>& ResetLoginWindow) {
  // The account is cleared before saving, so that the cleared state is what gets stored; the
  // window is reset last, when account and cookies are done.
  ProgramState().LoginAccount.UserName.clear();
  ProgramState().LoginAccount.CpuId.clear();
  ProgramState().LoginAccount.Code.clear();
  ProgramState().LoginAccount.Password.clear();
  ProgramState().LoginAccount.UserID = 0;
  SaveUserSettings();
  for (const char* name : {"UserName", "UserNickName", "TokenID", "TokenStr"}) SetSiteCookie(name, "null", -1);
  if (ResetLoginWindow) ResetLoginWindow();
}

}  // namespace vizu
