#include "foundation/SiteCookies.h"

#include "TransferTestSupport.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"

using namespace vizu;

namespace {

// Text is escaped byte by byte in its GBK form, so 中 gives two escapes, %D6 and %D0. A space
// becomes %20, never "+", and a real "+" is escaped. Control bytes are escaped, but 0x7F passes
// unchanged.
TEST(UrlEscaping, EscapeTable) {
  struct TCase {
    std::string In, Out;
  } cases[] = {
      {"User_Name", "User_Name"},
      {"a b", "a%20b"},
      {"1+1", "1%2B1"},
      {rtl::Gbk("中"), "%D6%D0"},
      {"http://x/a=b@c~d", "http://x/a=b@c~d"},
      {"#%&*<>?{|}", "%23%25%26%2A%3C%3E%3F%7B%7C%7D"},
      {std::string("\x01\x1f\x7f", 3), std::string("%01%1F\x7f")},
      {"a;b,c", "a;b,c"},
  };
  for (auto& c : cases) EXPECT_EQ(UrlEscape(c.In), c.Out) << c.In;
}

// Malformed input never fails: "%zz" and a lone "%" at the end vanish, and "%4" yields the byte 4.
// "%00" is dropped, so no zero byte enters the text. "%u" loses only those two characters.
TEST(UrlEscaping, UnescapeTable) {
  struct TCase {
    std::string In, Out;
  } cases[] = {
      {"%41", "A"},
      {"a%00b", "ab"},
      {"%zzB", "B"},
      {"%u4E2D", "4E2D"},
      {"abc%", "abc"},
      {"%4", "\x04"},
      {"a+b", "a+b"},
      {"%d6%D0", rtl::Gbk("中")},
  };
  for (auto& c : cases) EXPECT_EQ(UrlUnescape(c.In), c.Out) << c.In;
}

// The pane's query escape leaves "&", "=", "?" and the braces; its reverse drops a
// "%" pair that is no byte at all.
TEST(UrlEscaping, PercentEscapeTables) {
  struct TCase {
    std::string In, Out;
  } escapes[] = {
      {"a b+c", "a%20b%2Bc"},
      {"#%*<>", "%23%25%2A%3C%3E"},
      {"x=1&y=2?{|}", "x=1&y=2?{|}"},
      {rtl::Gbk("中"), "%D6%D0"},
      {std::string("\x01\x7f", 2), std::string("%01\x7f")},
  };
  for (auto& c : escapes) EXPECT_EQ(PercentEscape(c.In), c.Out) << c.In;
  // Unlike UrlUnescape, a "%" here takes the two characters after it along even when they are not
  // hexadecimal, so "%u4E2D" leaves "E2D". A cut-off "%4" at the end is dropped, not turned into a
  // byte.
  TCase unescapes[] = {
      {"%41%d6%D0", "A" + rtl::Gbk("中")},
      {"a%00b", "ab"},
      {"%zzB", "B"},
      {"%u4E2D", "E2D"},  // no "%u" form: the three characters go
      {"a+b", "a+b"},
      {"abc%4", "abc"},
  };
  for (auto& c : unescapes) EXPECT_EQ(PercentUnescape(c.In), c.Out) << c.In;
}

// Dates count in days, so subtracting 1 from 5 January 23:59 gives 4 January 23:59, which is
// written as midnight of the 4th.
TEST(SiteCookieExpiry, WeekdayDayMonthYear) {
  EXPECT_EQ(CookieExpiryText(rtl::EncodeDate(2030, 1, 1)), "Tue, 01-Jan-2030 00:00:00 GMT");
  // The calendar date counts, not the time of day.
  EXPECT_EQ(CookieExpiryText(rtl::EncodeDate(2026, 1, 5) + rtl::EncodeTime(23, 59, 0, 0) - 1),
            "Sun, 04-Jan-2026 00:00:00 GMT");
  EXPECT_EQ(CookieExpiryText(rtl::EncodeDate(2028, 12, 31)), "Sun, 31-Dec-2028 00:00:00 GMT");
}

class SiteCookies : public vizu_test::TTransferTest {
 protected:
  SiteCookies() { ProgramState().SiteRootUrl = Server.Url(""); }
  // Long enough to outlast the test clock's fixed date.
  static constexpr int32_t kDays = 3650;
};

// The cookie is set in mixed case and read in lower case, so names match regardless of case. In
// the file the name's underscore is stored as %5F, though UrlEscape alone leaves it.
TEST_F(SiteCookies, RoundTripKeepsUnderscoresAndEveryByteOfTheValue) {
  std::string value = "a=b=c; d,e " + rtl::Gbk("中文") + "%";
  SetSiteCookie("MivoClient_UserName", value, kDays);
  EXPECT_EQ(GetSiteCookie("mivoclient_username"), value);
  std::string stored;
  ASSERT_TRUE(rtl::ReadFileBytes(net::CookieFilePath(), stored));
  EXPECT_NE(stored.find("\tMivoClient%5FUserName\ta=b=c%3B%20d%2Ce%20%D6%D0%CE%C4%25\n"), std::string::npos)
      << stored;

  // A negative lifetime removes the cookie: the text "null" is not what is read back.
  SetSiteCookie("MivoClient_UserName", "null", -1);
  EXPECT_EQ(GetSiteCookie("MivoClient_UserName"), "");
}

// A pane stores its cookies with the query escape: "&" and "?" stay as they are, the
// rest as the program stores them, and each reads back what the other wrote.
TEST_F(SiteCookies, APaneEscapesWithTheQueryEscape) {
  // The value contains "&" and "?", the characters on which the two escapes differ.
  const std::string value = "a&b?c=d; e " + rtl::Gbk("中");
  struct Case {
    TContentRules rules;
    const char* stored;
  } cases[] = {
      {TContentRules::Program, "\tMivoClient%5FListLink\ta%26b%3Fc=d%3B%20e%20%D6%D0\n"},
      {TContentRules::BookPane, "\tMivoClient%5FListLink\ta&b?c=d%3B%20e%20%D6%D0\n"},
  };
  for (const Case& c : cases) {
    ProgramState().Rules = c.rules;
    SetSiteCookie("MivoClient_ListLink", value, kDays);
    std::string stored;
    ASSERT_TRUE(rtl::ReadFileBytes(net::CookieFilePath(), stored));
    EXPECT_NE(stored.find(c.stored), std::string::npos) << stored;
    // Both readers are tried on each stored form, so either unescape has to undo either escape.
    for (TContentRules reader : {TContentRules::Program, TContentRules::BookPane}) {
      ProgramState().Rules = reader;
      EXPECT_EQ(GetSiteCookie("MivoClient_ListLink"), value);
    }
  }
  ProgramState().Rules = TContentRules::Program;
}

TEST_F(SiteCookies, TransfersSendTheSiteCookiesAndStoreTheServers) {
  standin::TReply reply = vizu_test::Reply(200, "ok");
  // Name and value part at the first "=". The stored value "xyz%3D1=2" is unescaped on reading,
  // giving "xyz=1=2".
  reply.Headers = {{"Set-Cookie", "TokenStr=xyz%3D1=2; Path=/"}};
  Server.On("/login", reply);
  SetSiteCookie("TokenID", "abc", kDays);
  rtl::TStringList list;
  HttpGetToList(Server.Url("/login"), list, true);
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Header("Cookie"), "TokenID=abc");
  EXPECT_EQ(GetSiteCookie("TokenStr"), "xyz=1=2");
  EXPECT_EQ(GetSiteCookie("TokenID"), "abc");
}

