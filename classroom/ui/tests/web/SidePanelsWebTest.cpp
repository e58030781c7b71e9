// The teaching plan on the real browser, with pages served by a stand-in of the
// product's sites and a frame of another site inside them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WebPages.h"
#include "classui/Teachplan.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Installed.h"
#include "testing/CapturedLog.h"
#include "testing/QtLoop.h"
#include "testing/StandInServer.h"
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

}  // namespace
