/*
 * Carries out HTTP downloads, uploads and form posts as threads that free themselves. The
 * constructor takes the current profile and default limits, and the creator adjusts limits, mode
 * and handlers before Start or Run. Execute then splits the URL and calls the derived Work, which
 * fills a request, moves data through the callbacks of net::HttpPerform and leaves the outcome in
 * Status. Last, OnTerminate hands the thread to OnDone while it still exists. Proxy hosts and
 * limits come from the shared TransferState.
 */
#include "foundation/HttpThreads.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>

#include "foundation/AppGlobals.h"
#include "net/Http.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace vizu {

TTransferState& TTransferState::Default() {
  static TTransferState state;
  return state;
}

const char* const kHttpUserAgent = "Vantorel";

namespace {

constexpr size_t kPiece = 8196;      // GET and upload pieces
constexpr size_t kPostPiece = 8192;  // POST reply pieces

// Atomic because threads are created and destroyed on different threads.
std::atomic<int32_t> gLiveThreads{0};

// Totals and progress are 32-bit: negative values become 0 and larger ones stop at 2147483647.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

uint8_t FailureStatus(net::THttpStage stage) {
  switch (stage) {
    case net::THttpStage::Session: return hsNoSession;
    case net::THttpStage::Connect: return hsNoConnection;
    case net::THttpStage::Request: return hsNoRequest;
    case net::THttpStage::Send: return hsSendFailed;
    default: return hsIncomplete;
  }
}

uint8_t ReplyStatus(int code) { return code >= 200 && code <= 299 ? hsOK : hsNotOK; }

std::string RequestUrl(bool https, const std::string& host, int32_t port, const std::string& objectPath) {
  // The port is written even when it is the scheme's default, and an empty path becomes a slash.
  return std::string(https ? "https://" : "http://") + host + ":" + std::to_string(port) +
         (objectPath.empty() ? "/" : objectPath);
}

// Hex text arrives in pieces of any length: an odd digit waits for the next piece.
class THexDecoder {
 public:
  std::string Decode(const char* data, size_t size) {
    // The piece "4A4" gives byte 0x4A and keeps the 4; a following "B" completes it to 0x4B. A
    // digit still waiting when the data ends is never decoded.
    std::string text = pending_ + std::string(data, size);
    pending_.clear();
    if (text.size() % 2) {
      pending_ = text.substr(text.size() - 1);
      text.pop_back();
    }
    std::string bytes(text.size() / 2, '\0');
    // The buffer is sized for every pair, then cut to the count that HexToBytes returns.
    bytes.resize(static_cast<size_t>(HexToBytes(text, bytes.data(), static_cast<int32_t>(bytes.size()))));
    return bytes;
  }

 private:
  std::string pending_;
};

// Copies the next piece of text (at most max bytes) to buf and moves sent past it.
int64_t CopyNext(const std::string& text, size_t& sent, char* buf, int64_t max) {
  // At the end of the text n is 0, which a ReadBody callback passes on as the end of the body.
  // sent must never exceed the size, or the unsigned subtraction would wrap.
  size_t n = std::min(text.size() - sent, static_cast<size_t>(max));
  std::copy_n(text.data() + sent, n, buf);
  sent += n;
  return static_cast<int64_t>(n);
}

// The bytes of the files in folder (not below it).
int64_t FolderBytes(const std::string& folder) {
  int64_t total = 0;
  std::error_code ignored;
  // With an error code given, a folder that cannot be opened yields an empty range and so 0 bytes.
  // A file whose size cannot be read is skipped.
  for (const auto& entry : std::filesystem::directory_iterator(rtl::OsPath(folder), ignored))
    if (entry.is_regular_file(ignored))
      if (const uintmax_t size = entry.file_size(ignored); size != static_cast<uintmax_t>(-1))
        total += static_cast<int64_t>(size);
  return total;
}

// The bounded folder a download's stream writes into, "" when it writes elsewhere.
std::string BoundedFolderOf(const rtl::TStream* stream) {
  const std::string& bounded = TransferState().BoundedFolder;
  const auto* file = dynamic_cast<const rtl::TFileStream*>(stream);
  // The bound applies only to file streams with a path, and only when a bounded folder is set.
  if (bounded.empty() || !file || file->Path().empty()) return "";
  const std::string folder = rtl::OsPath(rtl::ExtractFilePath(rtl::NormalizeSlashes(file->Path())));
  std::string own = rtl::OsPath(rtl::NormalizeSlashes(bounded));
  // The file's folder ends in a separator, so this side needs one too for the comparison to
  // succeed.
  if (!own.empty() && own.back() != '/') own += '/';
  // Only files directly in the folder match, in keeping with FolderBytes, which does not descend
  // either.
  return folder == own ? own : "";
}

bool WriteAll(rtl::TStream* stream, const std::string& bytes) {
  // Without a stream the data is discarded and counts as written; a short write is a failure.
  return !stream || stream->Write(bytes) == static_cast<int64_t>(bytes.size());
}

}  // namespace

