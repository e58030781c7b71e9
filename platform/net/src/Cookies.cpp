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

struct TUrlParts {
  std::string Scheme, Host, Path;
};

bool ParseUrl(const std::string& url, TUrlParts& parts) {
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
      time_t t = curl_getdate(value.c_str(), nullptr);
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
