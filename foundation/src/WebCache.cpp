/*
 * Keeps copies of product pages and their parts on disk so that they can be opened offline. A
 * worker thread runs a small state machine: take an address (0), decide whether to fetch it (1),
 * wait for the download (2), store it (3), and, once the queue is empty, finish a page (4).
 * Storing makes links absolute and queues the parts; finishing points the links at the local
 * copies. The lock guards the queue, index and fail list, which other threads also reach through
 * QueueUrl and ServedName.
 */
#include "foundation/WebCache.h"

#include <chrono>
#include <cmath>

#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/ProductSites.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr size_t kLongKey = 100;
constexpr const char* kIndexName = "CacheList";

// States of an index entry: 0 is stored with its links still open, 4 is fetched again with the new
// copy waiting beside the old one, and 1, 5, 9 and 13 are finished.
bool IsCompleteState(int32_t state) { return state > 0 && state != 4; }

int32_t Today() { return static_cast<int32_t>(std::floor(rtl::Now())); }

std::string WithoutQuery(const std::string& key) { return key.substr(0, key.find('?')); }

// Pages, scripts and styles are text with links; pictures and the rest are kept as they came.
bool HasLinks(const std::string& extension) {
  return extension == ".html" || extension == ".htm" || extension == ".js" || extension == ".css";
}

// A name read back from the index must stay a plain file of the cache folder.
bool IsBareCacheName(const std::string& name) {
  // The length 3 is given so that the NUL counts as a forbidden character too; a plain literal
  // would end before it. The "s_" is the prefix WebCacheFileName writes.
  return name.size() > 2 && name.size() <= 255 && name.compare(0, 2, "s_") == 0 &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// ---- the links of a line ----

struct TOpener {
  std::string_view Open, Close;
};
// At equal positions the one listed first wins.
constexpr TOpener kOpeners[] = {
    {"src=\"", "\""}, {"src='", "'"}, {"href=\"", "\""}, {"url(\"", "\")"}, {"url(", ")"}, {"cssPath = \"", "\";"},
};

struct TLink {
  std::string Text;
  std::string Tag;
};

// The links of a line in order, each with the tag it was found in; Tag carries the
// last tag over to the next line.
std::vector<TLink> ScanLinks(const std::string& line, std::string& Tag) {
  std::vector<TLink> links;
  size_t pos = 0;
  for (;;) {
    size_t at = std::string::npos;
    const TOpener* opener = nullptr;
    for (const TOpener& o : kOpeners) {
      const size_t p = line.find(o.Open, pos);
      if (p < at) {
        at = p;
        opener = &o;
      }
    }
    if (!opener) break;
    // A tag that opens before the link is read first. In <img src="a.gif"> the bracket at 0 comes
    // before src at 5, so Tag becomes "img", and the next round returns "a.gif" with it.
    if (const size_t lt = line.find('<', pos); lt < at) {
      const size_t end = line.find_first_of(" \t>", lt + 1);
      Tag = line.substr(lt + 1, end == std::string::npos ? std::string::npos : end - lt - 1);
      pos = lt + 1;
      continue;
    }
    const size_t start = at + opener->Open.size();
    const size_t close = line.find(opener->Close, start);
    // A link whose closing mark is on another line is not followed.
    if (close == std::string::npos) break;
    links.push_back({line.substr(start, close - start), Tag});
    pos = close + opener->Close.size();
  }
  return links;
}

bool SkippedLink(const std::string& link) {
  // Text that starts with a quote or plus is a piece of script, as in src="+url+", and # stays on
  // the same page.
  if (link.empty() || link[0] == '\'' || link[0] == '+' || link[0] == '#') return true;
  if (rtl::StartsText("about:blank", link) || rtl::StartsText("javascript:", link)) return true;
  return rtl::LowerCase(link).find("?workaction=") != std::string::npos;
}

// Base is a key-form folder ("host/dir/").
std::string MakeAbsolute(const std::string& link, const std::string& base) {
  const std::string host = base.substr(0, base.find('/'));
  // Must be tested before the single slash, which would put the base host in front of another
  // host.
  if (link.compare(0, 2, "//") == 0) return "http:" + link;
  if (link[0] == '/') return "http://" + host + link;
  if (rtl::StartsText("mivo://", link) || rtl::StartsText("http://", link) || rtl::StartsText("https://", link))
    return link;
  std::string rest = link, folder = base;
  while (rest.compare(0, 3, "../") == 0) {
    rest.erase(0, 3);
    // Never above the host.
    const size_t cut = folder.size() > 1 ? folder.rfind('/', folder.size() - 2) : std::string::npos;
    if (cut != std::string::npos && cut >= host.size()) folder.resize(cut + 1);
  }
  return "http://" + folder + rest;
}

// A downloaded page may only reach the local disk through the links this cache
// writes into it, all of them into its own folder: any other file address is spoilt.
std::string DefuseFileLinks(std::string line) {
  const std::string lower = rtl::LowerCase(line);
  size_t shift = 0;
  for (size_t at = lower.find("file:"); at != std::string::npos; at = lower.find("file:", at + 5)) {
    // A letter, digit, hyphen or underscore in front means a longer word, such as "profile:",
    // which is left alone.
    const unsigned char before = at > 0 ? static_cast<unsigned char>(lower[at - 1]) : ' ';
    if (std::isalnum(before) || before == '-' || before == '_') continue;
    line.replace(at + shift, 5, "about:blank#");
    shift += 7;
  }
  return line;
}

const char* const kClientChecks[] = {"if (!CheckUpVersionClient())", "if (!CheckClient('',Url))",
                                     "if (!checkClient())"};

}  // namespace