TTransferProfile ProgramTransferProfile() { return {}; }

TTransferProfile PaneTransferProfile() {
  TTransferProfile p;
  // Makes RunTransfer do downloads and uploads inside the call instead of on a thread of their
  // own.
  p.RunInCall = true;
  p.Attempts = 1;
  p.PaneUploadForm = true;
  // Charged against the countdown in the upload's Work for each piece of reply.
  p.ReplyPieceCost = 1000;
  p.PauseAfterGiveUp = false;
  return p;
}

TTransferProfile CurrentTransferProfile() {
  return ProgramState().Rules == TContentRules::BookPane ? PaneTransferProfile() : ProgramTransferProfile();
}

bool IsProxiedHost(const std::string& Host) {
  auto& list = TransferState().ProxiedHostNames.LockList();
  // The binary search relies on the list being sorted by CompareText, without regard to case. In
  // another order, hosts that are in it could be missed.
  auto it = std::lower_bound(list.begin(), list.end(), Host,
                             [](const std::string& a, const std::string& b) { return rtl::CompareText(a, b) < 0; });
  bool found = it != list.end() && rtl::CompareText(*it, Host) == 0;
  // The result is settled before the unlock, since the iterator points into the shared list.
  TransferState().ProxiedHostNames.UnlockList();
  return found;
}

void SplitHttpUrl(const std::string& Url, std::string& Host, int32_t& Port, std::string& ObjectPath, bool& Https) {
  std::string rest = Url;
  Https = false;
  int32_t defaultPort = 80;
  if (rtl::StartsText("http://", rest)) {
    rest.erase(0, 7);
  } else if (rtl::StartsText("https://", rest)) {
    rest.erase(0, 8);
    Https = true;
    defaultPort = 443;
  }
  size_t slash = rest.find('/');
  // With no slash the whole rest is the host and the path stays empty. After the scheme, h:8443/a
  // gives host h, port 8443 and path /a.
  Host = rest.substr(0, slash);
  ObjectPath = slash == std::string::npos ? "" : rest.substr(slash);
  Port = defaultPort;
  if (size_t colon = Host.find(':'); colon != std::string::npos) {
    // A port that is not a number falls back to the scheme's default. The host is cut only after
    // the port has been read from it.
    Port = rtl::StrToIntDef(Host.substr(colon + 1), defaultPort);
    Host.resize(colon);
  }
}

// Sends a .mivo path to the script that serves it as hex text: /a/b.mivo?x=1 becomes
// /HexDownload.php?FileName=a/b.mivo, without its query. Any other path comes back unchanged,
// query included.
std::string HexDownloadPath(const std::string& ObjectPath) {
  std::string path = ObjectPath.substr(0, ObjectPath.find('?'));
  if (path.size() <= 5 || !rtl::EndsText(".mivo", path)) return ObjectPath;
  if (path[0] == '/') path.erase(0, 1);
  return "/HexDownload.php?FileName=" + path;
}

