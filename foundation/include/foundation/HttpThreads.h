#pragma once
// Every request to the product's web services runs on a thread of its own: a GET
// into a stream, a multipart file upload, or a form POST. The creator sets the
// fields it wants (OnProgress, Tag, HexMode, SyncProgress) and then calls Start();
// the completion OnDone runs on the main thread, after which the thread frees
// itself (and its stream, when it has no OnDone).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/Streams.h"
#include "rtl/Threads.h"

namespace vizu {

class THttpThread;
using THttpDoneEvent = std::function<void(THttpThread* Sender)>;
using THttpProgressEvent = std::function<void(THttpThread* Sender, int32_t Zero, int32_t Remaining)>;

// Status values of a transfer.
enum : uint8_t {
  hsOK = 0,              // a 2xx reply, received whole
  hsNotOK = 1,           // a reply outside 200..299 (also the value while running)
  hsNoSession = 2,       // no session, or its named proxy could not be used
  hsNoConnection = 3,    // the server could not be reached
  hsNoRequest = 4,       // the request could not be formed
  hsSendFailed = 5,      // the request could not be sent, or no reply came
  hsIncomplete = 6,      // the body was not sent or received in full, or the transfer was stopped
};

// The agent name every session is opened with.
extern const char* const kHttpUserAgent;

// The one transfer policy: every transfer is bounded in size and in time, so no
// server (nor a page that names its address) can fill the memory or the disk, or
// hold its caller without end. A transfer starts with the limits of a file; one
// that fetches a reply of a few lines, or a whole lesson, says so (UseLimits).
enum class TTransferKind : uint8_t {
  Reply,   // a service's answer of a few lines: a log-in, a poll, a list of names
  File,    // a list, a page, a picture, a sound
  Lesson,  // a lesson's package or a recording
};
struct TTransferLimits {
  int64_t MaxBytes;    // the reply, announced or received; past it the transfer ends incomplete
  int32_t ConnectMs;   // to make the connection
  int32_t StallMs;     // without a byte either way
  int32_t DeadlineMs;  // the whole exchange
};

// The transfers' shared state. The program has one (TransferState()); Reset gives
// the values at start.
struct TTransferState {
  static TTransferState& Default();
  void Reset() { *this = TTransferState{}; }

  // Host names whose downloads go through the current room server as their proxy;
  // filled by the room server probe in ascending order. Guarded by its own lock.
  rtl::TThreadList<std::string> ProxiedHostNames{};
  // Time without any transfer activity after which a blocking transfer gives up
  // (0.001 day = 86.4 s), and the pause after giving up (seconds).
  rtl::TDateTime TransferInactivityLimit = 0.001;
  int32_t TransferGiveUpPause = 5;
  // The limits of each kind of transfer, read when a transfer is made.
  TTransferLimits ReplyLimits{int64_t{1} << 20, 10000, 15000, 30000};
  TTransferLimits FileLimits{int64_t{64} << 20, 15000, 30000, 10 * 60000};
  TTransferLimits LessonLimits{int64_t{4} << 30, 15000, 60000, 6 * 3600000};
  // A folder bounded as a whole (a pane's Temp, where a page's items are fetched): a
  // download into a file there ends incomplete once the folder would hold more than
  // BoundedFolderBytes, counted on the disk before it starts and after each megabyte
  // it writes. "": none. Set before any transfer runs.
  std::string BoundedFolder;
  int64_t BoundedFolderBytes = int64_t{256} << 20;
  const TTransferLimits& LimitsOf(TTransferKind kind) const {
    return kind == TTransferKind::Reply ? ReplyLimits : kind == TTransferKind::Lesson ? LessonLimits : FileLimits;
  }
};

inline TTransferState& TransferState() { return rtl::TInstalled<TTransferState>::Get(); }

// How a caller's transfers run. The program's: every transfer on its thread,
// waited for with the message loop, three attempts of the blocking helpers. A
// pane's: a GET or an upload runs to its end on the calling thread before Run
// returns, the helpers make one attempt, the upload form announces a size limit
// first and has no closing "--", and its reply budget is spent in steps of 1000.
// The form POST runs on its thread in both.
struct TTransferProfile {
  bool RunInCall = false;
  int32_t Attempts = 3;
  bool PaneUploadForm = false;
  int32_t ReplyPieceCost = 10000;  // taken from the upload's reply budget per piece
  bool PauseAfterGiveUp = true;    // the pause before the next attempt
};
TTransferProfile ProgramTransferProfile();
TTransferProfile PaneTransferProfile();
// The profile of the state in force: a pane's under the pane's content rules.
TTransferProfile CurrentTransferProfile();

// Binary search of ProxiedHostNames, letter case ignored.
bool IsProxiedHost(const std::string& Host);

// The parts of a transfer URL: "http://" (port 80) or "https://" (port 443) removed,
// Host up to the first "/", ObjectPath from it on, a port after ":" in the host.
void SplitHttpUrl(const std::string& Url, std::string& Host, int32_t& Port, std::string& ObjectPath, bool& Https);
// The path of a hex-coded download for ObjectPath (unchanged unless it names a
// ".mivo" file).
std::string HexDownloadPath(const std::string& ObjectPath);

// The stream of a transfer has one owner: the caller, who passes a plain pointer and
// keeps it alive until OnDone, or the thread, to which it is handed as a
// std::unique_ptr and which frees it when it goes, after OnDone.
class THttpStreamRef {
 public:
  THttpStreamRef(rtl::TStream* borrowed) : stream_(borrowed) {}  // NOLINT: a plain pointer is the common case
  THttpStreamRef(std::nullptr_t) {}                                // NOLINT
  template <class T>
  THttpStreamRef(std::unique_ptr<T> owned) : stream_(owned.get()), owned_(std::move(owned)) {}  // NOLINT