// Five cookies are set and four must go; PanelID does not belong to the account and survives. The
// User folder is made first because logging out writes user.ini there, and the callback must run
// exactly once.
TEST_F(SiteCookies, LogOutForgetsTheAccountAndItsCookies) {
  ProgramState().AppRootPath = Dir + "/";
  ProgramState().UserFilePrefix = ProgramState().AppRootPath + "User/user";
  rtl::ForceDirectories(ProgramState().AppRootPath + "User");
  ProgramState().LoginAccount.UserName = "learner";
  ProgramState().LoginAccount.Password = "secret";
  ProgramState().LoginAccount.CpuId = "cpu";
  ProgramState().LoginAccount.Code = "code";
  ProgramState().LoginAccount.UserID = 42;
  for (const char* name : {"UserName", "UserNickName", "TokenID", "TokenStr", "PanelID"}) SetSiteCookie(name, "v", kDays);
  int resets = 0;
  LogOutUser([&] { ++resets; });
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(ProgramState().LoginAccount.UserName, "");
  EXPECT_EQ(ProgramState().LoginAccount.Password, "");
  EXPECT_EQ(ProgramState().LoginAccount.CpuId, "");
  EXPECT_EQ(ProgramState().LoginAccount.Code, "");
  EXPECT_EQ(ProgramState().LoginAccount.UserID, 0);
  EXPECT_TRUE(rtl::FileExists(ProgramState().UserFilePrefix + ".ini"));
  for (const char* name : {"UserName", "UserNickName", "TokenID", "TokenStr"}) EXPECT_EQ(GetSiteCookie(name), "") << name;
  EXPECT_EQ(GetSiteCookie("PanelID"), "v");
}

}  // namespace