// ---- THttpThread ----

THttpThread::THttpThread(const std::string& url, THttpStreamRef stream, THttpDoneEvent onDone)
    : Url(url),
      Stream(stream.stream_),
      OnDone(std::move(onDone)),
      Profile(CurrentTransferProfile()),
      ProductDomainCopy(ProgramState().ProductDomain),
      ownedStream_(std::move(stream.owned_)) {
  ++gLiveThreads;
  // A starting value only: the creator or a derived constructor may replace it before the thread
  // runs.
  UseLimits(TTransferKind::File);
  FreeOnTerminate = true;
  // Runs on every way out, including a stop before Execute, so a caller waiting for OnDone is
  // always released. OnDone must not keep the pointer, as the thread is freed afterwards.
  OnTerminate = [this](rtl::TThread*) {
    // Stopped before its work began: nothing was transferred.
    if (!ran_) Status = hsIncomplete;
    if (OnDone) OnDone(this);
  };
}

THttpThread::~THttpThread() {
  --gLiveThreads;
}

int32_t THttpThread::LiveThreads() { return gLiveThreads; }

void THttpThread::UseLimits(TTransferKind kind) { UseLimits(TransferState().LimitsOf(kind)); }

void THttpThread::UseLimits(const TTransferLimits& limits) {
  MaxBytes = limits.MaxBytes;
  ConnectTimeoutMs = limits.ConnectMs;
  StallTimeoutMs = limits.StallMs;
  DeadlineMs = limits.DeadlineMs;
}

void THttpThread::Execute() {
  // From here on Status belongs to Work, and OnTerminate no longer overwrites it.
  ran_ = true;
  SplitHttpUrl(Url, Host, Port, ObjectPath, Https);
  Work();
}

void THttpThread::Run() {
  // Does in the caller's own thread what Start leads to on a new one: work, completion, release.
  // The object must come from new, must not also be started, and is gone on return.
  Execute();
  if (OnTerminate) OnTerminate(this);
  delete this;
}

void THttpThread::Progress(int32_t remaining) {
  if (OnProgress) OnProgress(this, 0, remaining);
}

std::string THttpThread::UsableProxy(const std::string& proxy) const {
  if (proxy.empty()) return "";
  // A proxy whose text contains the product domain is turned down. The domain was copied at
  // construction, so the running thread does not read the program state for it.
  if (!ProductDomainCopy.empty() && proxy.find(ProductDomainCopy) != std::string::npos) return "";
  return proxy;
}

// ---- TDownloadHttpThread ----

TDownloadHttpThread::TDownloadHttpThread(const std::string& url, THttpStreamRef stream, THttpDoneEvent onDone,
                                         bool reload, bool, const std::string&, const std::string& proxy, bool)
    : THttpThread(url, std::move(stream), std::move(onDone)),
      Reload(reload),
      Proxy(proxy),
      BoundedFolder_(BoundedFolderOf(Stream)),
      BoundedFolderBytes_(TransferState().BoundedFolderBytes) {}

void TDownloadHttpThread::Progress(int32_t remaining) {
  if (!OnProgress) return;
  // With SyncProgress the handler goes through Synchronize; otherwise it runs on whichever thread
  // is executing Work and must allow for that.
  if (SyncProgress)
    rtl::TThread::Synchronize([&] { OnProgress(this, 0, remaining); });
  else
    OnProgress(this, 0, remaining);
}

