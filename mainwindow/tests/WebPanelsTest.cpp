// The web panels' navigation events, driven as the browsers raise them (no engine).
#include <gtest/gtest.h>

#include <memory>

#include "BookFixtures.h"
#include "book/ClientSettings.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/Form1.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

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
    form->WebBrowser_Home_UI->CurLink = "http://site.example/Home/";
    form->WebBrowser_Book_UI->CurLink = "http://site.example/Book/";
    form->WebBrowser_Class_UI->CurLink = "http://site.example/Room/";
  }
  void TearDown() override {
    form.reset();
    services->Drain();
    services.reset();
  }
  bool BeforeNavigate(TWebBrowserWithUI* browser, const std::string& url) {
    bool cancel = false;
    form->WebBrowser_BookBeforeNavigate2(browser, url, true, cancel);
    return cancel;
  }
  void Complete(TWebBrowserWithUI* browser, const std::string& url, const std::string& title) {
    browser->CurTitle = title;
    form->WebBrowser_BookDocumentComplete(browser, url);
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
  for (TWebBrowserWithUI* b : {form->WebBrowser_Home_UI, form->WebBrowser_Book_UI}) {
    EXPECT_TRUE(BeforeNavigate(b, "http://site.example/p.aspx")) << b->objectName().toStdString();
    EXPECT_EQ(b->CurLink, "");
  }
  EXPECT_FALSE(BeforeNavigate(form->WebBrowser_Class_UI, "http://site.example/p.aspx"));
  EXPECT_EQ(form->WebBrowser_Class_UI->CurLink, "http://site.example/p.aspx");
}

// A page that fails shows the error page with the failed address encoded, so its own
// "?" and "&" stay inside ReUrl; the retry loads that address again, a web one only.
TEST_F(WebPanelsTest, FailedPageShowsTheErrorPageAndItsRetryReloadsIt) {
  TWebBrowserWithUI* book = form->WebBrowser_Book_UI;
  const std::string failed = "http://site.example/Book/list.aspx?id=5&page=2";
  book->CurLink = failed;
  Complete(book, failed, "");
  const std::string errorPage = "File:///prog/lib/error.html?ReUrl=http%3a%2f%2fsite.example%2fBook%2flist.aspx%3fid%3d5%26page%3d2";
  EXPECT_EQ(form->BrowserQueue.Waiting(), (TWaiting{{book, errorPage}}));

  form->BrowserQueue.Forget(book);
  book->CurLink = errorPage;
  EXPECT_TRUE(BeforeNavigate(book, "file:///prog/lib/error.html?:RefreshPage()"));
  EXPECT_EQ(form->BrowserQueue.Waiting(), (TWaiting{{book, failed}}));

  form->BrowserQueue.Forget(book);
  for (const char* reUrl : {"file%3a%2f%2f%2fetc%2fpasswd", "javascript%3aalert(1)"}) {
    book->CurLink = std::string("File:///prog/lib/error.html?ReUrl=") + reUrl;
    EXPECT_TRUE(BeforeNavigate(book, "file:///prog/lib/error.html?:RefreshPage()")) << reUrl;
    EXPECT_TRUE(form->BrowserQueue.Waiting().empty()) << reUrl;
  }
}

TEST_F(WebPanelsTest, ProductTitleGoesToTheTitleBar) {
  TWebBrowserWithUI* home = form->WebBrowser_Home_UI;
  struct Case {
    std::string title, caption;
  } cases[] = {{"mivo" + rtl::Gbk("英语角"), rtl::Gbk("英语角")}, {"lmivoNews", "News"}};
  for (const Case& c : cases) {
    Complete(home, home->CurLink, c.title);
    EXPECT_EQ(vcl::FromQString(form->PaintBox_Top->toolTip()), c.caption) << c.title;
    EXPECT_EQ(home->LoadCount, 5);
  }
  EXPECT_TRUE(form->BrowserQueue.Waiting().empty());
}

TEST_F(WebPanelsTest, ClassPageReloadsOnlyAfterFiveMinutes) {
  TWebBrowserWithUI* room = form->WebBrowser_Class_UI;
  EXPECT_FALSE(BeforeNavigate(room, room->CurLink));  // the last navigation: now
  services->Advance(4 * 60 * 1000);
  form->VekButton_Panel_ClassClick();
  EXPECT_EQ(form->NavigationState, 2);
  EXPECT_TRUE(form->BrowserQueue.Waiting().empty());
  services->Advance(2 * 60 * 1000);
  form->VekButton_Panel_ClassClick();
  EXPECT_EQ(form->BrowserQueue.Waiting(), (TWaiting{{room, ""}}));
}

}  // namespace
