#include "classui/OfflinePageSaver.h"

#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebCache.h"
#include "foundation/UrlOpener.h"
#include "foundation/WebBrowserWithUI.h"

namespace vizu {

namespace {

// "http://host:port/..." → "host:port".
std::string HostOf(const std::string& RootUrl) {
  std::string s = RootUrl;
  const size_t scheme = s.find("://");
  if (scheme != std::string::npos) s.erase(0, scheme + 3);
  return s.substr(0, s.find('/'));
}

}  // namespace

TOfflineSites ProductOfflineSites() {
  const TBookListState& lists = BookListState();
  TOfflineSites sites;
  // Pictures of the course pages come from the picture host; what users upload
  // (homework audio) goes to the file host, whose media the first mirror repeats.
  sites.ImageHost = WebCacheState().PictureHost;
  sites.UserFileHost1 = HostOf(lists.FileServiceRootUrl);
  sites.UserFileHost2 = HostOf(lists.MediaMirrorRootUrl);
  sites.UserService = lists.UserServiceRootUrl + "/";
  sites.SiteBookPage = ProgramState().SiteRootUrl + "/vc/";
  return sites;
}

bool SavePagesOffline(const std::string& Url, const std::string& Folder) {
  // One save at a time: a page's prompt lets a second request in through the loop.
  static bool running = false;
  if (running) return false;
  running = true;
  // The page's lines are read and rewritten: the browser's encoded text is undone.
  auto archive = [](const std::string& Url, const std::string& FileName) {
    return SaveWebPageAsMht(Url, FileName) && MakeArchiveTextPlain(FileName);
  };
  TOfflinePageSaver saver(ProductOfflineSites(), archive, [](const std::string& Page) { OpenWebUrl(Page); });
  saver.SavePagesOffline(Url, Folder);
  running = false;
  return true;
}

}  // namespace vizu
