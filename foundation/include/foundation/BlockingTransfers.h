#pragma once
// Transfers the main thread waits for, with the message loop kept running in
// 50 ms steps so the interface stays alive and completions arrive; a transfer that
// shows no activity for TransferInactivityLimit is stopped. Callers must tolerate
// re-entry through the message loop while they wait.
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/HttpThreads.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"

namespace vizu {

class TStreamDownload_Class {
 public:
  bool Success = false;
  bool Busy = false;
  std::atomic<rtl::TDateTime> LastActivity{0};  // written by the transfer thread
  std::string ReplyText;

  void GetDone(THttpThread* Sender);
  void PostDone(THttpThread* Sender);
  void UploadDone(THttpThread* Sender);
  void NoteActivity(THttpThread* Sender, int32_t Zero, int32_t Remaining);

  // HexMode: a file of the books' kind comes through the hex-coded download service.
  // Kind: the limits it runs under (a file's, or a reply's of a few lines).
  bool DownloadToStream(const std::string& Url, rtl::TStream* Stream, bool HexMode = false,
                        TTransferKind Kind = TTransferKind::File);
  bool PostToList(const std::string& Url, const std::string& PostData, rtl::TStringList& ReplyList);
  bool UploadStreamToList(const std::string& Url, rtl::TStream* Stream, rtl::TStringList& ReplyList,
                          const std::string& PartType, const std::string& FileName);
  // Raises rtl::EFileError when the file cannot be opened.
  bool UploadFileToList(const std::string& Url, const std::string& Path, rtl::TStringList& ReplyList,
                        const std::string& PartType, const std::string& FileName);

 private:
  bool RunTransfer(THttpThread* thread);
};

// The profile's attempts (one with NoRetry); List holds the body's lines, or nothing.
void HttpGetToList(const std::string& Url, rtl::TStringList& List, bool NoRetry = false);
// The profile's attempts into FileName; the file is gone when all fail. Raises
// rtl::EFileError when the file cannot be created.
void HttpGetToFile(const std::string& Url, const std::string& FileName);
bool HttpPostToList(const std::string& Url, const std::string& PostData, rtl::TStringList& ReplyList);
bool HttpUploadStream(const std::string& Url, rtl::TStream* Stream, rtl::TStringList& ReplyList,
                      const std::string& PartType, const std::string& FileName);
bool HttpUploadFile(const std::string& Url, const std::string& Path, rtl::TStringList& ReplyList,
                    const std::string& PartType, const std::string& FileName);
// A GET whose reply nobody reads; returns at once.
void HttpGetAsync(const std::string& Url, const std::string& Proxy);
// Seconds x 20 rounds of a 50 ms sleep and one pass of the message loop.
void WaitSeconds(int32_t Seconds);

}  // namespace vizu
