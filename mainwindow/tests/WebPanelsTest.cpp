// The web panels' navigation events, driven as the browsers raise them (no engine).
#include <gtest/gtest.h>

#include <memory>

#include "BookFixtures.h"
#include "book/ClientSettings.h"
#include "foundation/BookWavList.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"
#include "voice/XaudioPlayerThread.h"
#include "book/BookListFile.h"

using namespace vizu;

namespace {

using TWaiting = std::vector<TBrowserQueue::TRequest>;

class WebPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    services = std::make_unique<rtl::TManualServices>();
    client.BookPageUrl = "http://site.example/Book/";
    client.RoomPageUrl = "http://site.example/Room/";
    form = std::make_unique<TForm1>();
    form->ErrorPageUrl = "File:///prog/lib/error.html";
    // The first pages are there: nothing else is asked for on the side.
    form->Web().WebBrowser_Home_UI->CurLink = "http://site.example/Home/";
    form->Web().WebBrowser_Book_UI->CurLink = "http://site.example/Book/";
    form->Web().WebBrowser_Class_UI->CurLink = "http://site.example/Room/";
  }
  void TearDown() override {
    form.reset();
    services->Drain();
    services.reset();
  }
  bool BeforeNavigate(TWebBrowserWithUI* browser, const std::string& url) {
    bool cancel = false;
    form->Web().WebBrowser_BookBeforeNavigate2(browser, url, true, cancel);
    return cancel;
  }
  void Complete(TWebBrowserWithUI* browser, const std::string& url, const std::string& title) {
    browser->CurTitle = title;
    form->Web().WebBrowser_BookDocumentComplete(browser, url);
  }

  fixtures::TFixtureFolder folder;
  rtl::TInstalledCopy<TClientSettings> client;
  std::unique_ptr<rtl::TManualServices> services;
  std::unique_ptr<TForm1> form;
};

// Behind the log-in panel the home and book pages do not load, and they forget their
// link so that they load once the panel is gone; other panels are not held.
TEST_F(WebPanelsTest, LogInPanelHoldsHomeAndBookPages) {
  form->show();
  form->Panel_LogIn->show();
  for (TWebBrowserWithUI* b : {form->Web().WebBrowser_Home_UI, form->Web().WebBrowser_Book_UI}) {
    EXPECT_TRUE(BeforeNavigate(b, "http://site.example/p.aspx")) << b->objectName().toStdString();
    EXPECT_EQ(b->CurLink, "");
  }
  EXPECT_FALSE(BeforeNavigate(form->Web().WebBrowser_Class_UI, "http://site.example/p.aspx"));
  EXPECT_EQ(form->Web().WebBrowser_Class_UI->CurLink, "http://site.example/p.aspx");
}

// A page that fails shows the error page with the failed address encoded, so its own
// "?" and "&" stay inside ReUrl; the retry loads that address again, a web one only.
TEST_F(WebPanelsTest, FailedPageShowsTheErrorPageAndItsRetryReloadsIt) {
  TWebBrowserWithUI* book = form->Web().WebBrowser_Book_UI;
  const std::string failed = "http://site.example/Book/list.aspx?id=5&page=2";
  book->CurLink = failed;
  Complete(book, failed, "");
  const std::string errorPage = "File:///prog/lib/error.html?ReUrl=http%3a%2f%2fsite.example%2fBook%2flist.aspx%3fid%3d5%26page%3d2";
  EXPECT_EQ(form->Web().BrowserQueue.Waiting(), (TWaiting{{book, errorPage}}));

  form->Web().BrowserQueue.Forget(book);
  book->CurLink = errorPage;
  EXPECT_TRUE(BeforeNavigate(book, "file:///prog/lib/error.html?:RefreshPage()"));
  EXPECT_EQ(form->Web().BrowserQueue.Waiting(), (TWaiting{{book, failed}}));

  form->Web().BrowserQueue.Forget(book);
  for (const char* reUrl : {"file%3a%2f%2f%2fetc%2fpasswd", "javascript%3aalert(1)"}) {
    book->CurLink = std::string("File:///prog/lib/error.html?ReUrl=") + reUrl;
    EXPECT_TRUE(BeforeNavigate(book, "file:///prog/lib/error.html?:RefreshPage()")) << reUrl;
    EXPECT_TRUE(form->Web().BrowserQueue.Waiting().empty()) << reUrl;
  }
}

