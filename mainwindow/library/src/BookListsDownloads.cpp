// The lessons the book table's Download button fetches: the ticked rows (and the
// selected one) that are not on this machine or are outdated, one transfer after
// another from the download mirror into Download/, each finished package handed to
// the conversion form. Progress shows in the table's usage column.
#include <QTableWidget>
#include <cstdio>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/BookShelf.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// The pause between two transfers; the main thread goes on meanwhile.
constexpr int kDownloadPauseMs = 4000;

}  // namespace

void TBookLists::AppendDownloadCandidates(int32_t ExceptLessonId) {
  TBookTableState& t = BookTableState();
  const std::string baseUrl = DownloadBaseUrl().substr(0, 100);
  for (int32_t k = 1; k <= BookListState().LessonRowCount; ++k) {
    TLessonListRow* row = LessonRow(k);
    if (!row || !(row->Selected || k == SelectedBookRow()) || !RowNeedsDownload(k)) continue;
    if (row->LessonId == ExceptLessonId) continue;
    TDownloadQueueRecord record;
    record.LessonID = row->LessonId;
    record.ListID = row->ListId;
    record.FileName = row->FileName.substr(0, 50);
    record.NeedsUpdate = RowOutdated(k) ? 1 : 0;
    record.FileSize = row->FileSize;
    record.BaseUrl = baseUrl;
    record.Progress = -1;
    // An outdated book file is left behind: the row waits for the new one.
    if (row->DirIndex > 0 && record.NeedsUpdate) row->DirIndex = 0;
    ++t.QueueCount;
    t.DownloadQueue.resize(static_cast<size_t>(t.QueueCount) + 1);
    t.DownloadQueue[static_cast<size_t>(t.QueueCount)] = record;
  }
}

void TBookLists::VekButton_DownloadClick() {
  if (PackageConverting()) return;
  shelf_->VekButton_MyBook_CancelClick();
  TBookTableState& t = BookTableState();
  const TLessonListRow* first = LessonRow(1);
  if (t.QueueCount >= 0 && first && first->ListId == t.DownloadQueue[0].ListID) {
    // The running transfer goes on; what waits behind it is chosen anew.
    t.QueueCount = 0;
    t.DownloadQueue.resize(1);
    AppendDownloadCandidates(t.DownloadQueue[0].LessonID);
    return;
  }
  auto nothingToFetch = [&] {
    if (!BookRequestState().BatchMode) ChiShowMessage(rtl::Gbk("请先选择要下载的段落。"));
    t.QueueCount = -1;
    ReleaseStartGuard();
  };
  const int32_t running = t.QueueCount;
  t.QueueCount = 0;
  t.DownloadQueue.resize(1);
  AppendDownloadCandidates(0);
  if (t.QueueCount == 0) {
    (void)running;
    return nothingToFetch();
  }
  if (t.QueueCount == 1) {
    if (BookRequestState().RequestedLessonId <= 0) BookRequestState().RequestedLessonId = t.DownloadQueue[1].LessonID;
  } else {
    BookRequestState().RequestedLessonId = 0;
  }
  StartNextDownload(true);
}

void TBookLists::StartNextDownload(bool DiscTest) {
  TBookTableState& t = BookTableState();
  while (t.QueueCount > 0) {
    t.DownloadQueue.erase(t.DownloadQueue.begin());
    --t.QueueCount;
    if (DiscTest && !window_.InstalledDiscListId().empty()) {
      char listId[16];
      std::snprintf(listId, sizeof listId, "%04d", BookListState().OpenBookList.Header.ListId);
      // The lessons of a list installed from a course disc come from the disc.
      if (window_.InstalledDiscListId() == listId) break;
    }
    TDownloadQueueRecord& record = t.DownloadQueue[0];
    if (DiscTest) record.Progress = 0;
    TLessonDownloadEvents events;
    events.OnDone = [this, alive = std::weak_ptr<bool>(alive_)](int32_t handle, TDownloadHttpThread* sender,
                                                                const std::string& target) {
      if (auto a = alive.lock(); a && *a) WavFileDowned(handle, sender, target);
    };
    events.OnProgress = [this, alive = std::weak_ptr<bool>(alive_)](int32_t handle, TDownloadHttpThread* sender,
                                                                    int32_t remaining) {
      if (auto a = alive.lock(); a && *a) WavFileState(handle, sender, remaining);
    };
    TDownloadHttpThread* started = nullptr;
    record.ThreadHandle = StartLessonDownload(record, std::move(events), ClientSettings().ClientHexDownload, &started);
    if (record.ThreadHandle == 0) continue;  // no file for it: the next one
    ActiveDownload = started;
    DrawGrid_BookList->viewport()->update();
    return;
  }
  // Nothing runs: the queue is idle, and a Start that handed its row over may be
  // pressed again.
  t.QueueCount = -1;
  t.DownloadQueue[0].ThreadHandle = 0;
  ReleaseStartGuard();
  DrawGrid_BookList->viewport()->update();
}

void TBookLists::DownloadBeforeQueue(const TDownloadQueueRecord& record) {
  TBookTableState& t = BookTableState();
  if (t.QueueCount >= 0) ActiveDownload = nullptr;
  t.QueueCount = 1;
  t.DownloadQueue.resize(2);
  t.DownloadQueue[1] = record;
  StartNextDownload(false);
}

void TBookLists::WavFileDowned(int32_t Handle, TDownloadHttpThread* Sender, const std::string& Target) {
  TBookTableState& t = BookTableState();
  TDownloadQueueRecord& record = t.DownloadQueue[0];
  if (Handle <= 0 || record.ThreadHandle != Handle) return;  // a transfer the queue has left behind
  ActiveDownload = nullptr;
  const bool arrived = Sender->Status == hsOK && rtl::FileExists(Target);
  if (arrived) {
    try {
      for (int32_t k = 1; k <= BookListState().LessonRowCount; ++k)
        if (LessonRow(k)->LessonId == record.LessonID) {
          LessonRow(k)->State = 9;
          break;
        }
      DrawGrid_BookList->viewport()->update();
      window_.MarkIntakeStep(5);
      ConvertDownloadedLesson(Target, *bookTableHandle_, 0);
    } catch (const std::exception& e) {
      rtl::LogError(std::string("Lesson download: the package was not handed over: ") + e.what() + " Err");
    }
  } else if (Sender->Status != hsOK) {
    if (!BookRequestState().BatchMode) ChiShowMessage(rtl::Gbk("无法连接到网络。"));
    t.QueueCount = -1;
    record.Progress = -1;
    ReleaseStartGuard();
    DrawGrid_BookList->viewport()->update();
    return;
  }
  if (t.QueueCount == 0) {
    t.QueueCount = -1;
    ReleaseStartGuard();
  }
  if (t.QueueCount > 0) {
    TimerDownloadPause.SetInterval(kDownloadPauseMs);
    TimerDownloadPause.SetOnTimer([this](rtl::TTimer* timer) {
      timer->SetEnabled(false);
      if (BookTableState().QueueCount > 0) StartNextDownload(false);
    });
    TimerDownloadPause.SetEnabled(false);
    TimerDownloadPause.SetEnabled(true);
  }
}

void TBookLists::WavFileState(int32_t Handle, TDownloadHttpThread* Sender, int32_t Value) {
  TDownloadQueueRecord& record = BookTableState().DownloadQueue[0];
  if (Handle <= 0 || record.ThreadHandle != Handle) return;
  record.Progress = LessonDownloadPercent(Sender->Total, Value, record.FileSize, TPercentRounding::Truncate);
  DrawGrid_BookList->viewport()->update();
}

}  // namespace vizu
