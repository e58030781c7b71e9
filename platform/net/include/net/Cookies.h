#pragma once
// The site-cookie store of the system: one cookie file in curl's cookie-file
// (Netscape) format under the user's configuration folder, readable by the user
// alone, for the cookies with an expiry; cookies for the session (expiry 0) are kept
// in this process only and end with it. Every transfer sends and stores cookies
// through the store, and the program reads and sets cookies in it. Threads and
// processes that share the file take turns through a lock beside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Installed.h"

namespace net {

// Told after this process wrote the cookie file or took another one (on the writing
// thread, outside the file's lock), so a second holder of the cookies, the browser
// engine, can take the file in again. By default nobody listens.
class ICookieFileWatcher {
 public:
  virtual ~ICookieFileWatcher() = default;
  virtual void CookieFileChanged() = 0;
  static ICookieFileWatcher& Default();
};

// "<user configuration folder>/cookies.txt" unless set otherwise; "" when the user
// has no configuration folder (then no cookie outlives the program).
std::string CookieFilePath();
// Another cookie file (tests), whose session begins without cookies; "" goes back
// to the default.
void SetCookieFilePath(const std::string& path);

// All cookies a request to Url would carry, as "name=value; name2=value2"; ""
// when there are none.
std::string GetUrlCookies(const std::string& url);

// Sets one cookie for Url. Data is the value, optionally followed by attributes
// such as "; expires = Tue, 01-Jan-2030 00:00:00 GMT", "; path=/" or "; domain=...".
// A cookie whose expiry has passed is removed. False when the URL, the name or the
// value cannot be stored, or the file cannot be written.
bool SetUrlCookie(const std::string& url, const std::string& name, const std::string& data);

// The cookie lines of a cookie file's bytes: comments, blank lines and lines that are
// not seven tab-separated fields are left out.
std::vector<std::string> ParseCookieFile(std::string_view data);
// The cookies of lines that a request to Url carries at the given time (Unix
// seconds), as GetUrlCookies gives them.
std::string MatchUrlCookies(const std::vector<std::string>& lines, const std::string& url, int64_t nowUnix);

// One cookie line's fields; false for a line that is no cookie.
struct TCookieFields {
  std::string Domain;  // as stored: a leading "." for a cookie of the domain and its hosts
  bool TailMatch = false, Secure = false, HttpOnly = false;
  std::string Path;
  int64_t Expires = 0;  // Unix seconds; 0 = for the session
  std::string Name, Value;
};
bool ReadCookieLine(const std::string& line, TCookieFields& fields);

// What the store takes from a URL: the scheme and the host in lower case, the path
// ("/" when there is none).
struct TUrlParts {
  std::string Scheme, Host, Path;
};
// The parts of a plain http or https URL, as the program's own are, read as the
// transfer library reads them; nullopt for any other URL, which the library reads.
std::optional<TUrlParts> PlainUrlParts(const std::string& url);
// The Unix time of an expiry in the form the program writes ("Tue, 01-Jan-2030
// 00:00:00 GMT"), as the transfer library reads it; nullopt for any other text.
std::optional<int64_t> PlainCookieExpiry(std::string_view text);
// What names a cookie in a store (domain, path and name); "" for a line that is no cookie.
std::string CookieKey(const std::string& line);

// The store's bounds, as the web engine keeps its own: a host's cookies, and all.
// Past them the oldest go.
inline constexpr size_t kMaxCookiesPerHost = 180;
inline constexpr size_t kMaxCookies = 3300;

// The cookie lines (Netscape format) of the file and of the session, under the
// file's lock.
std::vector<std::string> LoadCookieLines();
// Those of them a request to url may carry (its host's and its domains'), whatever
// their path: a request does not take in every host's cookies.
std::vector<std::string> LoadCookieLinesFor(const std::string& url);
// Applies the difference between two sets of lines that a transfer started and
// ended with to the file as it is now, under its lock: lines that changed or came
// are written, lines that went are removed.
void MergeCookieLines(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace net
