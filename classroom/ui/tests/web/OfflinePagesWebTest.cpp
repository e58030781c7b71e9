// The offline page saver with the real browser writing each page's archive, on
// pages and pictures served by stand-ins of the course site and the image host;
// the record page's browser rules on the real browser.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <memory>
#include <sstream>

#include "TransferTestSupport.h"
#include "WebPages.h"
#include "book/BookListFile.h"
#include "classcore/ClientClass.h"
#include "classui/OfflinePageSaver.h"
#include "classui/RecordPane.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebCache.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "testing/QtLoop.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "web/WebBrowser.h"

using namespace vizu;

namespace {

using vizu_test::Html;

std::string HostOf(const standin::TStandInServer& Server) { return "127.0.0.1:" + std::to_string(Server.Port()); }

size_t Requests(standin::TStandInServer& Server, const std::string& Path) {
  size_t n = 0;
  for (const standin::TRequest& r : Server.Requests()) n += r.Path == Path;
  return n;
}

// A picture the browser takes into its archive as well.
std::string JpegBytes() {
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return bytes.toStdString();
}

std::string Read(const std::string& File) {
  std::string bytes;
  rtl::ReadFileBytes(File, bytes);
  return bytes;
}

class OfflinePagesWeb : public ::testing::Test {
 protected:
  OfflinePagesWeb() {
    web::PrepareEngine();
    vcl::Application().Initialize();
    services = std::make_unique<vizu_test::TStepServices>();
    cache.PictureHost = HostOf(images);
    lists.UserServiceRootUrl = site.Url("");
    program.SiteRootUrl = site.Url("");
  }

  std::unique_ptr<vizu_test::TStepServices> services;
  standin::TStandInServer site, images;
  rtl::TInstalledCopy<TBookListState> lists;
  rtl::TInstalledCopy<TWebCacheState> cache;
  rtl::TInstalledCopy<TProgramState> program;
  standin::TTempFolder temp;
  std::string folder = temp.Path() + "/disk/";
};

}  // namespace

TEST_F(OfflinePagesWeb, TheBrowsersArchivesKeepPagesAndPicturesOnceWithLinksIntoTheFolder) {
  const std::string picture = images.Url("/pic/cat.jpg");
  site.On("/course/index.htm", Html("<p>Unit one</p><img src=\"" + picture + "\">\n<a href=\"page2.asp?id=3\">next</a>\n"
                                    "<a href=\"page2.asp?id=3\">again</a>\n<a href=\"/other/x.htm\">away</a>\n"));
  site.On("/course/page2.asp", Html("<p>Unit two</p><img src=\"" + picture + "\">\n"));
  const std::string jpeg = JpegBytes();
  standin::TReply picturePage = standin::TextReply(jpeg);
  picturePage.Headers.push_back({"Content-Type", "image/jpeg"});
  images.On("/pic/cat.jpg", picturePage);

  ASSERT_TRUE(SavePagesOffline(site.Url("/course/index.htm"), folder));
  const std::string index = Read(folder + "index.mht");
  const std::string page2 = Read(folder + "page2_asp_id3.mht");
  EXPECT_NE(index.find("Unit one"), std::string::npos);
  EXPECT_NE(page2.find("Unit two"), std::string::npos);
  // The page linked twice was loaded once, the picture used twice fetched once.
  EXPECT_EQ(Requests(site, "/course/page2.asp"), 1u);
  EXPECT_EQ(Read(folder + "Files/1.jpg"), jpeg);
  EXPECT_EQ(Requests(images, "/pic/cat.jpg"), 3u);  // each page's browser, and the saver once
  EXPECT_FALSE(rtl::FileExists(folder + "Files/2.jpg"));
  EXPECT_EQ(index.find(picture), std::string::npos);
  EXPECT_NE(index.find("Files/1.jpg"), std::string::npos);
  EXPECT_NE(page2.find("Files/1.jpg"), std::string::npos);
  EXPECT_NE(index.find("mivo://<UrlWorkDir>/page2_asp_id3.mht"), std::string::npos);
  // The archive's own part addresses are gone.
  std::istringstream lines(index);
  for (std::string line; std::getline(lines, line);) EXPECT_FALSE(rtl::StartsText("content-location:", line)) << line;
  ASSERT_FALSE(services->Boxes.empty());
  EXPECT_EQ(services->Boxes.back().Text, "ok");
}

// The record page's browser shows product pages as they are and sends the learner
// from any other page to the error page, with the address to try again.
TEST_F(OfflinePagesWeb, TheRecordPageSendsForeignPagesToTheErrorPage) {
  site.On("/mivo.htm", standin::TextReply("<html><head><title>mivo record</title></head><body>ok</body></html>"));
  site.On("/other.htm", standin::TextReply("<html><head><title>Elsewhere</title></head><body>x</body></html>"));
  site.On("/error.htm", standin::TextReply("<html><head><title>mivo error</title></head><body>e</body></html>"));
  TClientClass client;
  TRecordPane pane(client);
  pane.ErrorPageUrl = site.Url("/error.htm");
  web::TWebBrowser browser;
  pane.AttachRecordBrowser(&browser);
  int loads = 0;
  browser.OnLoadEnded = [&] { ++loads; };

  browser.Navigate(site.Url("/mivo.htm"));
  ASSERT_TRUE(standin::LoopUntil([&] { return loads == 1; }));
  browser.Navigate(site.Url("/other.htm"));
  ASSERT_TRUE(standin::LoopUntil([&] { return Requests(site, "/error.htm") == 1 && loads == 3; }));
  // The browser's own requests (its icon) may come in any order around the error page's.
  for (const standin::TRequest& r : site.Requests())
    if (r.Path == "/error.htm") {
      EXPECT_EQ(r.Query, "ReUrl=" + site.Url("/other.htm"));
    }
  EXPECT_EQ(browser.toolTip().toStdString(), site.Url("/error.htm") + "?ReUrl=" + site.Url("/other.htm"));
  EXPECT_EQ(Requests(site, "/error.htm"), 1u);
}