TEST_F(WebPanelsTest, ProductTitleGoesToTheTitleBar) {
  TWebBrowserWithUI* home = form->Web().WebBrowser_Home_UI;
  struct Case {
    std::string title, caption;
  } cases[] = {{"mivo" + rtl::Gbk("英语角"), rtl::Gbk("英语角")}, {"lmivoNews", "News"}};
  for (const Case& c : cases) {
    Complete(home, home->CurLink, c.title);
    EXPECT_EQ(vcl::FromQString(form->Chrome().PaintBox_Top->toolTip()), c.caption) << c.title;
    EXPECT_EQ(home->LoadCount, 5);
  }
  EXPECT_TRUE(form->Web().BrowserQueue.Waiting().empty());
}

TEST_F(WebPanelsTest, ClassPageReloadsOnlyAfterFiveMinutes) {
  TWebBrowserWithUI* room = form->Web().WebBrowser_Class_UI;
  EXPECT_FALSE(BeforeNavigate(room, room->CurLink));  // the last navigation: now
  services->Advance(4 * 60 * 1000);
  form->Web().VekButton_Panel_ClassClick();
  EXPECT_EQ(form->Chrome().NavigationState, 2);
  EXPECT_TRUE(form->Web().BrowserQueue.Waiting().empty());
  services->Advance(2 * 60 * 1000);
  form->Web().VekButton_Panel_ClassClick();
  EXPECT_EQ(form->Web().BrowserQueue.Waiting(), (TWaiting{{room, ""}}));
}

// Closing the lesson list returns to the panel whose link opened it and forgets the list,
// but not while a package converts: that would lose the row the conversion ends in.
TEST_F(WebPanelsTest, CloseLessonReturnsToThePanelOfItsLinkUnlessAPackageConverts) {
  struct TCase {
    int tag;
    int state;
  } cases[] = {{1, 0}, {3, 1}, {2, 2}, {0, 2}};
  for (const TCase& c : cases) {
    form->Chrome().NavigationState = 3;
    form->Chrome().LessonPanelAvailable = true;
    BookListState().OpenBookList.Header.ListId = 57;
    form->Web().ExitLessonTag = c.tag;
    form->VekButton_Exit_LessonClick();
    EXPECT_EQ(form->Chrome().NavigationState, c.state) << c.tag;
    EXPECT_FALSE(form->Chrome().LessonPanelAvailable) << c.tag;
    EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 0) << c.tag;
  }
  TXaudioPlayerThread conversion;
  conversion.ConvertBusy = 1;
  form->Chrome().NavigationState = 3;
  form->Chrome().LessonPanelAvailable = true;
  BookListState().OpenBookList.Header.ListId = 57;
  form->VekButton_Exit_LessonClick();
  EXPECT_EQ(form->Chrome().NavigationState, 3);
  EXPECT_TRUE(form->Chrome().LessonPanelAvailable);
  EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 57);
  BookListState().OpenBookList.Header = TBookListHeader{};
}