// ---- names ----

std::string WebCacheUrlKey(const std::string& Url) {
  std::string key = rtl::ReplaceAll(rtl::LowerCase(Url), "http://", "");
  if (const size_t q = key.find('?'); q != std::string::npos) {
    const std::string path = key.substr(0, q);
    if (rtl::EndsText(".js", path) || rtl::EndsText(".css", path)) key.resize(q);
  }
  return key;
}

std::string WebCacheExtension(const std::string& Key, const std::string& PictureHost) {
  // The query must go first, or "host/a.aspx?id=3" would not be seen as a page and get ".html".
  const std::string path = WithoutQuery(Key);
  // A host alone names its home folder.
  if (path.empty() || path.back() == '/' || path.find('/') == std::string::npos)
    return !PictureHost.empty() && rtl::StartsText(rtl::LowerCase(PictureHost) + "/", path) ? ".js" : ".html";
  const std::string ext = rtl::ExtractFileExt(path);
  if (ext == ".asp" || ext == ".aspx" || ext == ".jsp") return ".html";
  return ext;
}

std::string WebCacheFileName(const std::string& Key, const std::string& Extension) {
  // The underscore comes first because the other escapes add underscores. "host/a_b.asp?id=1"
  // becomes "host_fa_ab.asp_bid=1", and with the prefix and the extension ".html" the file is
  // "s_host_fa_ab.asp_bid=1.html".
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"_", "_a"}, {"?", "_b"}, {"&", "_c"}, {";", "_d"}, {"\\", "_e"}, {"/", "_f"}, {":", "_g"},
      {"*", "_h"}, {"\"", "_i"}, {"<", "_j"}, {">", "_k"}, {"|", "_l"}, {"%", "_m"},
  };
  std::string text = Key;
  for (const auto& [from, to] : kEscapes) text = rtl::ReplaceAll(text, from, to);
  const std::string ext = rtl::ExtractFileExt(text);
  if (text.size() > kLongKey) {
    text.resize(kLongKey);
    // Keys that share their first 100 characters would get the same name; the number sets them
    // apart. It also means the name cannot be worked out again from the key, so it has to be read
    // from the index.
    text += std::to_string(rtl::Random(1000));
    if (ext.size() <= 6) text += ext;
  }
  return "s_" + text + (Extension != ext ? Extension : "");
}

