#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "foundation/AppGlobals.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace {

using vizu::TBoxAction;

standin::TReply Page(const std::string& html) {
  standin::TReply r = standin::TextReply(html);
  r.Headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

// A page that, once shown, follows a link of its own.
std::string Follows(const std::string& title, const std::string& link, const std::string& more = "") {
  return "<title>" + title + "</title><script>" + more + "setTimeout(function(){location.href='" + link +
         "';},200);</script>";
}

TEST(WebKit, GetUrlParam) {
  struct Case {
    const char *url, *name, *value;
  } cases[] = {
      {"a.php?ID=5&x=1", "id", "5"},
      {"a.php?x=1&id=7", "ID", "7"},
      {"a.php?x=1", "id", ""},
      {"a.php?pid=3", "id", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vizu::GetUrlParam(c.url, c.name), c.value) << c.url;
  EXPECT_EQ(vizu::GetUrlParamToEnd("x?WorkAction=frame_box&Url=http://h/p.php?a=1&b=2", "url"), "http://h/p.php?a=1&b=2");
}

TEST(WebKit, HistoryRevisitsAndCutsTheTail) {
  web::PrepareEngine();
  vcl::Application().Initialize();
  vizu::TWebBrowserWithUI b;
  for (const char* url : {"A", "B", "C", "a"}) b.AddHistory(url);
  EXPECT_EQ(b.GetCurrentUrl(), "A");
  EXPECT_EQ(b.GetBackUrl(), "");
  EXPECT_EQ(b.GetForwardUrl(), "B");
  b.AddHistory("ABOUT:BLANK");
  EXPECT_EQ(b.History(), (std::vector<std::string>{"A", "B", "C"}));
  b.AddHistory("D");
  EXPECT_EQ(b.History(), (std::vector<std::string>{"A", "D"}));
  EXPECT_EQ(b.GetBackUrl(), "A");
}

// Only a request the product asked for ends its box or opens a nested one, and a
// nested box shows only web pages: whatever it returns runs as script in the page
// that opened it.
TEST(WebKit, BoxActionsComeFromTheProductOnly) {
  struct Case {
    std::string target;
    bool fromProduct;
    TBoxAction action;
    std::string text;
  } cases[] = {
      {"r.htm?WorkAction=result&Url=f('a&b')", true, TBoxAction::Result, "f('a&b')"},
      {"r.htm?WorkAction=Result&Url=x", true, TBoxAction::Go, ""},
      {"n.htm?x=1", true, TBoxAction::Go, ""},
      {"n.htm?x=1", false, TBoxAction::Go, ""},
      {"r.htm?WorkAction=result&Url=x", false, TBoxAction::Refused, ""},
      {"f.htm?WorkAction=frame_box&Url=https://site.example/n.htm", true, TBoxAction::Nested, ""},
      {"f.htm?WorkAction=frame_box&Url=file:///etc/passwd", true, TBoxAction::Refused, ""},
      {"f.htm?WorkAction=frame_box&Url=javascript:alert(1)", true, TBoxAction::Refused, ""},
      {"f.htm?WorkAction=frame_box&Url=https://site.example/n.htm", false, TBoxAction::Refused, ""},
  };
  for (const Case& c : cases) {
    const vizu::TBoxRequest r = vizu::WebMessageBoxAction(c.target, c.fromProduct);
    EXPECT_EQ(r.Action, c.action) << c.target << (c.fromProduct ? " from the product" : " from elsewhere");
    if (c.action == TBoxAction::Result) {
      EXPECT_EQ(r.Text, c.text);
    }
  }
}

class WebBoxTest : public ::testing::Test {
 protected:
  WebBoxTest() {
    web::PrepareEngine();
    vcl::Application().Initialize();
    // No box outlives a broken page: the test ends with an empty result instead. The
    // timer is the test's own, so it never reaches into a later test's box.
    hangGuard_.setSingleShot(true);
    QObject::connect(&hangGuard_, &QTimer::timeout, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<vizu::TFormWebMessageBox*>(w)) box->close();
    });
    hangGuard_.start(standin::kHangBoundMs);
    program_.ClientServiceUrl = site_.Url("/");
  }
  QTimer hangGuard_;
  standin::TStandInServer site_;
  rtl::TInstalledCopy<vizu::TProgramState> program_;
  standin::TTempFolder dir_;
};

TEST_F(WebBoxTest, ResultLinkEndsTheBox) {
  site_.On("/box.htm", Page(Follows("mivoBox", "r.htm?WorkAction=result&Url=a.php?x=1&y=2")));
  std::string result = "unset";
  vizu::ShowWebMessageBox(site_.Url("/box.htm"), "T", 320, 240, result);
  EXPECT_EQ(result, "a.php?x=1&y=2");
}

// The opener asks for a nested box; the nested page's result runs in the opener,
// which then ends its own box.
TEST_F(WebBoxTest, NestedResultRunsInTheOpener) {
  site_.On("/opener.htm",
           Page(Follows("mivoOpener",
                        "f.htm?WorkAction=frame_box&pagewidth=300&pageheight=200&title=N&Url=" + site_.Url("/n.htm"),
                        "function opener_done(v){location.href='r.htm?WorkAction=result&Url=got'+v;}")));
  site_.On("/n.htm", Page(Follows("mivoNested", "r.htm?WorkAction=result&Url=opener_done(42)")));
  std::string result;
  vizu::ShowWebMessageBox(site_.Url("/opener.htm"), "T", 320, 240, result);
  EXPECT_EQ(result, "got42");
}

TEST_F(WebBoxTest, SavesPageAsMhtAndReportsFailure) {
  site_.On("/a.htm", Page("<title>mivoA</title><p>Kept for later</p>"));
  const std::string file = dir_.Path() + "/a.mht";
  ASSERT_TRUE(vizu::SaveWebPageAsMht(site_.Url("/a.htm"), file));
  std::string data;
  ASSERT_TRUE(rtl::ReadFileBytes(file, data));
  EXPECT_NE(data.find("Kept for later"), std::string::npos);

  standin::TStandInServer closed;
  const std::string gone = closed.Url("/a.htm");
  closed.Stop();
  EXPECT_FALSE(vizu::SaveWebPageAsMht(gone, dir_.Path() + "/b.mht"));
  EXPECT_FALSE(rtl::FileExists(dir_.Path() + "/b.mht"));
}

}  // namespace