void TDownloadHttpThread::Work() {
  bool hex = HexMode;
  if (hex) ObjectPath = HexDownloadPath(ObjectPath);
  std::string proxy = Proxy;
  // A proxy given by the caller comes first; the room server is used only for hosts in the proxied
  // list.
  if (proxy.empty() && IsProxiedHost(Host)) proxy = GetCurrentRoomServerHost();

  net::THttpRequest request;
  request.Url = RequestUrl(Https, Host, Port, ObjectPath);
  request.UserAgent = kHttpUserAgent;
  request.Proxy = UsableProxy(proxy);
  request.Reload = Reload;
  request.MaxPiece = kPiece;
  request.ConnectTimeoutMs = ConnectTimeoutMs;
  request.StallTimeoutMs = StallTimeoutMs;
  request.DeadlineMs = DeadlineMs;

  THexDecoder decoder;
  int64_t received = 0;  // in hex mode: text bytes, as the server sent them
  bool writeFailed = false;
  // Into a folder bounded as a whole: its room, counted on the disk (the partial files
  // of every transfer into it included) at the start and after each megabyte written.
  const std::string& bounded = BoundedFolder_;
  const int64_t folderMax = BoundedFolderBytes_;
  constexpr int64_t kRecount = int64_t{1} << 20;
  // Zero without a bounded folder, which spares the directory scan.
  int64_t folderUsed = bounded.empty() ? 0 : FolderBytes(bounded), writtenSinceCount = 0;
  net::THttpCallbacks callbacks;
  callbacks.OnHead = [&](int, int64_t length) {
    // An unknown length becomes 0, which switches off the tests that compare with the announced
    // size.
    Total = length > 0 ? ClampToInt32(length) : 0;
    Remaining = Total;
  };
  bool tooLong = false;
  callbacks.OnData = [&](const char* data, size_t size) {
    received += static_cast<int64_t>(size);
    // Hex text takes two characters per byte, so the limit doubles: with MaxBytes 1000 up to 2000
    // characters may come. An announced length over the limit stops the transfer at its first
    // piece, before anything is written. A MaxBytes of 0 means no limit.
    if (MaxBytes > 0 && (received > (hex ? 2 * MaxBytes : MaxBytes) || Total > (hex ? 2 * MaxBytes : MaxBytes))) {
      tooLong = true;
      return false;
    }
    const std::string bytes = hex ? decoder.Decode(data, size) : std::string(data, size);
    if (!bounded.empty()) {
      // Between counts only this transfer's own bytes are added; what others write into the folder
      // shows at the next count.
      if (writtenSinceCount >= kRecount) {
        folderUsed = FolderBytes(bounded);
        writtenSinceCount = 0;
      }
      writtenSinceCount += static_cast<int64_t>(bytes.size());
      // What is announced and not yet in must fit as well.
      const int64_t coming = std::max<int64_t>(Total - received, 0) / (hex ? 2 : 1);
      // With a maximum of 100, 60 in the folder, a first piece of 10 and an announced total of 50,
      // 40 are still coming: 110 is too much, so the piece is refused before it is written.
      if (folderUsed + writtenSinceCount + coming > folderMax) {
        tooLong = true;
        return false;
      }
    }
    if (!WriteAll(Stream, bytes)) {
      writeFailed = true;
      return false;
    }
    // Without an announced length this is minus the bytes received so far.
    Remaining = static_cast<int32_t>(std::clamp<int64_t>(Total - received, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));
    // Also tells a waiting RunTransfer that the transfer is alive.
    Progress(Remaining);
    return true;
  };
  callbacks.StopRequested = [this] { return Terminated(); };
  net::THttpResult result = net::HttpPerform(request, callbacks);

  // A failed stage comes first. After that a stop of our own or a body shorter than announced
  // counts as incomplete even if the server answered 200, and only then does the HTTP code decide.
  if (result.Stage != net::THttpStage::Done)
    Status = FailureStatus(result.Stage);
  else if (writeFailed || tooLong || received < Total)
    Status = hsIncomplete;
  else
    Status = ReplyStatus(result.StatusCode);
}

// ---- TUpLoadHttpThread ----

