#pragma once
// The queue of lessons whose audio the book pages asked for: one download at a
// time, from the media mirror of the open list, into the Download folder, each
// finished package handed to the conversion form. The main window polls it from
// a timer and hears of every change through one state handler.
//
// Everything runs on the main thread: the polls, the transfer's completion and its
// progress (which the transfer hands over itself).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/HttpThreads.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

class TFileSystem;
using TFileSystemStateEvent = std::function<void(TFileSystem* Sender)>;

// State numbers the handler reads.
enum : int32_t {
  fsIdle = 0,
  fsProgress = 1,        // ProgressText holds "n%"
  fsDone = 2,            // the package is handed to the conversion form
  fsFailed = 3,
  fsPendingList = 4,     // PendingIds holds the ids added while paused (the handler clears it)
  fsSingleFinished = 5,  // the one queued lesson is done; the next poll reports 6
  fsSingleReported = 6,
};

class TFileSystem {
 public:
  // The program's queue (FileSystem()); a test installs its own.
  static TFileSystem& Default();
  TFileSystem() = default;
  ~TFileSystem();
  TFileSystem(const TFileSystem&) = delete;
  TFileSystem& operator=(const TFileSystem&) = delete;

  rtl::TStringList Queue;   // lesson ids waiting, as decimal text
  int32_t CurrentId = 0;    // the lesson downloading or just finished; 0 = none
  TFileSystemStateEvent OnState;
  int32_t State = fsIdle;
  std::string ProgressText;
  int32_t ExpectedSize = 0;  // KB, the lesson row's size
  std::string PendingIds;    // ids added while paused, joined with ","
  bool Paused = false;       // set by the main window while it adds a batch
  int32_t BatchSize = 0;

  // The number (from 1) of the first lesson row with this id; 0 when none.
  int32_t IndexOfBook(int32_t LessonId) const;
  // False for a lesson that is not among the rows or whose audio is on this machine.
  bool AddToQueue(int32_t LessonId);
  // Stops the lesson's running download (reported as failed) and drops it from the queue.
  void RemoveFromQueue(int32_t LessonId);
  // One step of the main window's download timer; Handler is called at every change.
  void Poll(TFileSystemStateEvent Handler);

  bool Downloading() const { return transfer_ != nullptr; }

 private:
  void StartNext();
  void Report(int32_t NewState);
  void DownloadProgress(int32_t Handle, TDownloadHttpThread* Sender, int32_t Remaining);
  void DownloadDone(int32_t Handle, TDownloadHttpThread* Sender, const std::string& Target);

  TDownloadHttpThread* transfer_ = nullptr;
  int32_t handle_ = 0;  // of the running transfer; completions of others are stale
  // Completions that arrive after the queue is gone find it cleared.
  std::shared_ptr<TFileSystem*> self_ = std::make_shared<TFileSystem*>(this);
};

inline TFileSystem& FileSystem() { return rtl::TInstalled<TFileSystem>::Get(); }

}  // namespace vizu
