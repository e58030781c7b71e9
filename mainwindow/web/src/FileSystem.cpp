/*
 * Downloads queued lessons one at a time and finishes each on arrival. AddToQueue collects lesson
 * ids, and repeated calls to Poll drive the rest: it reports pending ids, waits for a running
 * transfer or conversion, and lets StartNext take the head of the queue. The transfer's events
 * come back through DownloadProgress and DownloadDone, which tell the window through OnState.
 * CurrentId names the lesson in hand and holds back the next one until it is 0 again.
 */
#include "mainwindow/FileSystem.h"

#include <exception>

#include "book/BookListFile.h"
#include "study/LessonDownloads.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/ThreadCheck.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

TFileSystem& TFileSystem::Default() {
  static TFileSystem queue;
  return queue;
}

TFileSystem::~TFileSystem() {
  *self_ = nullptr;
  // The transfer frees itself once it has stopped; its completion finds no queue.
  if (transfer_) transfer_->Terminate();
}

// Gives a row number counted from 1, so 0 can mean "not in the list" and callers subtract 1 to
// index. The search stops at the smaller of the stated count and the rows really held.
int32_t TFileSystem::IndexOfBook(int32_t LessonId) const {
  const auto& rows = BookListState().LessonRows;
  const int32_t count = std::min<int32_t>(BookListState().LessonRowCount, static_cast<int32_t>(rows.size()));
  for (int32_t k = 1; k <= count; ++k)
    if (rows[static_cast<size_t>(k - 1)].LessonId == LessonId) return k;
  return 0;
}

bool TFileSystem::AddToQueue(int32_t LessonId) {
  const int32_t row = IndexOfBook(LessonId);
  // State is read as a signed byte: 9, which DownloadDone sets, refuses the lesson, while 200
  // reads as -56 and lets it in.
  if (row == 0 || static_cast<int8_t>(BookListState().LessonRows[static_cast<size_t>(row - 1)].State) > 0) return false;
  const std::string id = std::to_string(LessonId);
  if (Queue.IndexOf(id) < 0 && LessonId != CurrentId) {
    Queue.Add(id);
    // The running lesson counts too: one in transfer and two waiting make 3. DownloadDone treats a
    // batch of exactly 1 differently.
    BatchSize = Queue.Count() + (CurrentId != 0 ? 1 : 0);
  }
  if (Paused) PendingIds += (PendingIds.empty() ? "" : ",") + id;
  return true;
}

void TFileSystem::RemoveFromQueue(int32_t LessonId) {
  if (LessonId == CurrentId && transfer_) transfer_->Terminate();
  const std::string id = std::to_string(LessonId);
  // Walks backwards so that a deletion doesn't shift entries still to be checked.
  for (int i = Queue.Count() - 1; i >= 0; --i)
    if (Queue[i] == id) Queue.Delete(i);
}

void TFileSystem::Report(int32_t NewState) {
  State = NewState;
  if (OnState) OnState(this);
}

void TFileSystem::Poll(TFileSystemStateEvent Handler) {
  ONLY_MAIN_THREAD();
  if (Paused) return;
  // The handler is the main window's one routine: kept from the first poll on, so a
  // batch collected before any download started is still reported.
  if (Handler) OnState = std::move(Handler);
  if (!PendingIds.empty()) {
    // The ids are cleared only after the report, so the handler can still read them. Downloads
    // wait for a later poll.
    Report(fsPendingList);
    PendingIds.clear();
    return;
  }
  if (transfer_ || (XaudioPlayerThread && XaudioPlayerThread->ConvertBusy)) return;
  if (State == fsSingleFinished && CurrentId > 0 && Queue.Empty()) {
    // CurrentId is still set during this report, so the handler can tell which lesson it is about.
    Report(fsSingleReported);
    State = fsIdle;
    CurrentId = 0;
    return;
  }
  if (CurrentId <= 0 && !Queue.Empty()) StartNext();
}

void TFileSystem::StartNext() {
  CurrentId = rtl::StrToIntDef(Queue[0], 0);
  Queue.Delete(0);
  const int32_t row = IndexOfBook(CurrentId);
  // The lesson has left the list since it was queued; it is dropped and a later poll takes the
  // next.
  if (row == 0) {
    CurrentId = 0;
    return;
  }
  const TLessonListRow& lesson = BookListState().LessonRows[static_cast<size_t>(row - 1)];
  std::string mirror;
  ChooseMediaMirror(mirror);
  TDownloadQueueRecord record;
  record.LessonID = lesson.LessonId;
  record.ListID = lesson.ListId;
  record.FileName = lesson.FileName;
  GetMirrorUrl(mirror, record.BaseUrl);
  record.FileSize = lesson.FileSize;
  record.NeedsUpdate = 1;
  ExpectedSize = lesson.FileSize;

  // The events reach the queue through a weak pointer to a pointer the destructor nulls, so an
  // event arriving after destruction does nothing.
  std::weak_ptr<TFileSystem*> self = self_;
  TLessonDownloadEvents events;
  events.OnDone = [self](int32_t handle, TDownloadHttpThread* sender, const std::string& target) {
    if (auto queue = self.lock(); queue && *queue) (*queue)->DownloadDone(handle, sender, target);
  };
  events.OnProgress = [self](int32_t handle, TDownloadHttpThread* sender, int32_t remaining) {
    if (auto queue = self.lock(); queue && *queue) (*queue)->DownloadProgress(handle, sender, remaining);
  };
  TDownloadHttpThread* started = nullptr;
  handle_ = StartLessonDownload(record, std::move(events), false, &started);
  // A zero handle means nothing was started. The id has already left the queue, so it isn't tried
  // again by itself.
  if (handle_ == 0) {
    CurrentId = 0;
    return;
  }
  transfer_ = started;
}

void TFileSystem::DownloadProgress(int32_t Handle, TDownloadHttpThread* Sender, int32_t Remaining) {
  // An event left over from an earlier transfer carries another handle and is ignored.
  if (Handle != handle_ || !transfer_) return;
  const int32_t percent = LessonDownloadPercent(Sender->Total, Remaining, ExpectedSize, TPercentRounding::Nearest);
  ProgressText = std::to_string(percent) + "%";
  Report(fsProgress);
}

void TFileSystem::DownloadDone(int32_t Handle, TDownloadHttpThread* Sender, const std::string& Target) {
  if (Handle != handle_ || !transfer_) return;
  // Cleared before any report, so a handler calling RemoveFromQueue can't terminate a transfer
  // that has already ended.
  transfer_ = nullptr;
  handle_ = 0;
  if (Sender->Status == hsOK && rtl::FileExists(Target)) {
    try {
      if (const int32_t row = IndexOfBook(CurrentId)) BookListState().LessonRows[static_cast<size_t>(row - 1)].State = 9;
      ConvertDownloadedLesson(Target);
      Report(fsDone);
      if (Queue.Empty() && BatchSize == 1)
        State = fsSingleFinished;
      else
        CurrentId = 0;
      return;
    } catch (const std::exception& e) {
      rtl::LogError(std::string("Lesson download: finishing failed: ") + e.what() + " Err");
    }
  }
  // A bad status, a missing file and an exception while finishing all end here.
  Report(fsFailed);
  CurrentId = 0;
}

}  // namespace vizu
