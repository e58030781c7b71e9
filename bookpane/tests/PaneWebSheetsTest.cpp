// The pane's web sheets as their browsers raise their events (no engine): the pane's
// links become commands, the sheets' first pages load one after another, a page that
// is not the product's gives way to the error page or the disc's own pages, and the
// start link runs once the first product page is in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Book.h"
#include "PaneCommands.h"
#include "PaneTestSupport.h"
#include "PaneWebSheets.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "testing/ManualServices.h"
#include "testing/QtLoop.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "web/WebBrowser.h"

namespace {

using vizu::TWebBrowserWithUI;

class PaneWebSheetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }

  PaneWebSheetsTest() {
    rtl::ForceDirectories(Host() + "lib");
    rtl::WriteFileBytes(Host() + "lib/defaulttitle.mivo", "title");
    rtl::WriteFileBytes(Host() + "lib/error.html", "<title>error</title>");
    pane_ = std::make_unique<bookpane_test::TPane>(Host());
    Sheets().OnNavigate = [this](TWebBrowserWithUI& b, const std::string& url) {
      sent.push_back(b.objectName().toStdString() + " " + url);
    };
    Form().OnDispatchLink = [this](const std::string& link) { dispatched.push_back(link); };
    In([&] { site = vizu::ProgramState().ClientServiceUrl; });
  }

  std::string Host() const { return host_.Path() + "/"; }
  bookpane::TBook& Form() { return pane_->Form(); }
  bookpane::TPaneWebSheets& Sheets() { return Form().Sheets(); }
  template <class Fn>
  void In(Fn&& fn) {
    bookpane::TPaneScope scope(Form().State());
    fn();
  }
  // The browser's navigation event; true when the pane cancelled it.
  bool Navigating(TWebBrowserWithUI* b, const std::string& url, bool topLevel = true) {
    bool cancel = false;
    In([&] { Sheets().WebBrowser_BookBeforeNavigate2(b, url, topLevel, cancel); });
    Services.Advance(0);
    return cancel;
  }
  // The browser's completion event, with the title the page had.
  void Completed(TWebBrowserWithUI* b, const std::string& url, const std::string& title) {
    b->CurTitle = title;
    In([&] { Sheets().WebBrowser_BookDocumentComplete(b, url); });
    Services.Advance(0);
  }
  std::vector<std::string> Sent() { return std::exchange(sent, {}); }

  standin::TTempFolder host_;
  rtl::TManualServices Services;
  std::unique_ptr<bookpane_test::TPane> pane_;
  std::vector<std::string> sent, dispatched;
  std::string site;
};

TEST_F(PaneWebSheetsTest, ThePanesLinksInAnySheetAreCancelledAndOnlyTopLevelPagesAreTheSheetsLink) {
  for (TWebBrowserWithUI* b : {Sheets().WebBrowser_Home_UI.data(), Sheets().WebBrowser_Book_UI.data(),
                               Sheets().WebBrowser_Class_UI.data(), Sheets().WebBrowser_Dict_UI.data()}) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_TRUE(Navigating(b, "Mivo://<workdir>lib/BookList.mivo?CONTENTID=3"));
    EXPECT_EQ(b->CurLink, "");
    EXPECT_FALSE(Navigating(b, "http://a.example/frame.htm", false));
    EXPECT_EQ(b->CurLink, "");
    EXPECT_FALSE(Navigating(b, "http://a.example/page.htm"));
    EXPECT_EQ(b->CurLink, "http://a.example/page.htm");
  }
  // Outside the engine no document is named as the one that asked: no command runs.
  EXPECT_TRUE(dispatched.empty());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(PaneWebSheetsTest, TheFirstPagesLoadOneSheetAfterAnotherAndTheStartLinkRunsAtTheFirstProductPage) {
  auto& s = Sheets();
  Form().StartLink = "http://<workdir>lib/BookList.mivo";
  // The dictionary's page comes in first: the home sheet goes next.
  s.WebBrowser_Dict_UI->CurLink = "http://d.example/w";
  Completed(s.WebBrowser_Dict_UI, "http://d.example/w", "Mivo dictionary");
  EXPECT_EQ(Sent(), std::vector<std::string>{"WebBrowser_Home_UI " + site + "home/"});
  // The start link ran, in the pane's scheme again, and only once.
  EXPECT_EQ(dispatched, std::vector<std::string>{"mivo://<workdir>lib/BookList.mivo"});
  EXPECT_EQ(s.WebBrowser_Dict_UI->LoadCount, 5);
  EXPECT_EQ(s.PaintBox_Dict_T->toolTip().toStdString(), " dictionary");

  Navigating(s.WebBrowser_Home_UI, site + "home/");
  Completed(s.WebBrowser_Home_UI, site + "home/", "MIVO home");
  EXPECT_EQ(Sent(), std::vector<std::string>{"WebBrowser_Book_UI " + site + "Book/"});
  EXPECT_EQ(s.WebBrowser_Book_UI->CurLink, site + "Book/");
  Completed(s.WebBrowser_Book_UI, site + "Book/", "Mivo book");
  EXPECT_EQ(Sent(), std::vector<std::string>{"WebBrowser_Class_UI " + site + "Room/"});
  EXPECT_EQ(dispatched.size(), 1u);
  EXPECT_TRUE(s.SiteReachable);
}