TUpLoadHttpThread::TUpLoadHttpThread(const std::string& url, THttpStreamRef stream, THttpDoneEvent onDone,
                                     const std::string& partType, const std::string& fileName)
    : THttpThread(url, std::move(stream), std::move(onDone)), FileName(fileName), PartType(partType) {
  // A take or a recording goes up at the learner's line's pace: a lesson's time.
  UseLimits(TTransferKind::Lesson);
}

namespace {

std::string FormText(std::string text) {
  // A quote or line break in the text would end the quoted file name or the header line too early.
  std::erase_if(text, [](char c) { return c == '"' || c == '\r' || c == '\n'; });
  return text;
}

}  // namespace

TUpLoadHttpThread::TForm TUpLoadHttpThread::MakeForm(const TTransferProfile& profile, const std::string& objectPath,
                                                     const std::string& fileName, const std::string& partType) {
  // The query is cut off so that the ending of the script's own name selects the form field.
  std::string pathOnly = objectPath.substr(0, objectPath.find('?'));
  std::string field = rtl::EndsText(".ASP", pathOnly) ? "file_Targ" : "userfile";
  TForm form;
  form.Boundary = profile.PaneUploadForm ? kPaneBoundary : kBoundary;
  const std::string line = "--" + form.Boundary + "\r\n";
  if (profile.PaneUploadForm)
    form.Head = line + "Content-Disposition: form-data; name=\"max_file_size\"\r\n\r\n20000000\r\n";
  form.Head += line + "Content-Disposition: form-data; name=\"" + field + "\"; filename=\"" + FormText(fileName) +
               "\"\r\n" + "Content-State: form-data\r\n" + "Content-Type: " + FormText(partType) + "\r\n\r\n";
  form.Tail = profile.PaneUploadForm ? "\r\n" + line : "\r\n--" + form.Boundary + "--\r\n";
  return form;
}

void TUpLoadHttpThread::Work() {
  const TForm form = MakeForm(Profile, ObjectPath, FileName, PartType);
  const std::string& boundary = form.Boundary;
  const std::string& head = form.Head;
  const std::string& tail = form.Tail;
  // Without a stream the form is still sent, with an empty file part.
  const int64_t streamSize = Stream ? Stream->Size() : 0;
  if (Stream) Stream->SetPosition(0);

  net::THttpRequest request;
  request.Url = RequestUrl(Https, Host, Port, ObjectPath);
  request.Method = "POST";
  request.UserAgent = kHttpUserAgent;
  request.Headers = {"Accept: */*", "Content-Type: multipart/form-data; boundary=" + boundary};
  // Must equal what ReadBody delivers in all: head, stream and tail.
  request.BodyLength = static_cast<int64_t>(head.size()) + streamSize + static_cast<int64_t>(tail.size());
  request.MaxPiece = kPiece;
  request.ConnectTimeoutMs = ConnectTimeoutMs;
  request.StallTimeoutMs = StallTimeoutMs;
  request.DeadlineMs = DeadlineMs;

  // Reading of the reply is bounded: each piece costs the profile's share of this countdown.
  int64_t countdown = request.BodyLength + 20000;
  size_t headSent = 0, tailSent = 0;
  int64_t streamSent = 0;
  request.ReadBody = [&](char* buf, int64_t max) -> int64_t {
    // Each call serves one part only, so a piece never spans head, stream and tail; the counters
    // carry the position from call to call.
    if (headSent < head.size()) return CopyNext(head, headSent, buf, max);
    if (streamSent < streamSize) {
      int64_t want = std::min<int64_t>({static_cast<int64_t>(kPiece), max, streamSize - streamSent});
      int64_t got = Stream->Read(buf, want);
      if (got <= 0) return -1;  // the stream ended before its size: the body cannot be sent whole
      streamSent += got;
      Progress(ClampToInt32(streamSize - streamSent));
      return got;
    }
    if (tailSent < tail.size()) {
      int64_t n = CopyNext(tail, tailSent, buf, max);
      // The upload is out and silence may follow, so this report restarts the waiting caller's
      // inactivity time.
      if (tailSent == tail.size()) Progress(ClampToInt32(countdown));  // waiting for the reply
      return n;
    }
    return 0;
  };

  net::THttpCallbacks callbacks;
  callbacks.OnData = [&](const char* data, size_t size) {
    // With a cost of 1000 and a body of 5000 bytes the countdown starts at 25000: 25 pieces are
    // taken and the 26th ends the transfer.
    if (countdown - Profile.ReplyPieceCost < 0) return false;
    countdown -= Profile.ReplyPieceCost;
    Progress(ClampToInt32(countdown));
    ReplyText.append(data, size);
    return true;
  };
  callbacks.StopRequested = [this] { return Terminated(); };
  net::THttpResult result = net::HttpPerform(request, callbacks);
  Status = result.Stage == net::THttpStage::Done ? ReplyStatus(result.StatusCode) : FailureStatus(result.Stage);
}

