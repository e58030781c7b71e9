#include "foundation/BlockingTransfers.h"

#include <chrono>
#include <memory>
#include <thread>

#include "rtl/Paths.h"
#include "rtl/Services.h"

namespace vizu {

namespace {

constexpr int kWaitStepMs = 50;

int32_t Attempts() { return CurrentTransferProfile().Attempts; }

}  // namespace

void TStreamDownload_Class::GetDone(THttpThread* Sender) {
  Success = Sender->Status == hsOK;
  Busy = false;
}

void TStreamDownload_Class::PostDone(THttpThread* Sender) { GetDone(Sender); }

void TStreamDownload_Class::UploadDone(THttpThread* Sender) {
  Success = Sender->Status == hsOK;
  ReplyText = static_cast<TUpLoadHttpThread*>(Sender)->ReplyText;
  Busy = false;
}

void TStreamDownload_Class::NoteActivity(THttpThread*, int32_t, int32_t) { LastActivity = rtl::Now(); }

// True once the completion has run; false when the transfer was given up.
bool TStreamDownload_Class::RunTransfer(THttpThread* thread) {
  Busy = true;
  Success = false;
  LastActivity = rtl::Now();
  thread->OnProgress = [this](THttpThread* s, int32_t z, int32_t r) { NoteActivity(s, z, r); };
  // A pane's GET and upload are over, completion included, when Run returns; its form
  // POST waits on its thread as the program's does.
  const bool pause = thread->Profile.PauseAfterGiveUp;
  if (thread->Profile.RunInCall && !dynamic_cast<TPostHttpThread*>(thread)) {
    thread->Run();
    return true;
  }
  thread->Start();
  for (;;) {
    rtl::ProcessMessages();
    if (!Busy) return true;  // the thread has freed itself
    rtl::Services().Sleep(kWaitStepMs);
    if (rtl::Now() - LastActivity.load() > TransferState().TransferInactivityLimit) {
      thread->Terminate();
      // Its completion (and so the end of the thread) must come before this object
      // can go: wait for it without letting the step clock run on.
      while (Busy) {
        rtl::ProcessMessages();
        if (Busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (pause) WaitSeconds(TransferState().TransferGiveUpPause);
      return false;
    }
  }
}

bool TStreamDownload_Class::DownloadToStream(const std::string& Url, rtl::TStream* Stream, bool HexMode) {
  auto* thread = new TDownloadHttpThread(Url, Stream, [this](THttpThread* s) { GetDone(s); }, true, false, "", "",
                                         true);
  thread->HexMode = HexMode;
  return RunTransfer(thread) && Success;
}

bool TStreamDownload_Class::PostToList(const std::string& Url, const std::string& PostData,
                                       rtl::TStringList& ReplyList) {
  auto reply = std::make_unique<rtl::TMemoryStream>();
  auto* thread = new TPostHttpThread(Url, PostData, reply.get(), [this](THttpThread* s) { PostDone(s); }, "");
  if (!RunTransfer(thread)) return false;
  reply->SetPosition(0);
  ReplyList.LoadFromStream(*reply);
  return Success;
}

bool TStreamDownload_Class::UploadStreamToList(const std::string& Url, rtl::TStream* Stream,
                                               rtl::TStringList& ReplyList, const std::string& PartType,
                                               const std::string& FileName) {
  ReplyText.clear();
  if (Stream) Stream->SetPosition(0);
  auto* thread =
      new TUpLoadHttpThread(Url, Stream, [this](THttpThread* s) { UploadDone(s); }, PartType, FileName);
  if (!RunTransfer(thread)) return false;
  ReplyList.Clear();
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
    body.Clear();
    if (download.DownloadToStream(Url, &body)) {
      body.SetPosition(0);
      List.LoadFromStream(body);
      return;
    }
  }
  List.Clear();
}

void HttpGetToFile(const std::string& Url, const std::string& FileName) {
  if (rtl::FileExists(FileName)) rtl::DeleteFile(FileName);
  if (rtl::FileExists(FileName)) return;
  bool ok = false;
  {
    rtl::TFileStream file(FileName, rtl::TFileMode::Create);
    TStreamDownload_Class download;
    for (int attempt = 0; attempt < Attempts() && !ok; ++attempt) {
      file.SetSize(0);
      file.SetPosition(0);
      ok = download.DownloadToStream(Url, &file);
    }
  }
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
  auto* thread = new TDownloadHttpThread(Url, std::make_unique<rtl::TMemoryStream>(), nullptr, true, false, "", Proxy, true);
  thread->Start();
}

void WaitSeconds(int32_t Seconds) {
  for (int32_t i = 0; i < Seconds * 20; ++i) {
    rtl::Services().Sleep(kWaitStepMs);
    rtl::ProcessMessages();
  }
}

}  // namespace vizu
