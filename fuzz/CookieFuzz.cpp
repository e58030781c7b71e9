// The cookie file: its lines, and the cookies a request to each of a few addresses
// carries from them.
#include <filesystem>

#include "FuzzTarget.h"
#include "net/Cookies.h"
#include "rtl/Paths.h"

namespace {

const char* const kUrls[] = {
    "http://www.mivo.example/", "https://user.mivo.example/a/b/c.asp?x=1", "http://mivo.example",
    "http://127.0.0.1:8080/path/",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto lines = net::ParseCookieFile(vizu::fuzz::Bytes(data, size));
  for (const char* url : kUrls) net::MatchUrlCookies(lines, url, 1'800'000'000);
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
}
