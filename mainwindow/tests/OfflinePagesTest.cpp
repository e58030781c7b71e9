#include <gtest/gtest.h>

#include <algorithm>

#include "BookFixtures.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebBrowserWithUI.h"
#include "foundation/WebCache.h"
#include "study/Account.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WebPanels.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// A panel asked for a page of which the cache holds a copy shows the copy when the
// program works offline, and the page itself online; offline without a copy, our page.
TEST(OfflinePages, APanelShowsTheCachedCopyOffline) {
  vcl::Application().Initialize();
  fixtures::TFixtureFolder folder;
  rtl::TManualServices services;
  const std::string cacheFolder = ProgramState().AppRootPath + "temp/cache/";
  rtl::ForceDirectories(cacheFolder);
  rtl::ForceDirectories(folder.Path("lib"));
  ASSERT_TRUE(rtl::CopyFile(rtl::ExecutableFolder() + "lib/offline.html", folder.Path("lib/offline.html"), false));
  ASSERT_TRUE((rtl::TStringList{"client.mivo.example/p.aspx?id=1", ".html", "s_client.mivo.example_fp.aspx_bid=1.html", "1", "0"}.SaveToFile(
      cacheFolder + "CacheList.ini")));
  {
    TForm1 form;
    WebCacheState().Thread = std::make_unique<TCacheWebUrlThread>(cacheFolder, "");
    TCacheWebUrlThread& cache = *WebCacheState().Thread;
    TWebBrowserWithUI* home = form.Web().WebBrowser_Home_UI;
    // Offline a page without a copy gives way to our page offering the books here.
    const std::string copy = WebCacheFolderUrl(cacheFolder) + "s_client.mivo.example_fp.aspx_bid=1.html";
    struct {
      bool offline;
      std::string url;
      std::string shown;  // what the panel shows instead; empty: the page itself
    } cases[] = {
        {true, "http://client.mivo.example/p.aspx?id=1", copy},
        {true, "http://client.mivo.example/other.aspx", form.Web().OfflinePageUrl()},
        {false, "http://client.mivo.example/p.aspx?id=1", ""},
    };
    for (const auto& c : cases) {
      AccountState().OfflineMode = c.offline;
      bool cancel = false;
      home->OnBeforeNavigate(c.url, true, cancel);
      EXPECT_EQ(cancel, !c.shown.empty()) << c.url;
      const auto& waiting = form.Web().BrowserQueue.Waiting();
      if (!c.shown.empty())
        EXPECT_NE(std::find(waiting.begin(), waiting.end(), TBrowserQueue::TRequest{home, c.shown}), waiting.end())
            << c.url;
      else
        EXPECT_EQ(home->CurLink, c.url);
    }

    // Online, the home button offers the shown home page to the cache again.
    UserSettings().SavedAccount.UserID = 7;
    UserSettings().SavedAccount.AllowCode = 1;
    const int32_t before = cache.TotalCount;
    form.Web().VekButton_Home1Click();
    cache.ServedName("");  // a lookup counts the queue
    EXPECT_EQ(cache.TotalCount, before + 1);
    UserSettings().SavedAccount = TLoginAccountRecord{};
    WebCacheState().Thread = nullptr;
    AccountState().OfflineMode = false;
  }
  services.Drain();
}

}  // namespace
