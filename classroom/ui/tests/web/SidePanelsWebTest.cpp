// The teaching plan on the real browser, with pages served by a stand-in of the
// product's sites and a frame of another site inside them.
#include <gtest/gtest.h>

#include <QTimer>
#include <memory>
#include <string>

#include "WebPages.h"
#include "classui/ClassDialogs.h"
#include "classui/Teachplan.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Installed.h"
#include "testing/CapturedLog.h"
#include "testing/QtLoop.h"
#include "testing/StandInServer.h"
#include "testing/HangBound.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "web/WebBrowser.h"

using namespace vizu;

namespace {

using vizu_test::Html;

struct TAppStart {
  TAppStart() {
    web::PrepareEngine();
    vcl::Application().Initialize();
  }
};

class SidePanelsWeb : public ::testing::Test, TAppStart {
 protected:
  SidePanelsWeb() {
    program.ClientServiceUrl = site.Url("/");
    program.SiteRootUrl = site.Url("");
    program.EduSiteUrl = site.Url("/");
    window.setGeometry(100, 50, 700, 500);
    book = new QWidget(&window);
    book->setGeometry(0, 0, 700, 500);
    window.show();
  }
  size_t Requests(const std::string& path, const std::string& query) {
    size_t n = 0;
    for (const standin::TRequest& r : site.Requests()) n += r.Path == path && r.Query == query;
    return n;
  }

  standin::TStandInServer site, other;
  rtl::TInstalledCopy<TProgramState> program;
  QWidget window;
  QWidget* book;
};

TEST_F(SidePanelsWeb, TheResourcesPageChoosesABookAndAnotherSitesFrameIsNotHeard) {
  standin::TCapturedLog log;
  // The other site's frame asks for a result of its own as soon as it loads.
  other.On("/frame.htm", Html("<script>location.href='/x?WorkAction=result&Url=http://elsewhere.example/';</script>"));
  site.On("/room/resource.jsp",
          Html("<iframe src='" + other.Url("/frame.htm") + "'></iframe><script>function pick() {"
               " location.href = '/room/pick?WorkAction=resultbook&listid=12&contentid=x&listname=L'; }</script>"));
  TFormTeachplan plan(book);
  plan.SetDock(dsLeft, 255);
  int results = 0;
  plan.OnResult = [&](QObject*) { ++results; };

  plan.ToggleForRoom(7);
  ASSERT_TRUE(plan.isVisible());
  auto refused = [&] {
    for (const std::string& line : log.Lines())
      if (line.find("Teachplan: WorkAction refused") != std::string::npos &&
          line.find(other.Url("/x?WorkAction=result")) != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(standin::LoopUntil(refused));
  EXPECT_EQ(Requests("/room/resource.jsp", "roomid=7"), 1u);
  EXPECT_EQ(results, 0);
  EXPECT_TRUE(plan.isVisible());

  ASSERT_TRUE(standin::LoopUntil([&] { return !plan.WebBrowserWithUIClient->Busy(); }));
  ExecPageScript(*plan.WebBrowserWithUIClient, "pick()");
  ASSERT_TRUE(standin::LoopUntil([&] { return results == 1; }));
  EXPECT_EQ(plan.ListId, 12);
  EXPECT_EQ(plan.ContentId, 0);
  EXPECT_EQ(plan.ListName, "L");
  EXPECT_EQ(plan.ResultUrl, "");
  EXPECT_FALSE(plan.isVisible());
  EXPECT_FALSE(plan.Wanted);

  // Shown again, the page is loaded again; toggled once more, it hides.
  plan.ToggleForRoom(7);
  EXPECT_TRUE(plan.isVisible());
  ASSERT_TRUE(standin::LoopUntil([&] { return Requests("/room/resource.jsp", "roomid=7") == 2; }));
  plan.ToggleForRoom(7);
  EXPECT_FALSE(plan.isVisible());
}

// The upload page ends the picker by navigating to one of the program's addresses
// when the user picks. The test runs no loop of its own inside the dialog's (a wait
// nested in the answer keeps the page from ever loading): the page is picked from
// when it has loaded, and only a hang reaches the bound that closes the dialog, so a
// fault fails the test instead of leaving the dialog open.
TEST_F(SidePanelsWeb, TheFilePickerTakesTheUploadPagesAnswer) {
  struct TCase {
    std::string Target;  // where the page goes
    int32_t Code;
    std::string Link;
  };
  const std::string root = site.Url("/");
  const TCase cases[] = {
      {"mivo://close", -1, ""},
      {root + "123", 123, ""},
      {"mivo://host.example/show.htm?x=1", 0, "http://host.example/show.htm?x=1"},
      {"Record://host.example/class.rec", -1, "http://host.example/class.rec"},
  };
  TForm_SelectFile picker;
  picker.WebBrowser1->OnDocumentComplete = [&](const std::string& Url) {
    if (Url.find("/tool/upload/") != std::string::npos) ExecPageScript(*picker.WebBrowser1, "pick()");
  };
  int32_t roomId = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    ++roomId;
    site.On("/tool/upload/", Html("<script>function pick() { location.href = '" + c.Target + "'; }</script>"));
    bool hung = false;
    vcl::AnswerNextDialog([&hung](QDialog& dialog) {
      QTimer::singleShot(standin::kHangBoundMs, &dialog, [&hung, &dialog] {
        hung = true;
        dialog.reject();
      });
    });
    const int32_t code = picker.ShowSelectFileDialog(roomId);
    ASSERT_FALSE(hung) << "the page's answer never closed the picker";
    EXPECT_EQ(code, c.Code);
    EXPECT_EQ(picker.ResultLink, c.Link);
    EXPECT_EQ(Requests("/tool/upload/", "RoomID=" + std::to_string(roomId)), 1u);
  }
}

}  // namespace
