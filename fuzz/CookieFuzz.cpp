// The cookie file: its lines, and the cookies a request to each of a few addresses
// carries from them. The store is then given the file: the cookies it reads are
// written into an empty store and read again, and that store written into another
// reads the same again.
#include <filesystem>
#include <set>

#include "FixedClock.h"
#include "FuzzTarget.h"
#include "net/Cookies.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

namespace {

const char* const kUrls[] = {
    "http://www.mivo.example/", "https://user.mivo.example/a/b/c.asp?x=1", "http://mivo.example",
    "http://127.0.0.1:8080/path/",
};

// The cookie lines the store reads from a file of these bytes.
std::vector<std::string> StoreRead(const std::string& path, const std::string& bytes) {
  net::SetCookieFilePath(path);
  rtl::ReplaceFileBytes(path, bytes, 0600);
  return net::LoadCookieLines();
}

// The file an empty store writes when a transfer brings these lines.
std::string StoreWritten(const std::string& path, const std::vector<std::string>& lines) {
  std::filesystem::remove(path);
  net::SetCookieFilePath(path);
  net::MergeCookieLines({}, lines);
  std::string bytes;
  rtl::ReadFileBytes(path, bytes);
  return bytes;
}

void RoundTrip(std::string_view file) {
  // 2026-06-01: expiries on either side of it are read.
  vizu::fuzz::TFixedClock clock(1'780'272'000);
  const std::string path = vizu::fuzz::ScratchFolder() + "cookies.txt";
  const auto read = StoreRead(path, std::string(file));
  const std::string written = StoreWritten(path, read);
  const auto back = StoreRead(path, written);
  const int64_t now = rtl::DateTimeToUnix(rtl::Now());
  // (A store given no cookie writes no file: the lines are compared, not the bytes.)
  vizu::fuzz::ExpectSame(StoreRead(path, StoreWritten(path, back)) == back, "cookie file written again");

  // Nothing comes back that was not read; the last line read of each cookie comes
  // back unless it has expired, or its host is over the bound.
  const std::set<std::string> wasRead(read.begin(), read.end()), cameBack(back.begin(), back.end());
  for (const auto& line : back) vizu::fuzz::ExpectSame(wasRead.count(line) == 1, "cookie invented: " + line);
  if (read.size() > net::kMaxCookiesPerHost) return;
  std::set<std::string> lastOfKey;
  for (auto k = read.size(); k-- > 0;) {
    net::TCookieFields c;
    if (!net::ReadCookieLine(read[k], c) || !lastOfKey.insert(net::CookieKey(read[k])).second) continue;
    if (c.Expires != 0 && c.Expires < now) continue;
    vizu::fuzz::ExpectSame(cameBack.count(read[k]) == 1, "cookie lost: " + read[k]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto lines = net::ParseCookieFile(vizu::fuzz::Bytes(data, size));
  for (const char* url : kUrls) net::MatchUrlCookies(lines, url, 1'800'000'000);
  RoundTrip(vizu::fuzz::Bytes(data, size));
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  auto file = dir / "cookies.txt";
  net::SetCookieFilePath(file.string());
  net::SetUrlCookie("http://www.mivo.example/", "UserName", "learner; expires = Tue, 01-Jan-2036 00:00:00 GMT");
  net::SetUrlCookie("https://user.mivo.example/a/b/c.asp", "Token", "abc%20def; path=/a; secure");
  net::SetUrlCookie("http://www.mivo.example/", "Site", "1; domain=.mivo.example");
  net::SetUrlCookie("http://127.0.0.1:8080/path/x", "Session", "s");
  net::SetCookieFilePath("");
  std::filesystem::remove(dir / "cookies.txt.lock");
  // Lines as a hand or another program may leave them: a name twice, one in other
  // letter case, one expired, one for the session, a mark, a CR at a value's end.
  vizu::fuzz::WriteSeed(dir, "hand-edited.txt",
                        "# Netscape HTTP Cookie File\r\n"
                        "www.mivo.example\tFALSE\t/\tFALSE\t2000000000\tA\t1\r\n"
                        "WWW.mivo.example\tFALSE\t/\tFALSE\t2000000000\tA\t2\r\n"
                        "www.mivo.example\tFALSE\t/\tFALSE\t1000000000\tOld\tx\n"
                        "www.mivo.example\tFALSE\t/\tFALSE\t0\tS\tsession\n"
                        "#HttpOnly_.mivo.example\tTRUE\t/a\tTRUE\t2000000000\tH\tv\r\r\n"
                        ".mivo.example\tTRUE\t\tFALSE\t2000000000\tNoPath\tv\n");
}
