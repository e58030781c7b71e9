/*
 * Turns event-driven HTTP threads into calls that return once the transfer is over. The request
 * methods of TStreamDownload_Class create a thread whose completion handler records the outcome
 * and clears Busy, then pass it to RunTransfer, which runs it in the call or handles messages
 * until Busy drops. The free functions put a retry loop around one such object, with the number of
 * tries taken from the current transfer profile. HttpGetAsync is the exception: it starts its
 * thread and returns without waiting.
 */
#include "foundation/BlockingTransfers.h"

#include <algorithm>
#include <memory>

#include "rtl/Paths.h"
#include "rtl/Services.h"

namespace vizu {

namespace {

// Longest single wait, so the silence test in RunTransfer and the end test in WaitSeconds still
// come round when no message arrives.
constexpr int kWaitStepMs = 50;

int32_t Attempts() { return CurrentTransferProfile().Attempts; }

}  // namespace

void TStreamDownload_Class::GetDone(THttpThread* Sender) {
  Success = Sender->Status == hsOK;
  // Cleared last, because the waiting loop takes a false Busy as leave to return and its caller
  // reads Success straight away.
  Busy = false;
}

void TStreamDownload_Class::PostDone(THttpThread* Sender) { GetDone(Sender); }

void TStreamDownload_Class::UploadDone(THttpThread* Sender) {
  Success = Sender->Status == hsOK;
  // The cast holds because only UploadStreamToList installs this handler, and it does so on a
  // TUpLoadHttpThread. The text is copied now since the thread object is freed after its
  // completion.
  ReplyText = static_cast<TUpLoadHttpThread*>(Sender)->ReplyText;
  Busy = false;
}

void TStreamDownload_Class::NoteActivity(THttpThread*, int32_t, int32_t) { LastActivity = rtl::Now(); }

// True once the completion has run; false when the transfer was given up.
bool TStreamDownload_Class::RunTransfer(THttpThread* thread) {
  // Reset before the thread runs: a run in the call completes inside Run, and a later reset would
  // wipe out its result.
  Busy = true;
  Success = false;
  LastActivity = rtl::Now();
  thread->OnProgress = [this](THttpThread* s, int32_t z, int32_t r) { NoteActivity(s, z, r); };
  // A pane's GET and upload are over, completion included, when Run returns; its form
  // POST waits on its thread as the program's does.
  const bool pause = thread->Profile.PauseAfterGiveUp;
  if (thread->Profile.RunInCall && !dynamic_cast<TPostHttpThread*>(thread)) {
    // Run deletes the thread before it returns, so the pointer must not be used after this.
    thread->Run();
    return true;
  }
  thread->Start();
  rtl::ProcessMessages();
  // The loop waits for the transfer's next event, a step at most: the steps measure
  // how long it has been silent.
  while (Busy) {
    rtl::Services().WaitMessage(kWaitStepMs);
    if (!Busy) break;  // the thread has freed itself
    // NoteActivity renews LastActivity at each progress report, so this limits silence and not
    // total time: a slow transfer that keeps reporting goes on.
    if (rtl::Now() - LastActivity.load() > TransferState().TransferInactivityLimit) {
      // Only a request: Work sees it through StopRequested, and the completion handler, which
      // captures this object, is still to come.
      thread->Terminate();
      // Its completion (and so the end of the thread) must come before this object
      // can go: wait for it without letting the step clock run on.
      rtl::ProcessMessagesUntil([this] { return !Busy; });
      // Uses the copy taken before the start, as the thread may have been freed by now.
      if (pause) WaitSeconds(TransferState().TransferGiveUpPause);
      return false;
    }
  }
  return true;
}

bool TStreamDownload_Class::DownloadToStream(const std::string& Url, rtl::TStream* Stream, bool HexMode,
                                             TTransferKind Kind) {
  // The thread writes into the caller's Stream, which must live until the completion. RunTransfer
  // ensures that by not returning earlier, even when it gives up.
  auto* thread = new TDownloadHttpThread(Url, Stream, [this](THttpThread* s) { GetDone(s); }, true, false, "", "",
                                         true);
  thread->HexMode = HexMode;
  thread->UseLimits(Kind);
  // Both parts are needed: RunTransfer says only that the completion ran, while Success says how
  // the request ended.
  return RunTransfer(thread) && Success;
}

bool TStreamDownload_Class::PostToList(const std::string& Url, const std::string& PostData,
                                       rtl::TStringList& ReplyList) {
  auto reply = std::make_unique<rtl::TMemoryStream>();
  auto* thread = new TPostHttpThread(Url, PostData, reply.get(), [this](THttpThread* s) { PostDone(s); }, "");
  thread->UseLimits(TTransferKind::Reply);
  // A transfer given up leaves ReplyList as it was. One that completed with a bad status still
  // loads the body received, then returns false.
  if (!RunTransfer(thread)) return false;
  reply->SetPosition(0);
  ReplyList.LoadFromStream(*reply);
  return Success;
}

bool TStreamDownload_Class::UploadStreamToList(const std::string& Url, rtl::TStream* Stream,
                                               rtl::TStringList& ReplyList, const std::string& PartType,
                                               const std::string& FileName) {
  ReplyText.clear();
  // A retry gets the same stream, left wherever the last try stopped reading.
  if (Stream) Stream->SetPosition(0);
  auto* thread =
      new TUpLoadHttpThread(Url, Stream, [this](THttpThread* s) { UploadDone(s); }, PartType, FileName);
  if (!RunTransfer(thread)) return false;
  ReplyList.Clear();
  // The whole reply becomes one entry, line breaks included, unlike PostToList, which loads it as
  // lines.
  ReplyList.Add(ReplyText);
  return Success;
}

bool TStreamDownload_Class::UploadFileToList(const std::string& Url, const std::string& Path,
                                             rtl::TStringList& ReplyList, const std::string& PartType,
                                             const std::string& FileName) {
  rtl::TFileStream file(Path, rtl::TFileMode::OpenRead);
  return UploadStreamToList(Url, &file, ReplyList, PartType, FileName);
}

void HttpGetToList(const std::string& Url, rtl::TStringList& List, bool NoRetry) {
  TStreamDownload_Class download;
  rtl::TMemoryStream body;
  for (int attempt = 0; attempt < (NoRetry ? 1 : Attempts()); ++attempt) {
    // Bytes of a failed try must not stand in front of the next one's.
    body.Clear();
    if (download.DownloadToStream(Url, &body, false, TTransferKind::Reply)) {
      body.SetPosition(0);
      List.LoadFromStream(body);
      return;
    }
  }
  // All tries failed: an empty list is what the caller sees of it.
  List.Clear();
}

void HttpGetToFile(const std::string& Url, const std::string& FileName) {
  if (rtl::FileExists(FileName)) rtl::DeleteFile(FileName);
  // An old file that could not be deleted is left untouched and nothing is fetched.
  if (rtl::FileExists(FileName)) return;
  bool ok = false;
  {
    rtl::TFileStream file(FileName, rtl::TFileMode::Create);
    TStreamDownload_Class download;
    for (int attempt = 0; attempt < Attempts() && !ok; ++attempt) {
      // Truncated for each try, or a shorter second body would keep the tail of the first.
      file.SetSize(0);
      file.SetPosition(0);
      ok = download.DownloadToStream(Url, &file);
    }
  }
  // The inner scope has closed the stream, so the partial file is deleted with no handle of ours
  // open on it.
  if (!ok) rtl::DeleteFile(FileName);
}

bool HttpPostToList(const std::string& Url, const std::string& PostData, rtl::TStringList& ReplyList) {
  TStreamDownload_Class post;
  for (int attempt = 0; attempt < Attempts(); ++attempt)
    if (post.PostToList(Url, PostData, ReplyList)) return true;
  return false;
}

bool HttpUploadStream(const std::string& Url, rtl::TStream* Stream, rtl::TStringList& ReplyList,
                      const std::string& PartType, const std::string& FileName) {
  TStreamDownload_Class upload;
  for (int attempt = 0; attempt < Attempts(); ++attempt)
    if (upload.UploadStreamToList(Url, Stream, ReplyList, PartType, FileName)) return true;
  return false;
}

bool HttpUploadFile(const std::string& Url, const std::string& Path, rtl::TStringList& ReplyList,
                    const std::string& PartType, const std::string& FileName) {
  TStreamDownload_Class upload;
  for (int attempt = 0; attempt < Attempts(); ++attempt)
    if (upload.UploadFileToList(Url, Path, ReplyList, PartType, FileName)) return true;
  return false;
}

void HttpGetAsync(const std::string& Url, const std::string& Proxy) {
  // With no completion handler the reply and status are dropped. The memory stream is handed over
  // with the thread, which frees itself, so there is nothing to wait for.
  auto* thread = new TDownloadHttpThread(Url, std::make_unique<rtl::TMemoryStream>(), nullptr, true, false, "", Proxy, true);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

void WaitSeconds(int32_t Seconds) {
  // In steps, as the transfers wait: what the loop does meanwhile keeps its pace.
  const uint64_t end = rtl::Services().TickMs() + static_cast<uint64_t>(std::max(Seconds, 0)) * 1000;
  for (uint64_t now = rtl::Services().TickMs(); now < end; now = rtl::Services().TickMs())
    rtl::Services().WaitMessage(static_cast<int>(std::min<uint64_t>(end - now, kWaitStepMs)));
}

}  // namespace vizu
