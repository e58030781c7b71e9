// The road of one item: the content URL's file downloaded whole into the work
// folder's Temp folder, its audio made the pane's PCM, its lesson read and entered.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Item.h"
#include "authoring/WaveConvert.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/ListNames.h"
#include "book/SentenceText.h"
#include "foundation/BookWavList.h"
#include "foundation/HttpThreads.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"

namespace itempane {

int32_t ContentIdOf(const std::string& url) {
  std::string value;
  vizu::GetUrlQueryValue(url, "ContentID", value);
  return value.empty() ? -1 : rtl::StrToIntDef(value, -1);
}

std::string ItemFileName(const std::string& url) {
  // The last component of the path before the query, cut at either separator so
  // that a name from outside stays in Temp.
  const std::string bare = vizu::BareFileName(url.substr(0, url.find('?')));
  return bare.empty() ? std::string() : rtl::ChangeFileExt(bare, ".mivo");
}

namespace {

// The Temp files the panes of this process are fetching or reading. A file in use
// cannot be deleted where the panes were first made, so a second pane fetching the
// same item took another name; here deletion succeeds, and the second fetch would
// pull the file from under the first.
std::mutex heldMutex;
std::set<std::string>& HeldItemFiles() {
  static std::set<std::string> held;
  return held;
}

bool HoldItemFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(heldMutex);
  return HeldItemFiles().insert(path).second;
}

// The item files of hosts that ended without removing them (a crash, a kill) go at
// the next start. Each host that fetches items into a Temp folder lists their names in
// a ledger of its own there and holds the folder's lock file shared while it lives. A
// start that gets the lock to itself, no other host being alive, removes what every
// ledger lists, and the ledgers; while another host lives, its files may be in use and
// the clearing waits for a later start. Only listed names go: the e-book pane keeps
// lesson copies in the same folder.
class TItemLedger {
 public:
  explicit TItemLedger(const std::string& temp) : temp_(temp) {
    rtl::ForceDirectories(temp_);
    lock_ = ::open((temp_ + ".items.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) return;
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) ClearLedgers();
    ::flock(lock_, LOCK_SH);
    const std::string own = temp_ + ".items-" + std::to_string(::getpid()) + "-" + std::to_string(rtl::Random(1 << 30));
    ledger_ = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  ~TItemLedger() {
    if (ledger_ >= 0) ::close(ledger_);
    if (lock_ >= 0) ::close(lock_);
  }
  TItemLedger(const TItemLedger&) = delete;
  TItemLedger& operator=(const TItemLedger&) = delete;

  // Before the file is made.
  void Note(const std::string& path) {
    if (ledger_ < 0) return;
    const std::string line = rtl::ExtractFileName(path) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(ledger_, line.data(), line.size());
  }
  // Every file it listed is gone.
  void Empty() {
    if (ledger_ >= 0 && ::ftruncate(ledger_, 0) != 0) rtl::Log("Item: its ledger cannot be emptied");
  }

 private:
  void ClearLedgers() {
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(temp_, e)) {
      const std::string ledger = entry.path().filename().string();
      if (ledger.rfind(".items-", 0) != 0 || !entry.is_regular_file(e)) continue;
      std::ifstream in(entry.path());
      for (std::string name; std::getline(in, name);) {
        // A name, never a way out of the folder.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
        rtl::DeleteFile(temp_ + name);
        rtl::DeleteFile(rtl::ChangeFileExt(temp_ + name, ".mivos"));
      }
      std::filesystem::remove(entry.path(), e);
    }
  }

  std::string temp_;
  int lock_ = -1;
  int ledger_ = -1;
};

// One ledger per Temp folder for the life of the process (heldMutex held).
TItemLedger& LedgerOf(const std::string& temp) {
  static std::map<std::string, std::unique_ptr<TItemLedger>> ledgers;
  auto& ledger = ledgers[temp];
  if (!ledger) ledger = std::make_unique<TItemLedger>(temp);
  return *ledger;
}

}  // namespace

void TItem::OpenItemLedger() {
  std::lock_guard<std::mutex> lock(heldMutex);
  LedgerOf(State().DataFolder + "Temp/");
}

void TItem::ReleaseItemFile(std::string& path) {
  if (path.empty()) return;
  // Every item file goes once its pane is done with it: a page could otherwise fill
  // the learner's disk item by item.
  rtl::DeleteFile(path);
  rtl::DeleteFile(rtl::ChangeFileExt(path, ".mivos"));
  std::lock_guard<std::mutex> lock(heldMutex);
  HeldItemFiles().erase(path);
  // None held any more in its folder: the folder's ledger lists nothing left behind.
  const std::string temp = rtl::ExtractFilePath(path);
  if (std::none_of(HeldItemFiles().begin(), HeldItemFiles().end(),
                   [&](const std::string& held) { return rtl::ExtractFilePath(held) == temp; }))
    LedgerOf(temp).Empty();
  path.clear();
}

void TItem::ReleaseItemFiles() {
  ReleaseItemFile(heldFile_);
  ReleaseItemFile(shownFile_);
}

bool TItem::DownloadItem(const std::string& url) {
  values_.ContentID = ContentIdOf(url);
  const std::string name = ItemFileName(url);
  if (name.empty()) return false;
  // The item on its way before this one is given up, and its part with it; the item
  // shown stays until this one takes its place.
  download_.Drop();
  ReleaseItemFile(heldFile_);
  fetchFailed_ = false;
  const std::string temp = State().DataFolder + "Temp/";
  std::string target = temp + name;
  for (int n = rtl::Random(100); !HoldItemFile(target); ++n) target = temp + std::to_string(n) + name;
  heldFile_ = target;
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    LedgerOf(temp).Note(target);
  }
  if (rtl::FileExists(target)) rtl::DeleteFile(target);
  auto file = rtl::TFileStream::TryOpen(target, rtl::TFileMode::Create);
  if (!file) throw std::runtime_error("the item file " + target + " cannot be made");
  AddLogLine("TDownloadHttpThread.Create " + url);
  // The file is the transfer's; every byte is written when it ends.
  vizu::TDownloadHttpThread& transfer = download_.Make(url, std::move(file), [this](vizu::TDownloadHttpThread& done) {
    Enter([&] {
      if (done.Status != vizu::hsOK)
        AddLogLine("TDownloadHttpThread " + done.Url + " ended with status " + std::to_string(done.Status));
      WavFileDowned(done);
      ItemArrived();
    });
  });
  transfer.Tag = target;
  transfer.HexMode = vizu::ClientSettings().ClientHexDownload;
  download_.Start();
  return false;
}

