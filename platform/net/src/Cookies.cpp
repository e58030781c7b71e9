#include "net/Cookies.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>

#include "rtl/DateTime.h"
#include "rtl/FileLock.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace net {

// The program's own URLs and expiry texts are read here, as the transfer library reads
// them; whatever else comes is the library's to read. So a start, which sets and reads
// only the program's own cookies, does not load the library and all it loads.

namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Digits only, without a leading zero, at most `maxValue`.
bool PlainNumber(std::string_view s, int maxValue, int& value) {
  if (s.empty() || s.size() > 5 || (s.size() > 1 && s[0] == '0')) return false;
  value = 0;
  for (char c : s) {
    if (!IsAsciiDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value <= maxValue;
}

// A name of letters, digits and inner hyphens between single dots, not starting with a
// digit, or a dotted quad as the library writes it back: the library would rewrite any
// other numeric host ("127.1", "0x7f.1", "010.0.0.1").
bool PlainHost(std::string_view host) {
  if (host.empty()) return false;
  if (IsAsciiDigit(host[0])) {
    int parts = 0, value = 0;
    for (size_t start = 0;; ++parts) {
      const size_t dot = host.find('.', start);
      if (!PlainNumber(host.substr(start, dot - start), 255, value)) return false;
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    return parts == 3;
  }
  size_t label = 0;
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (i == label || host[label] == '-' || host[i - 1] == '-') return false;
      label = i + 1;
    } else if (!IsAsciiLetter(host[i]) && !IsAsciiDigit(host[i]) && host[i] != '-') {
      return false;
    }
  }
  return true;
}

// What a path, query or fragment may hold that the library takes as it is: no
// percent-escape, blank, control, non-ASCII or backslash.
bool PlainUrlText(std::string_view s) {
  static constexpr std::string_view kMarks = "-._~!$&'()*+,;=:@/?";
  for (char c : s)
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && kMarks.find(c) == std::string_view::npos) return false;
  return true;
}

// Days from 1970-01-01 to the first of the month, month 1-12 (Howard Hinnant's
// days_from_civil); a later day of the month is added on, as the library adds it.
int64_t DaysToMonth(int64_t year, int month) {
  year -= month <= 2;
  const int64_t era = year / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

}  // namespace

std::optional<TUrlParts> PlainUrlParts(const std::string& url) {
  std::string_view rest(url);
  TUrlParts parts;
  for (const char* scheme : {"http", "https"}) {
    const std::string prefix = std::string(scheme) + "://";
    if (rest.substr(0, prefix.size()) == prefix) parts.Scheme = scheme;
  }
  if (parts.Scheme.empty()) return std::nullopt;
  rest.remove_prefix(parts.Scheme.size() + 3);
  const size_t hostEnd = std::min(rest.find_first_of(":/?#"), rest.size());
  if (!PlainHost(rest.substr(0, hostEnd))) return std::nullopt;
  parts.Host = rtl::LowerCase(std::string(rest.substr(0, hostEnd)));
  rest.remove_prefix(hostEnd);
  if (!rest.empty() && rest[0] == ':') {
    const size_t portEnd = std::min(rest.find_first_of("/?#"), rest.size());
    int port = 0;
    if (!PlainNumber(rest.substr(1, portEnd - 1), 65535, port) || port == 0) return std::nullopt;
    rest.remove_prefix(portEnd);
  }
  const size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
  const std::string_view path = rest.substr(0, pathEnd);
  // The library takes dot segments out of a path; such a path is its to read.
  for (size_t dot = path.find("/."); dot != std::string_view::npos; dot = path.find("/.", dot + 1)) {
    const std::string_view after = path.substr(dot + 2);
    if (after.empty() || after[0] == '/' || (after[0] == '.' && (after.size() == 1 || after[1] == '/')))
      return std::nullopt;
  }
  const std::string_view query = rest.substr(pathEnd);
  // A fragment, too, is the library's to read.
  if ((!query.empty() && query[0] != '?') || !PlainUrlText(path) || !PlainUrlText(query)) return std::nullopt;
  parts.Path = path.empty() ? "/" : std::string(path);
  return parts;
}