std::string WebCacheFolderUrl(const std::string& Folder) {
  std::string path = rtl::NormalizeSlashes(Folder);
  // A rooted path already brings the third slash.
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  std::string url = "file:///";
  for (char c : path) {
    if (c == ' ')
      url += "%20";
    else if (c == '^')
      url += "%5e";
    else if (c == '`')
      url += "%60";
    else
      url += c;
  }
  return url;
}

// ---- the thread ----

// One download into TempFile. The completion may come after the cache is gone: the
// file is then deleted and nothing else touched.
struct TCacheWebUrlThread::TDownload {
  std::unique_ptr<rtl::TFileStream> File;
  std::string Path;
  std::weak_ptr<TCacheWebUrlThread*> Owner;
};

// The first line of the fail list is kept for the address being fetched, which StartDownload fills
// in; failed addresses follow after the folder line. The index is read here, before the thread
// runs.
TCacheWebUrlThread::TCacheWebUrlThread(const std::string& Folder, const std::string& PictureHost)
    : pictureHost_(PictureHost) {
  rtl::ForceDirectories(Folder);
  folder_ = rtl::OsPath(Folder);
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  folderUrl_ = WebCacheFolderUrl(folder_);
  failList_.Add("");
  failList_.Add(folderUrl_);
  LoadIndex();
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  CountTotal();
}

TCacheWebUrlThread::~TCacheWebUrlThread() {
  // Goes first, so that a download completing from now on finds no owner and deletes its own file.
  // The thread is then joined before the members it uses are destroyed.
  self_.reset();
  Terminate();
  Wake();
  Join();
}

void TCacheWebUrlThread::Execute() {
  while (!Terminated()) {
    if (Step()) continue;
    // Idle or waiting for a download: sleep until woken; the time-out only lets a
    // terminate request be seen, which sends no wake-up.
    std::unique_lock<std::mutex> wait(wakeLock_);
    wake_.wait_for(wait, std::chrono::milliseconds(50), [this] { return woken_; });
    woken_ = false;
  }
}

void TCacheWebUrlThread::Wake() {
  {
    std::lock_guard<std::mutex> wait(wakeLock_);
    // The flag keeps a wake-up that comes before the thread has begun to wait; a bare notify would
    // be lost.
    woken_ = true;
  }
  wake_.notify_one();
}

// Returns false both for an address outside the product sites and for a full queue, which is
// logged once until there is room again.
bool TCacheWebUrlThread::Queue(const std::string& url, const std::string& base) {
  if (!IsProductOrigin(url)) return false;
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    if (queue_.size() >= kMaxQueued) {
      if (!queueFullLogged_) rtl::Log("offline cache: the queue is full; more links wait for their pages");
      queueFullLogged_ = true;
      return false;
    }
    queueFullLogged_ = false;
    queue_.emplace_back(url, base);
  }
  Wake();
  return true;
}

size_t TCacheWebUrlThread::QueuedCount() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  return queue_.size();
}

void TCacheWebUrlThread::QueueUrl(const std::string& Url, const std::string& Base) { Queue(Url, Base); }

// The caller must hold lock_ and drop the pointer before anything is added to index_, which may
// move the entries.
TCacheEntry* TCacheWebUrlThread::FindEntry(const std::string& key) {
  CountTotal();
  const auto at = byKey_.find(key);
  return at == byKey_.end() ? nullptr : &index_[at->second];
}

void TCacheWebUrlThread::CountTotal() { TotalCount = static_cast<int32_t>(index_.size() + queue_.size()); }

std::string TCacheWebUrlThread::ServedName(const std::string& Url) {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  const TCacheEntry* e = FindEntry(WebCacheUrlKey(Url));
  // A copy of another site's page, from an older index, is never shown as a local page.
  return e && e->State > 0 && IsProductOrigin(Url) ? e->Name : "";
}

