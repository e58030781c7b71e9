#pragma once
// The offline copy of the product's web pages. One background thread fetches every
// page the main window shows, and the scripts, styles and pictures those pages use,
// into the cache folder, and rewrites the stored pages so that their links lead to
// the stored copies; in offline use the browser panels are pointed at those copies.
// The index (CacheList.ini, five lines per entry) survives between runs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rtl/Installed.h"
#include "rtl/StringList.h"
#include "rtl/Threads.h"

namespace vizu {

// The index key of a URL: lower case, no "http://", and no query on scripts and styles.
std::string WebCacheUrlKey(const std::string& Url);
// ".html", ".js", ".css", ".gif", ... ("" for a path without extension).
std::string WebCacheExtension(const std::string& Key, const std::string& PictureHost);
// "s_" + the key with its special characters escaped; a key over 100 characters is
// cut and given a random number (rtl::Random), so it must be made once per entry.
std::string WebCacheFileName(const std::string& Key, const std::string& Extension);
// "file:///" + the folder with "/" separators, spaces, "^" and "`" escaped.
std::string WebCacheFolderUrl(const std::string& Folder);

struct TCacheEntry {
  std::string Key;
  std::string Extension;
  std::string Name;  // a bare file name in the cache folder
  int32_t State = 0;  // 0 stored, 4 stored again under Name + "_", 1/5/9/13/17/21 complete
  int32_t CompletionDay = 0;
};

// Once started it runs until it is freed, which stops it and waits for its round to
// end; a test drives Step() on an object it never starts.
class TCacheWebUrlThread : public rtl::TThread {
 public:
  // Folder ends in "/"; it is created when missing and the index is read from it.
  TCacheWebUrlThread(const std::string& Folder, const std::string& PictureHost);
  ~TCacheWebUrlThread() override;

  // Any thread. Only pages of the product's own sites are fetched (ProductSites.h):
  // the copies are served as local pages, which the program trusts as its own.
  void QueueUrl(const std::string& Url, const std::string& Base = "");
  // At most this many pairs wait; what a full queue turns away is met again when the
  // page that names it is resolved.
  static constexpr size_t kMaxQueued = 1000;
  // At most this many failed addresses are kept in this run.
  static constexpr size_t kMaxFailed = 1000;
  size_t QueuedCount();
  // The stored copy's name when the URL's entry can be served, else "".
  std::string ServedName(const std::string& Url);
  const std::string& Folder() const { return folder_; }
  const std::string& FolderUrl() const { return folderUrl_; }

  // One round of the work; false when there was nothing to do (the thread then
  // pauses). Called by the thread itself, or by a test that drives it instead.
  bool Step();

  std::atomic<int32_t> State{0};
  std::atomic<int32_t> DoneCount{0};
  std::atomic<int32_t> TotalCount{0};
  std::string CurrentUrl, CurrentBase, TempFile, CurrentTag;

  std::vector<TCacheEntry> Entries();  // a copy, under the lock
  std::vector<std::string> FailList();

 protected:
  void Execute() override;

 private:
  struct TDownload;
  void TakeWork();
  void Decide();
  void StartDownload();
  void DownloadDone(bool ok);
  void Store();
  bool FinishPage();
  void RewriteStoredPage(const std::string& path);
  bool ResolveLinks(const std::string& path);
  bool Queue(const std::string& url, const std::string& base);
  TCacheEntry* FindEntry(const std::string& key);  // under the lock
  void CountTotal();                                // under the lock
  void LoadIndex();
  void SaveIndex();
  void WriteFailList();
  bool InFailList(const std::string& url);
  // New work or a finished download wakes the idle thread at once.
  void Wake();

  std::string folder_, folderUrl_, pictureHost_;
  rtl::TCriticalSection lock_;
  std::mutex wakeLock_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::deque<std::pair<std::string, std::string>> queue_;
  bool queueFullLogged_ = false;
  std::vector<TCacheEntry> index_;
  std::unordered_map<std::string, size_t> byKey_;  // the first entry of each key
  rtl::TStringList failList_;
  std::unordered_set<std::string> failed_;
  std::shared_ptr<TDownload> download_;
  // The download's completion comes on the main thread, possibly after this is gone.
  std::shared_ptr<TCacheWebUrlThread*> self_ = std::make_shared<TCacheWebUrlThread*>(this);
};

// Where the cache lives and whom it serves. The program has one (WebCacheState()).
struct TWebCacheState {
  static TWebCacheState& Default();
  void Reset() { Thread.reset(); }

  // Folder URLs of the product's picture host are stored as scripts.
  std::string PictureHost = "pic.mivo.example";
  std::unique_ptr<TCacheWebUrlThread> Thread;
};

inline TWebCacheState& WebCacheState() { return rtl::TInstalled<TWebCacheState>::Get(); }

// Main thread. Starts the cache thread on AppRootPath + "temp/cache/" when none runs.
void StartWebCache();
// Asks the cache thread to stop, waits for its round to end and frees it.
void StopWebCache();
// In offline use the stored copy's URL (or path) when it can be served, else "".
// Online the URL is queued for the saved account that may cache, and "" returned.
std::string CachedPageUrl(const std::string& Url, bool OfflineMode);
std::string CachedPagePath(const std::string& Url, bool OfflineMode);
// "(离线进度 done/total)" while the cache works for the saved account, else "".
std::string CacheProgressText();

}  // namespace vizu