// A page that is not the product's (the engine's own error page, another site) gives
// way to the error page, its address one value of ReUrl whatever "?" and "&" it holds.
TEST_F(PaneWebSheetsTest, APageNotTheProductsGivesWayToTheErrorPageWithItsAddressEncoded) {
  auto& s = Sheets();
  for (auto* b : {s.WebBrowser_Home_UI.data(), s.WebBrowser_Book_UI.data(), s.WebBrowser_Class_UI.data()})
    b->CurLink = "http://x.example/";
  const std::string failed = "http://x.example/a.asp?b=1&c=<2> 3";
  Navigating(s.WebBrowser_Book_UI, failed);
  Completed(s.WebBrowser_Book_UI, failed, "Cannot reach the page");
  const std::vector<std::string> went = Sent();
  ASSERT_EQ(went.size(), 1u);
  const std::string prefix = "WebBrowser_Book_UI " + Form().ErrorPageUrl + "?ReUrl=";
  ASSERT_EQ(went[0].rfind(prefix, 0), 0u) << went[0];
  const std::string reUrl = went[0].substr(prefix.size());
  EXPECT_EQ(reUrl.find_first_of("?&<> "), std::string::npos) << reUrl;
  EXPECT_EQ(rtl::PercentDecode(reUrl), failed);

  // A title of "file://" and a frame's document leave the sheet alone.
  Completed(s.WebBrowser_Book_UI, failed, "FILE://");
  Completed(s.WebBrowser_Book_UI, "http://y.example/frame", "frame");
  EXPECT_TRUE(Sent().empty());
}

// Content that may run from its own pages: a sheet the site does not answer shows the
// disc's page, the book sheet tries the site again only so often, and the learner is
// told once that the internet is needed.
TEST_F(PaneWebSheetsTest, WithLocalContentAFailingSheetFallsBackToTheDiscsPages) {
  auto& s = Sheets();
  standin::TTempFolder disc;
  s.ClientType = 5;
  s.PageFolder = disc.Path() + "/";
  s.WebBrowser_Home_UI->CurLink = s.PageFolder + "index.htm";
  s.WebBrowser_Class_UI->CurLink = "http://x.example/Room/";
  TWebBrowserWithUI* book = s.WebBrowser_Book_UI;
  const std::string online = site + "Book/";
  Navigating(book, online);
  Completed(book, online, "Page not found");
  EXPECT_FALSE(s.SiteReachable);
  EXPECT_EQ(Sent(), std::vector<std::string>{"WebBrowser_Book_UI " + online.substr(0, online.size() - 5) + "book/"});
  for (int k = 2; k < 10; ++k) Completed(book, online, "Page not found");
  Sent();
  Services.Advance(500);
  EXPECT_EQ(Services.Boxes.size(), 1u);
  EXPECT_EQ(rtl::GbkToUtf8(Services.Boxes[0].Text), "\r\n使用该功能需要连接互联网，\r\n\r\n请您检查互联网连接然后重试。\r\n");
  book->LoadCount = 9;
  Completed(book, online, "Page not found");
  EXPECT_TRUE(Sent().empty()) << "the site was tried again past ten loads";

  // With the saved page there, it is shown instead; the class sheet gets its room page.
  rtl::WriteFileBytes(disc.Path() + "/index.mht", "mht");
  Completed(book, online, "Page not found");
  EXPECT_EQ(Sent(), std::vector<std::string>{"WebBrowser_Book_UI " + s.PageFolder + "index.mht"});
  Navigating(s.WebBrowser_Class_UI, "http://x.example/Room/");
  Completed(s.WebBrowser_Class_UI, "http://x.example/Room/", "error");
  EXPECT_EQ(Sent(), std::vector<std::string>{"WebBrowser_Class_UI " + s.PageFolder + "MivoRoom.htm"});

  // Once the site answers, the disc's room page gives way to the online one.
  s.WebBrowser_Class_UI->CurLink = s.PageFolder + "MivoRoom.htm";
  Completed(book, online, "Mivo book");
  EXPECT_TRUE(s.SiteReachable);
  EXPECT_EQ(Sent(), std::vector<std::string>{"WebBrowser_Class_UI " + site + "Room/"});
}

}  // namespace