std::vector<TCacheEntry> TCacheWebUrlThread::Entries() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  return index_;
}

std::vector<std::string> TCacheWebUrlThread::FailList() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  return failList_.Lines();
}

// True means there is more to do at once; false lets Execute sleep.
bool TCacheWebUrlThread::Step() {
  switch (State.load()) {
    case 0: {
      std::lock_guard<rtl::TCriticalSection> lock(lock_);
      if (queue_.empty()) {
        // Pages are finished only when the queue is empty, because their parts have to be stored
        // first.
        State = 4;
        return false;
      }
      TakeWork();
      return true;
    }
    case 1: Decide(); return true;
    case 3:
      Store();
      State = 0;
      return true;
    case 4: {
      const bool worked = FinishPage();
      State = 0;
      return worked;
    }
    default: return false;  // waiting for the download
  }
}

void TCacheWebUrlThread::TakeWork() {
  CurrentUrl = queue_.front().first;
  CurrentBase = queue_.front().second;
  queue_.pop_front();
  State = 1;
}

void TCacheWebUrlThread::Decide() {
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    if (TCacheEntry* e = FindEntry(WebCacheUrlKey(CurrentUrl))) {
      // The file is already here and only waits for its links, so another download would gain
      // nothing.
      if (e->State == 0 || e->State == 4) {
        State = 0;
        return;
      }
      // Met again from another page while fresh: counted, not fetched, a few times.
      if ((e->State == 1 || e->State == 5 || e->State == 9) && e->CompletionDay > Today() - 2 &&
          !CurrentBase.empty()) {
        // Completed today or yesterday, an entry goes 1, 5, 9, 13 over three meetings, and the
        // fourth fetches it again. An address queued without a base, as CachedCopy does, skips
        // this count.
        e->State += 4;
        State = 0;
        return;
      }
    }
  }
  StartDownload();
}

void TCacheWebUrlThread::StartDownload() {
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    failList_[0] = CurrentUrl;
    WriteFailList();
  }
  // Looks for a name that is free or whose old file can be deleted; if none turns up, the last one
  // is tried and opening it decides.
  for (int tries = 0; tries < 1000; ++tries) {
    TempFile = folder_ + "Cache" + std::to_string(rtl::Random(1000)) + ".tmp";
    if (!rtl::FileExists(TempFile) || rtl::DeleteFile(TempFile)) break;
  }
  auto download = std::make_shared<TDownload>();
  download->Path = TempFile;
  download->Owner = self_;
  download->File = rtl::TFileStream::TryOpen(TempFile, rtl::TFileMode::Create);
  if (!download->File) {
    rtl::LogError("offline cache: cannot create " + TempFile);
    // DownloadDone ignores calls in any other state, so this has to be set even for a download
    // that never starts.
    State = 2;
    DownloadDone(false);
    return;
  }
  // Must be set before Start: the completion may come at once, and setting it afterwards could
  // overwrite the result and leave the thread waiting.
  State = 2;
  auto* thread = new TDownloadHttpThread(
      CurrentUrl, download->File.get(),
      [download](THttpThread* sender) {
        // Closes the file before it is renamed or deleted. The captured download keeps the stream
        // alive for as long as the transfer writes to it.
        download->File.reset();
        auto owner = download->Owner.lock();
        if (owner)
          (*owner)->DownloadDone(sender->Status == hsOK);
        else
          rtl::DeleteFile(download->Path);
      },
      true, false, "", "", false);
  thread->Start();
}

void TCacheWebUrlThread::DownloadDone(bool ok) {
  if (State != 2) return;
  if (ok) {
    State = 3;
    Wake();
    return;
  }
  rtl::DeleteFile(TempFile);
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    // ResolveLinks looks in failed_ so as not to wait for a part that cannot be had. The set has
    // an upper limit, and an address enters it once.
    if (failed_.size() < kMaxFailed && failed_.insert(CurrentUrl).second) {
      failList_.Add(CurrentUrl);
      WriteFailList();
    }
  }
  State = 0;
  Wake();
}