// A course disc's edition falls back to the disc's copy of the site when a site page
// fails, tries the site again only a few times, and tells the learner once it gives up.
TEST_F(WebPanelsTest, FailedSitePageFallsBackToTheLocalSite) {
  rtl::TInstalledCopy<TBookWavState> wav;
  client.ClientStyle = 5;
  const std::string site = folder.Path("site/");
  rtl::ForceDirectories(site);
  form->Web().LocalSiteFolder = "file://" + site;
  const std::string local = form->Web().LocalSiteFolder;
  const std::string failed = "http://site.example/Book/";
  const std::string errorPage = "File:///prog/lib/error.html?ReUrl=http%3a%2f%2fsite.example%2fBook%2f";
  TWebBrowserWithUI* book = form->Web().WebBrowser_Book_UI;
  TWebBrowserWithUI* room = form->Web().WebBrowser_Class_UI;
  TWebBrowserWithUI* home = form->Web().WebBrowser_Home_UI;
  struct Case {
    const char* name;
    TWebBrowserWithUI* browser;
    std::vector<const char*> files;
    int loadCount;             // before the failed page
    std::string lastLocal;     // the book browser's last page of the local site
    std::string curLink;       // empty: the failed site page
    std::string expected;      // empty: nothing navigated
    bool notice;               // the learner is told the site is gone
    int style = 5;
    char disc = 1;             // the installed copy of the course: present
  } cases[] = {
      {"local book page", book, {"mivoBook.htm", "index.mht"}, 0, "", "", local + "mivoBook.htm", false},
      {"saved site, last local page", book, {"index.mht"}, 0, local + "p2.mht", "", local + "p2.mht", false},
      {"saved site, last page elsewhere", book, {"index.mht"}, 0, "http://x/p2.mht", "", local + "index.mht", false},
      {"no local pages: the site again", book, {}, 0, "", "", failed, false},
      {"failed twice", book, {}, 1, "", "", failed, true},
      {"tried often enough", book, {}, 15, "", "", "", true},
      {"class page", room, {}, 0, "", "", local + "mivoRoom.htm", false},
      {"class page twice", room, {}, 3, "", "", local + "mivoRoom.htm", true},
      {"home page", home, {"mivoBook.htm"}, 3, "", "", "", false},
      {"a local page itself", book, {"mivoBook.htm"}, 0, "", local + "index.htm", "", false},
      {"disc gone", book, {"mivoBook.htm"}, 0, "", "", errorPage, false, 5, 0},
      {"other editions", book, {"mivoBook.htm"}, 0, "", "", errorPage, false, 4},
  };
  for (const Case& c : cases) {
    for (const char* name : {"mivoBook.htm", "index.mht"}) rtl::DeleteFile(site + name);
    for (const char* name : c.files) ASSERT_TRUE(rtl::WriteFileBytes(site + name, "<title>mivo</title>"));
    client.ClientStyle = c.style;
    wav.CDDir.Drive = c.disc;
    // Queued pages count as shown: every panel starts from a site page.
    for (TWebBrowserWithUI* b : {book, room, home}) {
      form->Web().BrowserQueue.Forget(b);
      b->CurLink = failed;
    }
    form->Timer12.SetEnabled(false);
    form->Timer12.Tag = 0;
    c.browser->LoadCount = c.loadCount;
    c.browser->LastLocalPage = c.lastLocal;
    c.browser->CurLink = c.curLink.empty() ? failed : c.curLink;

    Complete(c.browser, c.browser->CurLink, "");
    const TWaiting expected = c.expected.empty() ? TWaiting{} : TWaiting{{c.browser, c.expected}};
    EXPECT_EQ(form->Web().BrowserQueue.Waiting(), expected) << c.name;
    EXPECT_EQ(form->Timer12.Enabled() && form->Timer12.Tag == 3, c.notice) << c.name;
    if (c.notice) {
      EXPECT_EQ(c.browser->LoadCount, 15) << c.name;
    }
  }
}

// The edition that may run from a disc asks whether the site answers: a site page
// with the product's title says yes, any other site page no, local pages nothing;
// offline the class page is the disc's.
TEST_F(WebPanelsTest, SiteOnlineFollowsTheSitePagesOfTheDiscEdition) {
  client.ClientStyle = 5;
  form->Web().LocalSiteFolder = "file:///disc/BookList/";
  TWebBrowserWithUI* book = form->Web().WebBrowser_Book_UI;
  TWebBrowserWithUI* room = form->Web().WebBrowser_Class_UI;
  struct Case {
    std::string link, title;
    bool online;
  } cases[] = {
      {"http://site.example/Book/", "", false},
      {"http://site.example/Book/", "mivoBooks", true},
      {"file:///disc/BookList/mivoBook.htm", "", true},
      {"http://site.example/Book/", "Not found", false},
  };
  for (const Case& c : cases) {
    book->CurLink = c.link;
    Complete(book, "", c.title);  // a frame: only the online test runs
    EXPECT_EQ(form->Web().SiteOnline, c.online) << c.link << " " << c.title;
  }
  form->Web().BrowserQueue.Forget(room);
  room->CurLink.clear();
  Complete(book, "", "");
  EXPECT_EQ(form->Web().BrowserQueue.Waiting(), (TWaiting{{room, "file:///disc/BookList/mivoRoom.htm"}}));
}

}  // namespace