std::optional<int64_t> PlainCookieExpiry(std::string_view text) {
  // "Tue, 01-Jan-2030 00:00:00 GMT": 29 characters.
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != '-' || text[11] != '-' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
    return std::nullopt;
  if (std::find(std::begin(kDays), std::end(kDays), text.substr(0, 3)) == std::end(kDays)) return std::nullopt;
  const auto month = std::find(std::begin(kMonths), std::end(kMonths), text.substr(8, 3));
  if (month == std::end(kMonths)) return std::nullopt;
  auto number = [&](size_t at, size_t digits, int low, int high) -> std::optional<int> {
    int v = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (!IsAsciiDigit(text[i])) return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    if (v < low || v > high) return std::nullopt;
    return v;
  };
  const auto day = number(5, 2, 1, 31), year = number(12, 4, 1970, 9999), hour = number(17, 2, 0, 23),
             minute = number(20, 2, 0, 59), second = number(23, 2, 0, 59);
  if (!day || !year || !hour || !minute || !second) return std::nullopt;
  const int64_t days = DaysToMonth(*year, static_cast<int>(month - std::begin(kMonths)) + 1) + *day - 1;
  return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

namespace {

// Expiry follows the program's clock, which tests set, not the system's directly.
int64_t NowUnix() { return rtl::DateTimeToUnix(rtl::Now()); }

std::mutex gPathMutex;
// Never destroyed, as the session's cookies below: a transfer thread may still ask for
// cookies while the process exits, after the statics are gone.
std::string& gCookiePath = *new std::string;  // "" = the default

// Threads of this process take turns through the mutex (the session's own cookies
// live in it), processes through the lock file beside the cookie file.
std::mutex gFileMutex;

class TCookieFileLock {
 public:
  explicit TCookieFileLock(const std::string& cookiePath) : guard_(gFileMutex) {
    if (!cookiePath.empty()) file_.emplace(cookiePath + ".lock");  // no file: this process's own cookies only
  }

 private:
  std::lock_guard<std::mutex> guard_;
  std::optional<rtl::TFileLock> file_;
};

struct TCookieLine {
  std::string Domain;  // without the "#HttpOnly_" mark
  bool TailMatch = false;
  std::string Path;
  bool Secure = false;
  int64_t Expires = 0;  // Unix seconds; 0 = for the session
  std::string Name, Value;
  std::string Line;     // as stored
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

bool ParseCookieLine(const std::string& line, TCookieLine& c) {
  // A line end inside a line is no cookie's: the file would read it back otherwise,
  // and a request would carry it into its header.
  if (line.find_first_of("\r\n") != std::string::npos) return false;
  std::string text = line;
  if (text.rfind("#HttpOnly_", 0) == 0)
    text = text.substr(10);
  else if (text.empty() || text[0] == '#')
    return false;
  auto f = SplitTabs(text);
  if (f.size() != 7) return false;
  c.Domain = f[0];
  c.TailMatch = f[1] == "TRUE";
  c.Path = f[2];
  c.Secure = f[3] == "TRUE";
  c.Expires = std::strtoll(f[4].c_str(), nullptr, 10);
  c.Name = f[5];
  c.Value = f[6];
  c.Line = line;
  return true;
}

std::string KeyOf(const TCookieLine& c) { return rtl::LowerCase(c.Domain) + '\t' + c.Path + '\t' + c.Name; }

bool Expired(const TCookieLine& c, int64_t now) { return c.Expires != 0 && c.Expires < now; }

// Cookies for the session are this process's alone, as a browser keeps them: they
// end with the program and never reach the file, which outlives it and which other
// programs of the user share. Key -> line; guarded by gFileMutex.
std::map<std::string, std::string>& gSessionLines = *new std::map<std::string, std::string>;

bool ForTheSession(const TCookieLine& c) { return c.Expires == 0; }

// The file's lasting cookies as last read, kept while the file is the one read: every
// write replaces it by a new file, so another program's write shows as another file
// (or another size or time) and is read again. A request then looks through cookies
// already parsed instead of reading and parsing the whole file. Guarded by gFileMutex.
struct TReadFile {
  bool Valid = false;
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  int64_t ModifiedNs = 0;
  std::vector<TCookieLine> Cookies;
};
TReadFile& gReadFile = *new TReadFile;

// A session cookie found in the file was left there by a program that has ended: it
// is not taken. Under the file's lock.
const std::vector<TCookieLine>& LastingCookies(const std::string& path) {
  TReadFile& f = gReadFile;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    f = TReadFile{};
    return f.Cookies;
  }
  const int64_t modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (f.Valid && f.Path == path && f.Device == st.st_dev && f.Inode == st.st_ino && f.Size == st.st_size &&
      f.ModifiedNs == modified)
    return f.Cookies;
  f = TReadFile{};
  std::string data;
  if (!rtl::ReadFileBytes(path, data)) return f.Cookies;
  for (auto& line : ParseCookieFile(data)) {
    TCookieLine c;
    if (ParseCookieLine(line, c) && !ForTheSession(c)) f.Cookies.push_back(std::move(c));
  }
  // A file changed while it was read shows as changed at the next request.
  struct stat after {};
  if (::stat(path.c_str(), &after) == 0 && after.st_ino == st.st_ino && after.st_size == st.st_size &&
      after.st_mtim.tv_sec == st.st_mtim.tv_sec && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec) {
    f.Valid = true;
    f.Path = path;
    f.Device = st.st_dev;
    f.Inode = st.st_ino;
    f.Size = st.st_size;
    f.ModifiedNs = modified;
  }
  return f.Cookies;
}

// The file's lasting cookies, then this process's session cookies. Under the file's lock.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  for (const TCookieLine& c : LastingCookies(path)) lines.push_back(c.Line);
  for (auto& [key, line] : gSessionLines) lines.push_back(line);
  return lines;
}

std::string HostOf(const TCookieLine& c) {
  std::string host = rtl::LowerCase(c.Domain);
  if (!host.empty() && host[0] == '.') host.erase(0, 1);
  return host;
}

// The store is bounded as the web engine bounds its own: so many cookies a host, so
// many in all; past them the oldest go. The lines are in the order the cookies came
// (a new one is added at the end), so the first ones are the oldest.
std::vector<TCookieLine> Bounded(std::vector<TCookieLine> cookies) {
  std::map<std::string, size_t> perHost;
  std::vector<bool> keep(cookies.size(), false);
  size_t kept = 0;
  for (size_t k = cookies.size(); k-- > 0 && kept < kMaxCookies;) {
    size_t& count = perHost[HostOf(cookies[k])];
    if (count == kMaxCookiesPerHost) continue;
    ++count;
    ++kept;
    keep[k] = true;
  }
  std::vector<TCookieLine> out;
  out.reserve(kept);
  for (size_t k = 0; k < cookies.size(); ++k)
    if (keep[k]) out.push_back(std::move(cookies[k]));
  return out;
}

// The session cookies of lines are kept in the process, the lasting ones replace the
// file as a whole (a reader never sees half a file), readable by this user alone.
// Under the file's lock.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string data =
      "# Netscape HTTP Cookie File\n"
      "# The site cookies of vizu. Shared by every transfer; edit only while nothing runs.\n\n";
  std::map<std::string, std::string> session;
  int64_t now = NowUnix();
  std::vector<TCookieLine> cookies;
  for (auto& line : lines) {
    TCookieLine c;
    if (ParseCookieLine(line, c) && !Expired(c, now)) cookies.push_back(std::move(c));
  }
  for (TCookieLine& c : Bounded(std::move(cookies))) {
    const std::string& line = c.Line;
    if (ForTheSession(c))
      session[KeyOf(c)] = line;
    else
      data += line + "\n";
  }
  gSessionLines.swap(session);
  return rtl::ReplaceFileBytes(path, data, 0600);
}

