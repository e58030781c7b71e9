#include "net/Cookies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "net/Http.h"
#include "rtl/Streams.h"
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

TEST(WireUrl, EscapesWhatCannotGoOnTheWireRaw) {
  EXPECT_EQ(net::WireUrl("http://h/a b/\xd6\xd0.mivo?x=1&y=%41"), "http://h/a%20b/%D6%D0.mivo?x=1&y=%41");
}

}  // namespace