namespace {

standin::TReply Page(const std::string& html) {
  standin::TReply r = standin::TextReply(html);
  r.Headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

// The sheets in the real engine, as the pane's host runs them.
class PaneSheetsInTheEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    web::PrepareEngine();
    vcl::Application().Initialize();
  }
  PaneSheetsInTheEngineTest() {
    rtl::ForceDirectories(host_.Path() + "/lib");
    rtl::WriteFileBytes(host_.Path() + "/lib/defaulttitle.mivo", "title");
    pane_ = std::make_unique<bookpane_test::TPane>(host_.Path() + "/");
    bookpane::TBook& form = pane_->Form();
    form.OnDispatchLink = [this](const std::string& link) { dispatched.push_back(link); };
    {
      bookpane::TPaneScope scope(form.State());
      vizu::ProgramState().ClientServiceUrl = site.Url("/");
    }
    sheet = form.Sheets().WebBrowser_Book_UI;
    auto handle = sheet->OnBeforeNavigate;
    sheet->OnBeforeNavigate = [this, handle](const std::string& url, bool topLevel, bool& cancel) {
      if (rtl::StartsText("mivo://", url)) ++asked;
      handle(url, topLevel, cancel);
    };
  }

  standin::TTempFolder host_;
  standin::TStandInServer site, foreign;
  // Outlives the pane: a command it still holds at the end reaches them as it goes.
  std::vector<std::string> dispatched;
  int asked = 0;
  std::unique_ptr<bookpane_test::TPane> pane_;
  TWebBrowserWithUI* sheet = nullptr;
};

// A frame of another site, a sandboxed one and a "data:" one ask the pane for a list:
// none of them is the product, nor is a sandboxed frame of the product's own site, nor
// a frame of another site nested in a frame of the product's. Each asks once it has
// loaded, as a click would: what a document asks while it loads counts as a redirect,
// whose asker is never known.
// The product's page itself still gives the command.
TEST_F(PaneSheetsInTheEngineTest, OnlyTheProductsPagesGiveThePaneItsCommands) {
  const std::string command = "mivo://client.mivo.example/?PanelID=1&url=http://a.example/b.htm";
  const std::string acting = "<script>addEventListener('load',function(){setTimeout(function(){location.href='" +
                             command + "';},0);});</script>";
  foreign.On("/frame.htm", Page(acting));
  site.On("/frame.htm", Page(acting));
  site.On("/outer.htm", Page("<iframe src='" + foreign.Url("/frame.htm") + "'></iframe>"));
  site.On("/page.htm", Page("<title>mivoBook</title><iframe src='" + foreign.Url("/frame.htm") +
                            "'></iframe><iframe sandbox='allow-scripts' src='" + foreign.Url("/frame.htm") +
                            "'></iframe><iframe src=\"data:text/html," + rtl::PercentEncode(acting) + "\"></iframe>"
                            "<iframe sandbox='allow-scripts' src='" + site.Url("/frame.htm") + "'></iframe>"
                            "<iframe src='" + site.Url("/outer.htm") + "'></iframe>"));
  sheet->Navigate(site.Url("/page.htm"));
  ASSERT_TRUE(standin::LoopUntil([&] { return asked >= 5; }));
  // The commands run in the order asked, each once the browser's event is over: the
  // page's own, asked last, comes alone.
  const std::string own = command + "?own";
  // Once the page has loaded: asked before, it too would count as a redirect.
  ASSERT_TRUE(standin::LoopUntil([&] { return !sheet->Busy(); }));
  sheet->RunScript("location.href = '" + own + "';");
  ASSERT_TRUE(standin::LoopUntil([&] { return !dispatched.empty(); }));
  EXPECT_EQ(dispatched, std::vector<std::string>{own});
}

}  // namespace
