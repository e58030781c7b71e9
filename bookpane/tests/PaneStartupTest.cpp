// What a pane takes from its host and its settings at start-up: the content a course
// disc start names, its local start page, and the edition.
#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "Book.h"
#include "PaneCommands.h"
#include "PaneLogin.h"
#include "PaneTestSupport.h"
#include "PaneWebSheets.h"
#include "com/Com.h"
#include "foundation/VekScrollbar.h"
#include "foundation/WebBrowserWithUI.h"
#include "net/Cookies.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace {

using bookpane_test::TPane;

class PaneStartup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    net::SetCookieFilePath(host_.Path() + "/cookies.txt");
    Put("LIB/DefaultTitle.mivo", "t");
  }
  void TearDown() override {
    com::SetHostParams({});
    net::SetCookieFilePath("");
  }
  std::string Folder() const { return host_.Path() + "/"; }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(rtl::ForceDirectories(rtl::ExtractFilePath(Folder() + name)));
    ASSERT_TRUE(rtl::WriteFileBytes(Folder() + name, bytes));
  }

  standin::TTempFolder host_;
  rtl::TManualServices services_;
};

// Started for a course disc whose medium is not mounted, the pane finds the installed
// copy of its content: "<cddir>" stands for it, and the start page the host names
// there opens in the home sheet instead of the start link. The edition comes from the
// installation's settings.
TEST_F(PaneStartup, ACourseDiscStartPointsCddirAtItsContentAndOpensItsStartPage) {
  Put("lib/ClientStyle.ini", "[ClientStyle]5\r\n");
  Put("lib/BOOK1/BookList/index.htm", "<html></html>");
  const std::string content = Folder() + "lib/BOOK1";
  struct Case {
    std::string first, pageFolder, startLink;
  } const cases[] = {
      {"mivo://<CDDir>/BookList/index.htm", content + "/BookList/", ""},
      // A start page that is not there leaves the start link as the parameter makes it.
      {"mivo://<cddir>/BookList/none.htm", "", "http://<cddir>/BookList/none.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    com::SetHostParams({c.first, "Book one", ": [BOOK1]"});
    TPane pane(Folder());
    bookpane::TBook& book = pane.Form();
    EXPECT_EQ(book.Commands().ContentFolder, content);
    EXPECT_EQ(book.Sheets().ClientType, 5);
    EXPECT_EQ(book.Sheets().PageFolder, c.pageFolder);
    EXPECT_EQ(book.Sheets().WebBrowser_Home_UI->CurLink, c.pageFolder.empty() ? "" : c.pageFolder + "index.htm");
    EXPECT_EQ(book.StartLink, c.startLink);
  }

  // Two parameters are no course disc start.
  com::SetHostParams({"mivo://<cddir>/BookList/index.htm", "Book one"});
  TPane plain(Folder());
  EXPECT_EQ(plain.Form().Commands().ContentFolder, "");
  EXPECT_EQ(plain.Form().Sheets().PageFolder, "");
}

// Shown at the host's size, the pane stands its main sheet in the middle, the log-in
// panel a little above the middle, and its speed and noise bars at their middle.
TEST_F(PaneStartup, AtItsSizeThePaneCentresItsMainSheetAndLogInPanelAndResetsItsBars) {
  TPane pane(Folder());
  QWidget& window = *pane.Form().Window();
  auto* main = window.findChild<QWidget*>(QStringLiteral("Panel_Main"));
  auto* login = window.findChild<QWidget*>(QStringLiteral("Panel_LogIn"));
  ASSERT_TRUE(main && login);
  std::vector<vizu::TVekScrollbar*> bars;
  for (const char* name : {"VekScrollbar_Noise", "VekScrollbar_Speed", "VekScrollbar_Speed_", "VekScrollbar_Speed__"}) {
    auto* bar = window.findChild<vizu::TVekScrollbar*>(QString::fromLatin1(name));
    ASSERT_TRUE(bar) << name;
    bar->SetPosition(3);
    bars.push_back(bar);
  }
  struct Case {
    int width, height;
  } const cases[] = {{1001, 700}, {main->width(), 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_EQ(pane.View().SetObjectRect(0, 0, c.width, c.height), com::S_OK);
    ASSERT_EQ(pane.View().Activate(), com::S_OK);
    EXPECT_EQ(main->x(), (c.width - main->width()) / 2);
    EXPECT_EQ(login->pos(), QPoint((c.width - login->width()) / 2, (c.height - login->height()) / 2 - 50));
    for (vizu::TVekScrollbar* bar : bars) EXPECT_EQ(bar->Position(), 0) << bar->objectName().toStdString();
  }
}

// A page makes the pane before it gives it its size: the log-in panel, asked for later,
// stands a little above the middle of the pane at the size it has then.
TEST_F(PaneStartup, TheLogInPanelAskedForLaterStandsInThePaneAtItsSizeThen) {
  TPane pane(Folder());
  QWidget& window = *pane.Form().Window();
  auto* login = window.findChild<QWidget*>(QStringLiteral("Panel_LogIn"));
  ASSERT_TRUE(login);
  ASSERT_EQ(pane.View().SetObjectRect(0, 0, 0, 0), com::S_OK);
  ASSERT_EQ(pane.View().Activate(), com::S_OK);
  ASSERT_EQ(pane.View().SetObjectRect(0, 0, 762, 442), com::S_OK);
  pane.Form().Enter([&] { pane.Form().Login().ShowPanel(); });
  EXPECT_EQ(login->pos(), QPoint((762 - login->width()) / 2, (442 - login->height()) / 2 - 50));
}

}  // namespace