void TCacheWebUrlThread::Store() {
  const std::string key = WebCacheUrlKey(CurrentUrl);
  const std::string extension = WebCacheExtension(key, pictureHost_);
  bool known = false;
  std::string name;
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    // An entry keeps its name: a long key's name holds a random number.
    if (const TCacheEntry* e = FindEntry(key)) {
      known = true;
      name = e->Name;
    }
  }
  if (!known) name = WebCacheFileName(key, extension);
  // Relative links in a stylesheet count from its own folder, not from the page that uses it.
  if (extension == ".css") CurrentBase.clear();
  if (CurrentBase.empty()) {
    const std::string path = WithoutQuery(key);
    const size_t slash = path.rfind('/');
    // "host/a/b.html" gives "host/a/", and a bare "host" gives "host/", the folder form
    // MakeAbsolute expects.
    CurrentBase = slash == std::string::npos ? path + "/" : path.substr(0, slash + 1);
  }
  if (HasLinks(extension)) RewriteStoredPage(TempFile);
  // A copy fetched again is stored beside the old one with "_" added, so the old one can be served
  // until FinishPage swaps them.
  const std::string target = folder_ + name + (known ? "_" : "");
  rtl::DeleteFile(target);
  if (!rtl::RenameFile(TempFile, target)) {
    rtl::LogError("offline cache: cannot store " + target);
    rtl::DeleteFile(TempFile);
    return;
  }
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    if (known) {
      FindEntry(key)->State = 4;
    } else {
      // The position is taken before the entry is added, so it is the index the new entry will
      // get.
      byKey_.emplace(key, index_.size());
      index_.push_back({key, extension, name, 0, 0});
    }
  }
  SaveIndex();
}

void TCacheWebUrlThread::RewriteStoredPage(const std::string& path) {
  rtl::TStringList lines;
  if (!lines.LoadFromFile(path)) return;
  const std::string notice = rtl::Gbk("alert('当前为脱机模式，无法进入教室或观看录像。'); if(1==1)");
  bool changed = false;
  CurrentTag.clear();
  for (int i = 0; i < lines.Count(); ++i) {
    // Comes before the cache writes any file links. ResolveLinks adds those later, and this step
    // would spoil them if it ran on a resolved page.
    std::string line = DefuseFileLinks(lines[i]);
    if (rtl::LowerCase(line).find("document.domain") != std::string::npos)
      line = rtl::ReplaceAll(line, "document.domain", "//document.domain");
    for (const char* check : kClientChecks) line = rtl::ReplaceAll(line, check, notice);
    for (const TLink& link : ScanLinks(line, CurrentTag)) {
      if (SkippedLink(link.Text)) continue;
      const std::string absolute = MakeAbsolute(link.Text, CurrentBase);
      // The marks around the link are part of the search, so replacing "a.js" does not touch
      // "data.js".
      if (absolute != link.Text) {
        for (const auto& [open, close] : {std::pair{"src=\"", "\""}, {"src='", "'"}, {"href=\"", "\""},
                                          {"url(\"", "\")"}, {"url(", ")"}})
          line = rtl::ReplaceAll(line, open + link.Text + close, open + absolute + close);
      }
      // Followed links and frames that a script sets are pages of their own, not parts.
      if (rtl::SameText(link.Tag, "a") || line.find("location.href=\"" + absolute + "\"") != std::string::npos ||
          line.find("rame.src=\"" + absolute + "\"") != std::string::npos)
        continue;
      Queue(absolute, CurrentBase);
    }
    if (line != lines[i]) {
      lines[i] = line;
      changed = true;
    }
  }
  if (changed && !lines.SaveToFile(path)) rtl::LogError("offline cache: cannot rewrite " + path);
}