void TItem::WavFileDowned(vizu::TDownloadHttpThread& transfer) {
  const std::string target = transfer.Tag;
  if (target != heldFile_) return;
  if (transfer.Status != vizu::hsOK) {
    // Refused, cut off past its bound or stalled: what came of it goes at once.
    ReleaseItemFile(heldFile_);
    return FetchFailed();
  }
  // The item in takes the place of the one shown, whose file goes.
  ReleaseItemFile(shownFile_);
  shownFile_ = std::move(heldFile_);
  heldFile_.clear();
  if (CheckWordFile(target)) return OpenWordItem(target);
  if (!NormaliseItemFile(target)) {
    // Its lesson data would not lie where the file says: the item cannot be read.
    ReleaseItemFile(shownFile_);
    vizu::ChiShowMessage(rtl::Gbk("无法打开数据文件"));
    return;
  }
  // The item before goes: its lesson's tables are freed before the next is read.
  if (vizu::StudyState().CurLessonIndex > 0) vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
  vizu::TWavFileNamesList& books = vizu::BookWavState().WavFileNames;
  books.Clear();
  books.Add(target);
  vizu::InitLessonDirectory();
  vizu::ReadBookDirectory(0);
  if (vizu::LessonState().BokInfos->Count == 0) return;
  vizu::StudyState().CurLessonIndex = 1;
  EnterCurBok(0);
  ItemShown();
}

bool TItem::NormaliseItemFile(const std::string& target) {
  const std::string converted = rtl::ChangeFileExt(target, ".mivos");
  if (rtl::FileExists(converted)) rtl::DeleteFile(converted);
  vizu::TWaveFormatInfo pcm;
  vizu::MakePcmFormat(2, pcm);
  std::string error;
  const vizu::TWaveConvertResult result =
      vizu::ConvertWavFormat(target, converted, pcm, vizu::TWaveConvertOptions::Item(), &error);
  if (!error.empty()) AddLogLine("ConvertWavFormat " + error);
  rtl::DeleteFile(target);
  rtl::RenameFile(converted, target);
  return result != vizu::TWaveConvertResult::MissesData;
}

}  // namespace itempane
