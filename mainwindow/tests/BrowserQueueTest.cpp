/*
 * Checks how a browser queue holds navigation requests and carries them out on ticks, using a fake
 * browser that records commands instead of loading pages. The tests file requests with
 * NavigateBrowser, let a tick pass and compare the recorded commands. The link text selects the
 * action: an address loads, an empty link reloads and "-1" goes back. The last test leaves the
 * ticking to the main window's timer, driven by manually advanced services.
 */
#include "mainwindow/BrowserQueue.h"

#include <gtest/gtest.h>

#include <memory>

#include "BookFixtures.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WebPanels.h"
#include "testing/ManualServices.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// Only what the queue asks of a browser; the engine never starts.
class TFakeBrowser : public TWebBrowserWithUI {
 public:
  // Location changes at once, so to the queue the page looks loaded as soon as Navigate returns.
  void Navigate(const std::string& url) override {
    Done.push_back(url);
    Location = url;
  }
  void Refresh() override { Done.push_back("reload"); }
  void GoBack() override { Done.push_back("back"); }
  void GoForward() override { Done.push_back("forward"); }
  bool CanGoBack() const override { return CanBack; }
  bool CanGoForward() const override { return false; }
  bool Busy() const override { return IsBusy; }
  std::string LocationURL() const override { return Location; }

  // Commands in the order received: addresses as given, the others as fixed words, so one
  // comparison checks both content and order.
  std::vector<std::string> Done;
  std::string Location;
  bool CanBack = false, IsBusy = false;
};

using TDone = std::vector<std::string>;

struct TAppStart {
  TAppStart() { vcl::Application().Initialize(); }
};

class BrowserQueueTest : public ::testing::Test {
 protected:
  // Declared first because members are constructed in order: the application is initialized before
  // the browsers and the queue exist.
  TAppStart start;
  TFakeBrowser a, b;
  TBrowserQueue queue;
};

TEST_F(BrowserQueueTest, TwoReplaceRequestsInOneTickLoadTheSecond) {
  queue.NavigateBrowser(&a, "http://x/1", true);
  queue.NavigateBrowser(&a, "http://x/2", true);
  queue.NavigateBrowser(&a, "", true);  // never displaces a waiting one
  queue.Tick();
  EXPECT_EQ(a.Done, TDone{"http://x/2"});
  EXPECT_TRUE(queue.Waiting().empty());
}

TEST_F(BrowserQueueTest, ReloadWithoutALinkIsDroppedAndBackWithoutHistoryHasNoEffect) {
  queue.NavigateBrowser(&a, "", true);
  EXPECT_TRUE(queue.Waiting().empty());
  // CanBack is false here, so the tick takes the request out of the queue without calling GoBack.
  queue.NavigateBrowser(&a, "-1", false);
  queue.Tick();
  EXPECT_TRUE(a.Done.empty());
  EXPECT_TRUE(queue.Waiting().empty());
  EXPECT_EQ(a.CurLink, "-1");  // a back request still counts as the browser's link
}

TEST_F(BrowserQueueTest, ABusyBrowserWaitsWithoutBlockingOthers) {
  a.IsBusy = true;
  queue.NavigateBrowser(&a, "http://x/a", true);
  queue.NavigateBrowser(&b, "http://x/b", true);
  queue.Tick();
  EXPECT_TRUE(a.Done.empty());
  EXPECT_EQ(b.Done, TDone{"http://x/b"});
  a.IsBusy = false;
  queue.Tick();
  EXPECT_EQ(a.Done, TDone{"http://x/a"});
}

// At most one page loads per tick; reloads and moves of idle browsers all go at once.
TEST_F(BrowserQueueTest, OneLoadPerTickButEveryMove) {
  // With a current link set, the empty link below counts as a reload instead of being dropped.
  a.CurLink = a.Location = "http://x/shown";
  a.CanBack = true;
  queue.NavigateBrowser(&a, "", false);
  queue.NavigateBrowser(&a, "-1", false);
  // With false as the last argument the second address waits behind the first instead of replacing
  // it, so b needs two ticks.
  queue.NavigateBrowser(&b, "http://x/1", false);
  queue.NavigateBrowser(&b, "http://x/2", false);
  queue.Tick();
  EXPECT_EQ(a.Done, (TDone{"reload", "back"}));
  EXPECT_EQ(b.Done, TDone{"http://x/1"});
  queue.Tick();
  EXPECT_EQ(b.Done, (TDone{"http://x/1", "http://x/2"}));
}

// The main window's Timer18 carries the queue out every 50 ms once the window is up.
TEST(BrowserQueueWindow, Timer18CarriesTheRequestsOut) {
  vcl::Application().Initialize();
  fixtures::TFixtureFolder folder;
  rtl::TManualServices services;
  {
    // The inner scope destroys the form while services still exists; Drain then runs what is left
    // over.
    TForm1 form;
    EXPECT_EQ(form.Web().Timer18.Interval(), 50);
    TFakeBrowser browser;
    form.Web().NavigateBrowser(&browser, "http://x/1", true);
    form.Web().Timer18.SetEnabled(true);
    services.Advance(50);
    EXPECT_EQ(browser.Done, TDone{"http://x/1"});
    EXPECT_TRUE(form.Web().Timer18.Enabled());
    form.Web().Timer18.SetEnabled(false);
  }
  services.Drain();
}

}  // namespace