bool TCacheWebUrlThread::ResolveLinks(const std::string& path) {
  rtl::TStringList lines;
  if (!lines.LoadFromFile(path)) return false;
  bool replaced = false, missing = false;
  std::string tag;
  for (int i = 0; i < lines.Count(); ++i) {
    std::string& line = lines[i];
    for (const TLink& link : ScanLinks(line, tag)) {
      if (SkippedLink(link.Text) || rtl::SameText(link.Tag, "a") ||
          line.find("location.href=\"" + link.Text + "\"") != std::string::npos ||
          line.find("IFrame.src=\"" + link.Text + "\"") != std::string::npos)
        continue;
      std::string name;
      {
        std::lock_guard<rtl::TCriticalSection> lock(lock_);
        // Any state will do, since the name is settled once the file is stored. Two pages that
        // frame each other therefore do not wait for each other.
        if (const TCacheEntry* e = FindEntry(WebCacheUrlKey(link.Text))) name = e->Name;
      }
      if (!name.empty()) {
        line = rtl::ReplaceAll(line, link.Text, folderUrl_ + name);
        replaced = true;
      } else if (!InFailList(link.Text) && Queue(link.Text, "")) {
        // Only what can be fetched holds the page back.
        missing = true;
      }
    }
  }
  // While a part is missing, nothing is written, so the next pass starts from the same file with
  // its original links.
  if (replaced && !missing && !lines.SaveToFile(path)) {
    rtl::LogError("offline cache: cannot resolve " + path);
    return false;
  }
  return !missing;
}

bool TCacheWebUrlThread::FinishPage() {
  size_t at = 0;
  std::string name;
  bool again = false;
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    size_t pending = index_.size();
    // New pages come before refreshed ones, which still have an old copy to serve.
    for (size_t k = 0; k < index_.size() && pending == index_.size(); ++k)
      if (index_[k].State == 0) pending = k;
    for (size_t k = 0; k < index_.size() && pending == index_.size(); ++k)
      if (index_[k].State == 4) pending = k;
    int32_t done = 0;
    // Counts the finished entries in front of the pending one, so the progress shown can be lower
    // than the number finished in all.
    for (size_t k = 0; k < pending; ++k) done += IsCompleteState(index_[k].State) ? 1 : 0;
    DoneCount = done;
    if (pending == index_.size()) return false;
    at = pending;
    name = index_[at].Name;
    again = index_[at].State == 4;
  }
  const std::string stored = folder_ + name;
  const std::string path = again ? stored + "_" : stored;
  bool complete = true;
  // If the refreshed copy is gone, the entry simply goes back to finished with its old file.
  if (!again || rtl::FileExists(path)) {
    complete = !HasLinks(index_[at].Extension) || ResolveLinks(path);
    if (complete && again) {
      // The old copy makes room for the rename, so the swap happens only after every link is
      // settled.
      rtl::DeleteFile(stored);
      complete = rtl::RenameFile(path, stored);
    }
  }
  // The entry stays pending. True sends the thread back to the queue, where the missing parts now
  // wait.
  if (!complete) return true;
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    index_[at].State = 1;
    index_[at].CompletionDay = Today();
  }
  SaveIndex();
  return true;
}

// ---- files ----

void TCacheWebUrlThread::LoadIndex() {
  const std::string base = folder_ + kIndexName;
  rtl::TStringList lines;
  // A save that was cut short leaves the previous index as .bak.
  for (const char* ext : {".bak", ".ini", ".tmp"})
    if (rtl::FileExists(base + ext)) {
      lines.LoadFromFile(base + ext);
      break;
    }
  // An entry takes five lines; an incomplete one at the end is left out. A state that does not
  // read becomes 0, so the page is finished again.
  for (int i = 0; i + 4 < lines.Count(); i += 5) {
    TCacheEntry e{lines[i], lines[i + 1], lines[i + 2], rtl::StrToIntDef(lines[i + 3], 0),
                  rtl::StrToIntDef(lines[i + 4], 0)};
    if (!IsBareCacheName(e.Name)) {
      rtl::LogError("offline cache: entry with a name outside the cache folder dropped: " + e.Name);
      continue;
    }
    byKey_.emplace(e.Key, index_.size());
    index_.push_back(std::move(e));
  }
}