// ---- TPostHttpThread ----

TPostHttpThread::TPostHttpThread(const std::string& url, const std::string& postData, THttpStreamRef stream,
                                 THttpDoneEvent onDone, const std::string& proxy)
    : THttpThread(url, std::move(stream), std::move(onDone)), PostData(postData), Proxy(proxy) {}

void TPostHttpThread::Work() {
  net::THttpRequest request;
  // The URL's own port: a form POST to a service on another port must reach it.
  request.Url = RequestUrl(Https, Host, Port, ObjectPath);
  request.Method = "POST";
  request.UserAgent = kHttpUserAgent;
  request.Proxy = UsableProxy(Proxy);
  request.Headers = {"Accept: */*", "Content-Type: application/x-www-form-urlencoded"};
  request.BodyLength = static_cast<int64_t>(PostData.size());
  request.MaxPiece = kPostPiece;
  request.ConnectTimeoutMs = ConnectTimeoutMs;
  request.StallTimeoutMs = StallTimeoutMs;
  request.DeadlineMs = DeadlineMs;
  // A fixed number reported while waiting, 20300 for 300 bytes of data. It measures no progress;
  // the report itself is what counts as activity.
  const int32_t waitMark = ClampToInt32(static_cast<int64_t>(PostData.size()) + 20000);
  size_t sent = 0;
  request.ReadBody = [&](char* buf, int64_t max) -> int64_t {
    int64_t n = CopyNext(PostData, sent, buf, max);
    // Reported once, when the last of the data has been handed over; later calls copy nothing and
    // return 0.
    if (n > 0 && sent == PostData.size()) Progress(waitMark);
    return n;
  };
  // An empty body never meets the condition in ReadBody, so the wait is announced here.
  if (PostData.empty()) Progress(waitMark);

  bool writeFailed = false, tooLong = false;
  int64_t received = 0;
  net::THttpCallbacks callbacks;
  callbacks.OnData = [&](const char* data, size_t size) {
    Progress(waitMark);
    received += static_cast<int64_t>(size);
    // Tested before the write, so the piece that crosses the limit never reaches the stream.
    if (MaxBytes > 0 && received > MaxBytes) {
      tooLong = true;
      return false;
    }
    if (!WriteAll(Stream, std::string(data, size))) {
      writeFailed = true;
      return false;
    }
    return true;
  };
  callbacks.StopRequested = [this] { return Terminated(); };
  net::THttpResult result = net::HttpPerform(request, callbacks);
  // A reply cut off by the limit or by a failed write is incomplete whatever code the server sent.
  if (result.Stage != net::THttpStage::Done)
    Status = FailureStatus(result.Stage);
  else
    Status = writeFailed || tooLong ? uint8_t{hsIncomplete} : ReplyStatus(result.StatusCode);
}

}  // namespace vizu
