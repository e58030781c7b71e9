#include "net/Cookies.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "net/Http.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"

namespace {

const char* kFuture = "; expires = Tue, 01-Jan-2030 00:00:00 GMT";

class CookieStore : public ::testing::Test {
 protected:
  CookieStore() { net::SetCookieFilePath(dir_.Path() + "/cookies.txt"); }
  ~CookieStore() override { net::SetCookieFilePath(""); }
  standin::TTempFolder dir_;
};

TEST_F(CookieStore, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([w] {
      for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(net::SetUrlCookie("http://site.example", "c" + std::to_string(w * 10 + i), "v" + std::string(kFuture)));
    });
  for (auto& t : writers) t.join();
  std::string all = net::GetUrlCookies("http://site.example/");
  for (int n = 0; n < 80; ++n) EXPECT_NE(all.find("c" + std::to_string(n) + "=v"), std::string::npos) << n;
}

TEST_F(CookieStore, MatchesHostPathAndExpiry) {
  ASSERT_TRUE(net::SetUrlCookie("http://a.example/x/page.php", "folder", "1" + std::string(kFuture)));
  ASSERT_TRUE(net::SetUrlCookie("http://www.a.example/", "wide", "2; domain=.a.example" + std::string(kFuture)));
  EXPECT_FALSE(net::SetUrlCookie("http://www.a.example/", "theirs", "3; domain=b.example" + std::string(kFuture)));
  EXPECT_EQ(net::GetUrlCookies("http://a.example/x/y"), "folder=1; wide=2");
  EXPECT_EQ(net::GetUrlCookies("http://a.example/xy"), "wide=2");
  EXPECT_EQ(net::GetUrlCookies("http://c.a.example/x/"), "wide=2");
  EXPECT_EQ(net::GetUrlCookies("http://b.example/"), "");
  ASSERT_TRUE(net::SetUrlCookie("http://www.a.example/", "wide", "null; domain=.a.example; expires = Sun, 04-Jan-2026 00:00:00 GMT"));
  EXPECT_EQ(net::GetUrlCookies("http://a.example/x/y"), "folder=1");
}

// Cookies for the session end with the program: sent while it runs, never written
// to the file, and those an ended program left in the file are not taken. The file
// is the user's alone, also where an older one was not.
TEST_F(CookieStore, SessionCookiesStayInTheProgramAndTheFileIsTheUsersAlone) {
  const std::string file = dir_.Path() + "/cookies.txt";
  std::ofstream(file) << "a.example\tFALSE\t/\tFALSE\t0\tleft\tover\n";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(net::SetUrlCookie("http://a.example/", "TokenStr", "t1"));
  ASSERT_TRUE(net::SetUrlCookie("http://a.example/", "kept", "k" + std::string(kFuture)));
  EXPECT_EQ(net::GetUrlCookies("http://a.example/"), "kept=k; TokenStr=t1");
  std::string data;
  ASSERT_TRUE(rtl::ReadFileBytes(file, data));
  EXPECT_NE(data.find("\tkept\tk"), std::string::npos);
  EXPECT_EQ(data.find("TokenStr"), std::string::npos);
  EXPECT_EQ(data.find("left"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another store begins without them, as a program that starts anew.
  net::SetCookieFilePath(dir_.Path() + "/other.txt");
  EXPECT_EQ(net::GetUrlCookies("http://a.example/"), "");
}

// The store keeps the file's cookies as last read while the file stays the one it
// read: each rewrite by another program of the user (a whole new file, as every
// writer of the store makes it, of the same size here) is what the next request sends.
TEST_F(CookieStore, WhatAnotherProgramWroteIsWhatTheNextRequestSends) {
  const std::string file = dir_.Path() + "/cookies.txt";
  for (const char* value : {"1", "2", "3", "4"}) {
    ASSERT_TRUE(rtl::ReplaceFileBytes(file, std::string("a.example\tFALSE\t/\tFALSE\t1900000000\ttok\t") + value + "\n", 0600));
    EXPECT_EQ(net::GetUrlCookies("http://a.example/"), std::string("tok=") + value);
    EXPECT_EQ(net::LoadCookieLinesFor("http://a.example/").size(), 1u);
  }
  ASSERT_EQ(::unlink(file.c_str()), 0);
  EXPECT_EQ(net::GetUrlCookies("http://a.example/"), "");
}

TEST_F(CookieStore, ACookieWithoutAPathFromTheFileIsSentNowhere) {
  std::ofstream(dir_.Path() + "/cookies.txt") << "a.example\tFALSE\t\tFALSE\t0\tbare\t1\n";
  EXPECT_EQ(net::GetUrlCookies("http://a.example/x"), "");
}

TEST_F(CookieStore, ATransferSendsStoredCookiesAndMergesWhatItGotWithWhatCameMeanwhile) {
  standin::TStandInServer server;
  auto gate = server.NewGate();
  standin::TReply reply;
  reply.Body = "ok";
  reply.Headers = {{"Set-Cookie", "fromserver=s1; Path=/"}, {"Set-Cookie", "early=; Max-Age=0"}};
  reply.HoldHead = gate;
  server.On("/page", reply);
  std::string root = server.Url("");
  ASSERT_TRUE(net::SetUrlCookie(root, "early", "1" + std::string(kFuture)));
  ASSERT_TRUE(net::SetUrlCookie(root, "kept", "k" + std::string(kFuture)));

  net::THttpResult result;
  std::thread transfer([&] {
    net::THttpRequest request;
    request.Url = server.Url("/page");
    result = net::HttpPerform(request, {});
  });
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(net::SetUrlCookie(root, "late", "2" + std::string(kFuture)));  // while the transfer runs
  gate->Open();
  transfer.join();

  EXPECT_EQ(result.Stage, net::THttpStage::Done);
  EXPECT_EQ(result.StatusCode, 200);
  EXPECT_EQ(server.Requests()[0].Header("Cookie"), "early=1; kept=k");
  EXPECT_EQ(net::GetUrlCookies(root + "/"), "kept=k; late=2; fromserver=s1");
}

// A server that sets hundreds of cookies a reply cannot grow the store without end:
// a host keeps its newest, the store keeps its newest in all, and a request carries
// its own host's cookies only (also when other hosts filled the store).
TEST_F(CookieStore, TheStoreIsBoundedPerHostAndInAll) {
  standin::TStandInServer server;
  // Curl takes 50 a reply: six replies set 300 between them.
  std::vector<standin::TReply> replies(6, standin::TextReply("ok"));
  for (int k = 0; k < 300; ++k)
    replies[static_cast<size_t>(k / 50)].Headers.push_back(
        {"Set-Cookie", "c" + std::to_string(k) + "=v; Path=/; Max-Age=100000"});
  server.On("/many", replies);
  const std::string file = dir_.Path() + "/cookies.txt";
  for (int n = 0; n < 6; ++n) {
    net::THttpRequest request;
    request.Url = server.Url("/many");
    ASSERT_EQ(net::HttpPerform(request, {}).Stage, net::THttpStage::Done);
  }
  std::string data;
  ASSERT_TRUE(rtl::ReadFileBytes(file, data));
  const auto lines = net::ParseCookieFile(data);
  EXPECT_EQ(lines.size(), net::kMaxCookiesPerHost);
  // The newest stay: the reply's last cookies.
  EXPECT_NE(data.find("\tc299\tv"), std::string::npos);
  EXPECT_EQ(data.find("\tc0\tv"), std::string::npos);

  // A store filled by many hosts, as an older program left it: the next write bounds it.
  std::string many = data;
  for (int host = 0; host < 40; ++host)
    for (int k = 0; k < 100; ++k)
      many += "h" + std::to_string(host) + ".example\tFALSE\t/\tFALSE\t1900000000\tk" + std::to_string(k) + "\tv\n";
  ASSERT_TRUE(rtl::WriteFileBytes(file, many));
  ASSERT_TRUE(net::SetUrlCookie("http://h39.example/", "last", "v" + std::string(kFuture)));
  ASSERT_TRUE(rtl::ReadFileBytes(file, data));
  EXPECT_EQ(net::ParseCookieFile(data).size(), net::kMaxCookies);
  EXPECT_NE(net::GetUrlCookies("http://h39.example/").find("last=v"), std::string::npos);
  // The oldest went first: the server's, then the first hosts'.
  EXPECT_EQ(net::GetUrlCookies(server.Url("/")), "");
  EXPECT_EQ(net::GetUrlCookies("http://h0.example/"), "");
  const auto h20 = net::LoadCookieLinesFor("http://h20.example/x");
  EXPECT_EQ(h20.size(), 100u);
  for (const std::string& line : h20) EXPECT_EQ(line.rfind("h20.example\t", 0), 0u) << line;
}

TEST(WireUrl, EscapesWhatCannotGoOnTheWireRaw) {
  EXPECT_EQ(net::WireUrl("http://h/a b/\xd6\xd0.mivo?x=1&y=%41"), "http://h/a%20b/%D6%D0.mivo?x=1&y=%41");
}


// The store reads the program's own URLs and expiry texts itself and hands the rest to
// the transfer library: what it reads itself must read as the library reads it, and
// what the library would rewrite must go to the library.
TEST(CookieText, WhatTheStoreReadsItselfReadsAsTheTransferLibrary) {
  struct {
    const char* url;
    bool plain;
  } urls[] = {
      {"http://www.mivo.example", true}, {"http://www.mivo.example/", true},
      {"https://A.Example:8443/x/y.php?a=1&b=/c", true}, {"http://127.0.0.1:8080/path", true},
      {"http://site.example?x=1", true}, {"http://a-b.example/x/..y/.z", true},
      {"http://127.1/", false}, {"http://0x7f.0.0.1/", false}, {"http://010.0.0.1/", false},
      {"http://1.2.3.256/", false}, {"http://a.example/x/../y", false}, {"http://a.example/./y", false},
      {"http://a.example/x/..", false}, {"http://u@a.example/", false}, {"http://a.example/a b", false},
      {"http://a.example/%41", false}, {"ftp://a.example/", false}, {"HTTP://a.example/", false},
      {"http://a.example/#top", false}, {"http://[::1]/", false}, {"http://a.example:0/", false},
      {"http://a.example:65536/", false}, {"http://a.example:/", false}, {"http://-a.example/", false},
      {"http://a..example/", false}, {"http://\xC3\xA9.example/", false}, {"http:///x", false},
  };
  for (const auto& c : urls) {
    const std::optional<net::TUrlParts> plain = net::PlainUrlParts(c.url);
    EXPECT_EQ(plain.has_value(), c.plain) << c.url;
    if (!plain) continue;
    CURLU* u = curl_url();
    ASSERT_EQ(curl_url_set(u, CURLUPART_URL, c.url, CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE), CURLUE_OK) << c.url;
    auto part = [&](CURLUPart which) {
      char* s = nullptr;
      std::string out = curl_url_get(u, which, &s, 0) == CURLUE_OK && s ? s : "";
      curl_free(s);
      return out;
    };
    EXPECT_EQ(plain->Scheme, rtl::LowerCase(part(CURLUPART_SCHEME))) << c.url;
    EXPECT_EQ(plain->Host, rtl::LowerCase(part(CURLUPART_HOST))) << c.url;
    EXPECT_EQ(plain->Path, part(CURLUPART_PATH)) << c.url;
    curl_url_cleanup(u);
  }

  struct {
    const char* expiry;
    bool plain;
  } dates[] = {
      {"Tue, 01-Jan-2030 00:00:00 GMT", true}, {"Thu, 01-Jan-1970 00:00:00 GMT", true},
      {"Tue, 29-Feb-2028 23:59:59 GMT", true}, {"Mon, 30-Feb-2026 12:00:00 GMT", true},
      {"Fri, 31-Dec-9999 23:59:59 GMT", true}, {"Sun, 17-Dec-2026 07:08:09 GMT", true},
      {"Tue, 01 Jan 2030 00:00:00 GMT", false}, {"Tuesday, 01-Jan-2030 00:00:00 GMT", false},
      {"Wed, 31-Dec-1969 23:59:59 GMT", false}, {"Tue, 01-Jan-2030 24:00:00 GMT", false},
      {"Tue, 01-Jan-2030 00:00:60 GMT", false}, {"Tue, 00-Jan-2030 00:00:00 GMT", false},
      {"Tue, 01-jan-2030 00:00:00 GMT", false}, {"Tue, 01-Jan-2030 00:00:00 UTC", false},
  };
  for (const auto& c : dates) {
    const std::optional<int64_t> plain = net::PlainCookieExpiry(c.expiry);
    EXPECT_EQ(plain.has_value(), c.plain) << c.expiry;
    if (plain) {
      EXPECT_EQ(*plain, static_cast<int64_t>(curl_getdate(c.expiry, nullptr))) << c.expiry;
    }
  }
}

}  // namespace