void TCacheWebUrlThread::SaveIndex() {
  rtl::TStringList lines;
  {
    // The lines are copied under the lock and written after it is released, so slow disk work does
    // not hold up QueueUrl or ServedName.
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    for (const TCacheEntry& e : index_)
      for (const std::string& line : {e.Key, e.Extension, e.Name, std::to_string(e.State),
                                      std::to_string(e.CompletionDay)})
        lines.Add(line);
  }
  const std::string base = folder_ + kIndexName;
  if (!lines.SaveToFile(base + ".tmp")) {
    rtl::LogError("offline cache: cannot write " + base + ".tmp");
    return;
  }
  if (Terminated()) return;
  // From here to the end, either .ini or .bak holds a full index, so a stop between any two steps
  // leaves LoadIndex something to read. The old .bak goes first to free its name.
  rtl::DeleteFile(base + ".bak");
  if (Terminated()) return;
  rtl::RenameFile(base + ".ini", base + ".bak");
  if (Terminated()) return;
  rtl::RenameFile(base + ".tmp", base + ".ini");
  if (Terminated()) return;
  rtl::DeleteFile(base + ".bak");
}

// Called with lock_ held, as it reads failList_.
void TCacheWebUrlThread::WriteFailList() { failList_.SaveToFile(folder_ + "FailList.txt"); }

bool TCacheWebUrlThread::InFailList(const std::string& url) {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  return failed_.count(url) > 0;
}

// ---- the program's cache ----

TWebCacheState& TWebCacheState::Default() {
  static TWebCacheState state;
  return state;
}

namespace {

bool AccountMayCache() {
  const TLoginAccountRecord& account = UserSettings().SavedAccount;
  return account.UserID != 0 && account.AllowCode != 0;
}

// An empty result tells the caller to use the live address. Online that is always the answer, and
// the call only queues the page for later; offline nothing is queued.
std::string CachedCopy(const std::string& Url, bool OfflineMode, bool asUrl) {
  TCacheWebUrlThread* cache = WebCacheState().Thread.get();
  if (!cache) return "";
  if (OfflineMode) {
    const std::string name = cache->ServedName(Url);
    if (name.empty()) return "";
    return (asUrl ? cache->FolderUrl() : cache->Folder()) + name;
  }
  if (AccountMayCache() && !rtl::StartsText("mivo://", Url)) cache->QueueUrl(Url, "");
  return "";
}

}  // namespace

void StartWebCache() {
  TWebCacheState& state = WebCacheState();
  // A second start keeps the running thread, since two of them would write the same index.
  if (state.Thread) return;
  state.Thread = std::make_unique<TCacheWebUrlThread>(ProgramState().DataRoot() + "temp/cache/", state.PictureHost);
  state.Thread->Start();
}

// Its last save finishes before the program goes on closing.
void StopWebCache() { WebCacheState().Thread.reset(); }

std::string CachedPageUrl(const std::string& Url, bool OfflineMode) { return CachedCopy(Url, OfflineMode, true); }

std::string CachedPagePath(const std::string& Url, bool OfflineMode) { return CachedCopy(Url, OfflineMode, false); }

std::string CacheProgressText() {
  TCacheWebUrlThread* cache = WebCacheState().Thread.get();
  // The text is empty when nothing can be cached, so no progress such as 12/40 appears for such an
  // account.
  if (!cache || !AccountMayCache()) return "";
  return rtl::Gbk("(离线进度 ") + std::to_string(cache->DoneCount.load()) + "/" +
         std::to_string(cache->TotalCount.load()) + ")";
}

}  // namespace vizu