 private:
  friend class THttpThread;
  rtl::TStream* stream_ = nullptr;
  std::unique_ptr<rtl::TStream> owned_;
};

class THttpThread : public rtl::TThread {
 public:
  ~THttpThread() override;

  std::string Url;
  rtl::TStream* Stream;  // see THttpStreamRef for who owns it
  uint8_t Status = 1;
  THttpDoneEvent OnDone;
  THttpProgressEvent OnProgress;  // runs on the transfer thread: record simple values only
  std::string Host;
  int32_t Port = 80;
  std::string ObjectPath;

  // Transfer thread objects not yet freed (fire-and-forget ones included).
  static int32_t LiveThreads();

  // Instead of Start: the work on the calling thread, then OnDone, then the object
  // frees itself; it is gone when Run returns.
  void Run();

  // Taken from the state in force when the transfer was made.
  TTransferProfile Profile;
  // The limits in force (those of net::THttpRequest; 0: none), a file's unless the
  // creator names its kind before Start.
  int32_t ConnectTimeoutMs = 0;
  int32_t StallTimeoutMs = 0;
  int32_t DeadlineMs = 0;
  // A reply longer than MaxBytes (announced or received) ends incomplete.
  int64_t MaxBytes = 0;
  void UseLimits(TTransferKind kind);
  void UseLimits(const TTransferLimits& limits);

 protected:
  THttpThread(const std::string& Url, THttpStreamRef Stream, THttpDoneEvent OnDone);
  void Execute() final;
  virtual void Work() = 0;
  virtual void Progress(int32_t Remaining);
  bool Https = false;
  std::string ProductDomainCopy;  // taken on the creating thread
  std::string UsableProxy(const std::string& Proxy) const;

 private:
  bool ran_ = false;
  std::unique_ptr<rtl::TStream> ownedStream_;
};

class TDownloadHttpThread : public THttpThread {
 public:
  // SegmentLoop, MapFileName and Flag10 are accepted and have no effect.
  TDownloadHttpThread(const std::string& Url, THttpStreamRef Stream, THttpDoneEvent OnDone, bool Reload,
                      bool SegmentLoop, const std::string& MapFileName, const std::string& Proxy, bool Flag10);

  bool Reload;
  std::string Proxy;
  std::string Tag;
  bool HexMode = false;
  bool SyncProgress = false;  // OnProgress on the main thread
  int32_t Total = 0;          // the reply's Content-Length, 0 when absent
  int32_t Remaining = 0;

 protected:
  void Work() override;
  void Progress(int32_t Remaining) override;

 private:
  // Taken on the creating thread: the bounded folder its file lies in, and its bound.
  std::string BoundedFolder_;
  int64_t BoundedFolderBytes_;
};

class TUpLoadHttpThread : public THttpThread {
 public:
  TUpLoadHttpThread(const std::string& Url, THttpStreamRef Stream, THttpDoneEvent OnDone, const std::string& PartType,
                    const std::string& FileName);

  std::string FileName;
  std::string PartType;
  std::string ReplyText;

  static constexpr const char* kBoundary = "-----------------------------08546786412799";
  static constexpr const char* kPaneBoundary = "---------------------------7d52de522089a";
  // The form around the file: field "file_Targ" for an ".ASP" page, else "userfile".
  // Quotes and line breaks are left out of the names and the type, so a name can
  // neither end its field nor add a header.
  struct TForm {
    std::string Boundary, Head, Tail;
  };
  static TForm MakeForm(const TTransferProfile& profile, const std::string& objectPath, const std::string& fileName,
                        const std::string& partType);

 protected:
  void Work() override;
};

class TPostHttpThread : public THttpThread {
 public:
  TPostHttpThread(const std::string& Url, const std::string& PostData, THttpStreamRef Stream, THttpDoneEvent OnDone,
                  const std::string& Proxy);

  std::string PostData;
  std::string Proxy;

 protected:
  void Work() override;
};

}  // namespace vizu
