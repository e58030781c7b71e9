#pragma once
// Cookies of the product site, shared with the embedded pages and the pane
// controls through the system's cookie store, and the byte-wise URL escape every
// cookie name and value goes through.
#include <cstdint>
#include <functional>
#include <string>

#include "rtl/DateTime.h"

namespace vizu {

// Control bytes, bytes of 128 and above, space and # % & * + < > ? { | } become "%"
// and two upper-case hexadecimal digits; every other byte passes unchanged.
std::string UrlEscape(const std::string& Text);
// "%" and two hexadecimal digits become that byte (nothing for 0 or non-hex text,
// three characters consumed either way); "%u" is dropped and what follows kept.
std::string UrlUnescape(const std::string& Text);
// The query escape of the classroom's pages and the e-book pane (its query values and
// cookies): control bytes, bytes of 128 and above, space and # % * + < > become "%"
// and two upper-case hexadecimal digits; "&", "=" and "?" pass unchanged.
std::string PercentEscape(const std::string& Text);
// Its reverse: "%" and two hexadecimal digits become that byte when it is 1..255,
// else the three characters are dropped; every other character is copied, "+" too.
std::string PercentUnescape(const std::string& Text);

// The value of the site cookie Name (letter case ignored), or "". Names and values go
// through UrlEscape, in a pane through PercentEscape; ";" and "," always escaped.
std::string GetSiteCookie(const std::string& Name);
// Days are added to today's date; a negative count expires the cookie.
void SetSiteCookie(const std::string& Name, const std::string& Value, int32_t Days);
void SetUrlCookie(const std::string& Name, const std::string& Value, int32_t Days, const std::string& Url);

// "Www, DD-Mon-YYYY 00:00:00 GMT" for the local calendar date of Expiry.
std::string CookieExpiryText(rtl::TDateTime Expiry);

// Forgets the logged-in account and its site cookies. ResetLoginWindow is the log-in
// window's own reset (empty its input, show it with the shadow, focus the input,
// empty its pending text, state 2), supplied by the main window.
void LogOutUser(const std::function<void()>& ResetLoginWindow);

}  // namespace vizu