bool ParseUrl(const std::string& url, TUrlParts& parts) {
  if (std::optional<TUrlParts> plain = PlainUrlParts(url)) {
    parts = std::move(*plain);
    return true;
  }
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK;
  auto get = [&](CURLUPart part, std::string& out) {
    char* s = nullptr;
    if (curl_url_get(u, part, &s, 0) == CURLUE_OK && s) {
      out = s;
      curl_free(s);
      return true;
    }
    return false;
  };
  if (ok) ok = get(CURLUPART_SCHEME, parts.Scheme) && get(CURLUPART_HOST, parts.Host);
  if (ok && !get(CURLUPART_PATH, parts.Path)) parts.Path = "/";
  curl_url_cleanup(u);
  parts.Host = rtl::LowerCase(parts.Host);
  parts.Scheme = rtl::LowerCase(parts.Scheme);
  if (parts.Path.empty()) parts.Path = "/";
  return ok && !parts.Host.empty();
}

// A host below the domain ("www.a.example" below "a.example"); both in lower case.
bool IsSubdomain(const std::string& host, const std::string& domain) {
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

bool DomainMatches(const TCookieLine& c, const std::string& host) {
  std::string d = rtl::LowerCase(c.Domain);
  if (!d.empty() && d[0] == '.') d.erase(0, 1);
  return host == d || (c.TailMatch && IsSubdomain(host, d));
}

bool PathMatches(const std::string& cookiePath, const std::string& path) {
  // Only a hand-edited file has a cookie without a path; it goes nowhere rather than everywhere.
  if (cookiePath.empty()) return false;
  if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return path.size() == cookiePath.size() || cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void ReplaceByKey(std::vector<std::string>& lines, const TCookieLine& c, bool remove) {
  std::string key = KeyOf(c);
  bool placed = false;
  std::vector<std::string> out;
  for (auto& line : lines) {
    TCookieLine old;
    if (ParseCookieLine(line, old) && KeyOf(old) == key) {
      if (!remove && !placed) out.push_back(c.Line);
      placed = true;
    } else {
      out.push_back(line);
    }
  }
  if (!remove && !placed) out.push_back(c.Line);
  lines.swap(out);
}

void TellWatcher() { rtl::TInstalled<ICookieFileWatcher>::Get().CookieFileChanged(); }

class TNoCookieWatcher : public ICookieFileWatcher {
 public:
  void CookieFileChanged() override {}
};

}  // namespace

ICookieFileWatcher& ICookieFileWatcher::Default() {
  static TNoCookieWatcher none;
  return none;
}

bool ReadCookieLine(const std::string& line, TCookieFields& fields) {
  TCookieLine c;
  if (!ParseCookieLine(line, c)) return false;
  fields = {c.Domain, c.TailMatch, c.Secure, line.rfind("#HttpOnly_", 0) == 0, c.Path, c.Expires, c.Name, c.Value};
  return true;
}

std::string CookieKey(const std::string& line) {
  TCookieLine c;
  return ParseCookieLine(line, c) ? KeyOf(c) : "";
}

std::vector<std::string> ParseCookieFile(std::string_view data) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    std::string line(data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TCookieLine c;
    if (ParseCookieLine(line, c)) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string MatchUrlCookies(const std::vector<std::string>& lines, const std::string& url, int64_t nowUnix) {
  TUrlParts parts;
  if (!ParseUrl(url, parts)) return "";
  std::vector<TCookieLine> found;
  for (auto& line : lines) {
    TCookieLine c;
    if (!ParseCookieLine(line, c) || Expired(c, nowUnix)) continue;
    if (!DomainMatches(c, parts.Host) || !PathMatches(c.Path, parts.Path)) continue;
    if (c.Secure && parts.Scheme != "https") continue;
    found.push_back(c);
  }
  // Longer paths first, as a browser sends them.
  std::stable_sort(found.begin(), found.end(),
                   [](const TCookieLine& a, const TCookieLine& b) { return a.Path.size() > b.Path.size(); });
  std::string text;
  for (auto& c : found) {
    if (!text.empty()) text += "; ";
    text += c.Name + "=" + c.Value;
  }
  return text;
}

std::string CookieFilePath() {
  std::lock_guard<std::mutex> lock(gPathMutex);
  if (!gCookiePath.empty()) return gCookiePath;
  const std::string folder = rtl::UserConfigFolder();
  return folder.empty() ? "" : folder + "cookies.txt";
}

void SetCookieFilePath(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(gPathMutex);
    gCookiePath = path;
  }
  {
    // Another store: its session begins empty.
    std::lock_guard<std::mutex> lock(gFileMutex);
    gSessionLines.clear();
  }
  // The browser engine still holds the old store's cookies until it takes this one in.
  TellWatcher();
}

std::vector<std::string> LoadCookieLines() {
  std::string path = CookieFilePath();
  TCookieFileLock lock(path);
  return ReadLines(path);
}

std::vector<std::string> LoadCookieLinesFor(const std::string& url) {
  TUrlParts parts;
  if (!ParseUrl(url, parts)) return {};
  std::vector<std::string> lines;
  const std::string path = CookieFilePath();
  TCookieFileLock lock(path);
  for (const TCookieLine& c : LastingCookies(path))
    if (DomainMatches(c, parts.Host)) lines.push_back(c.Line);
  for (auto& [key, line] : gSessionLines) {
    TCookieLine c;
    if (ParseCookieLine(line, c) && DomainMatches(c, parts.Host)) lines.push_back(line);
  }
  return lines;
}

void MergeCookieLines(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::map<std::string, TCookieLine> was, now;
  for (auto& line : before) {
    TCookieLine c;
    if (ParseCookieLine(line, c)) was[KeyOf(c)] = c;
  }
  for (auto& line : after) {
    TCookieLine c;
    if (ParseCookieLine(line, c)) now[KeyOf(c)] = c;
  }
  std::vector<std::pair<TCookieLine, bool>> changes;  // the line, removed?
  for (auto& [key, c] : now) {
    auto it = was.find(key);
    if (it == was.end() || it->second.Line != c.Line) changes.push_back({c, false});
  }
  for (auto& [key, c] : was)
    if (!now.count(key)) changes.push_back({c, true});
  if (changes.empty()) return;
  {
    std::string path = CookieFilePath();
    TCookieFileLock lock(path);
    auto lines = ReadLines(path);
    for (auto& [c, removed] : changes) ReplaceByKey(lines, c, removed);
    if (!WriteLines(path, lines)) return;
  }
  TellWatcher();
}

std::string GetUrlCookies(const std::string& url) { return MatchUrlCookies(LoadCookieLines(), url, NowUnix()); }

bool SetUrlCookie(const std::string& url, const std::string& name, const std::string& data) {
  TUrlParts parts;
  if (!ParseUrl(url, parts)) return false;
  size_t semi = data.find(';');
  TCookieLine c;
  c.Name = name;
  c.Value = TrimBlanks(data.substr(0, semi));
  if (c.Name.empty() || c.Name.find_first_of("\t\r\n;= ") != std::string::npos) return false;
  if (c.Value.find_first_of("\t\r\n") != std::string::npos) return false;
  c.Domain = parts.Host;
  // The default path is the folder of the URL's path.
  size_t lastSlash = parts.Path.rfind('/');
  c.Path = (lastSlash == std::string::npos || lastSlash == 0) ? "/" : parts.Path.substr(0, lastSlash);
  while (semi != std::string::npos) {
    size_t next = data.find(';', semi + 1);
    std::string attr = data.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
    semi = next;
    size_t eq = attr.find('=');
    std::string key = rtl::LowerCase(TrimBlanks(attr.substr(0, eq)));
    std::string value = eq == std::string::npos ? "" : TrimBlanks(attr.substr(eq + 1));
    if (key == "expires") {
      const std::optional<int64_t> plain = PlainCookieExpiry(value);
      const int64_t t = plain ? *plain : curl_getdate(value.c_str(), nullptr);
      if (t == -1) return false;
      // Zero would mean "for the session" in the file.
      c.Expires = t == 0 ? 1 : static_cast<int64_t>(t);
    } else if (key == "path" && !value.empty() && value[0] == '/') {
      c.Path = value;
    } else if (key == "domain" && !value.empty()) {
      std::string d = rtl::LowerCase(value);
      if (d[0] == '.') d.erase(0, 1);
      if (parts.Host != d && !IsSubdomain(parts.Host, d)) return false;  // a cookie for someone else's site
      c.Domain = "." + d;
      c.TailMatch = true;
    } else if (key == "secure") {
      c.Secure = true;
    }
  }
  if (c.Path.find_first_of("\t\r\n") != std::string::npos) return false;
  c.Line = c.Domain + "\t" + (c.TailMatch ? "TRUE" : "FALSE") + "\t" + c.Path + "\t" + (c.Secure ? "TRUE" : "FALSE") +
           "\t" + std::to_string(c.Expires) + "\t" + c.Name + "\t" + c.Value;
  bool remove = Expired(c, NowUnix());
  {
    std::string path = CookieFilePath();
    TCookieFileLock lock(path);
    auto lines = ReadLines(path);
    ReplaceByKey(lines, c, remove);
    if (!WriteLines(path, lines)) return false;
  }
  TellWatcher();
  return true;
}

}  // namespace net
