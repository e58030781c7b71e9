/*
 * Measures how fast the room servers and the media mirrors answer. For room servers, the main
 * thread copies the list and starts a worker; the worker sends one request per server and waits,
 * while the answers come back on the main thread, which sends the next request or adopts the first
 * server to finish. When all are done the worker hands the figures to MergeRoomServerProbes. The
 * mirror test uses one thread that tries the mirrors in turn, by ICMP echo or else an HTTP HEAD
 * request, and reports each new best to the main thread.
 */
#include "foundation/ServerProbe.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/HttpThreads.h"
#include "net/Http.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "rtl/ThreadCheck.h"

namespace vizu {

int64_t NowMs() { return static_cast<int64_t>(std::nearbyint(rtl::Now() * 86400000.0)); }

// ---- room server probe ----

void TCheckServerHostThread::Create(std::optional<rtl::TStringList> HostNames) {
  auto* thread = new TCheckServerHostThread(std::move(HostNames));
  thread->FreeOnTerminate = true;
  // The copy is taken before Start, on the main thread, so the worker never runs with an unfilled
  // list.
  thread->CopyServers();
  thread->Start();
}

TCheckServerHostThread::TCheckServerHostThread(std::optional<rtl::TStringList> HostNames)
    : hostNames_(std::move(HostNames)) {}

// Request callbacks hold only a weak reference to self_. With the pointer cleared, an answer that
// comes after the thread is gone is dropped instead of reaching a dead object.
TCheckServerHostThread::~TCheckServerHostThread() { *self_ = nullptr; }

void TCheckServerHostThread::CopyServers() {
  ONLY_MAIN_THREAD();
  auto& own = own_.LockList();
  auto& list = ProgramState().RoomServerList.LockList();
  // Servers kept from the file that the last log-in did not announce are dropped.
  std::erase_if(list, [](const TRoomServerRecord& r) { return r.ProbeTime < 0; });
  own = list;
  const std::string current = ProgramState().CurrentRoomServer.Host;
  const bool announced = std::any_of(list.begin(), list.end(), [&](const TRoomServerRecord& r) { return r.Host == current; });
  ProgramState().RoomServerList.UnlockList();
  own_.UnlockList();
  // The chosen server may have just been dropped from the list; it is then forgotten, after both
  // locks are released.
  if (!announced) {
    ProgramState().CurrentRoomServer.Host.clear();
    ProgramState().CurrentRoomServer.Text1.clear();
    ProgramState().CurrentRoomServer.Text2.clear();
    SetCurrentRoomServerHost("");
  }
}

void TCheckServerHostThread::SetWaiting(bool waiting) {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    waiting_ = waiting;
  }
  if (!waiting) waitCv_.notify_all();
}

void TCheckServerHostThread::StartProbes() {
  // The list stays locked through the loop: ProbeAnswer needs the same lock, so it cannot judge
  // the round finished before each server has its first probe on record. An empty list never
  // raises the waiting flag here.
  auto& own = own_.LockList();
  for (TRoomServerRecord& r : own) {
    SetWaiting(true);
    r.ProbeTime = NowMs();
    r.ProbeCount = 1;
    r.RoundTripSum = 0;
    r.AnswerCount = 0;
    SendProbe(r.Host, r.Host + ";" + std::to_string(r.ProbeTime));
  }
  own_.UnlockList();
}

void TCheckServerHostThread::SendProbe(const std::string& Host, const std::string& Stamp) {
  std::weak_ptr<TCheckServerHostThread*> self = self_;
  // The site's check page is fetched with Host as the proxy, so the time covers the way through
  // that server. The stamp, such as host;1234, is expected back in the first line of the reply.
  auto* t = new TDownloadHttpThread(
      ProgramState().SiteRootUrl + "/roomserver1/tool/check/?time_stamp=" + Stamp,
      std::make_unique<rtl::TMemoryStream>(),
      [self](THttpThread* sender) {
        if (auto probe = self.lock(); probe && *probe) (*probe)->ProbeDone(sender);
      },
      false, false, "", Host, false);
  t->UseLimits(TTransferKind::Reply);
  t->Start();
}

void TCheckServerHostThread::ProbeDone(THttpThread* Sender) {
  ONLY_MAIN_THREAD();
  rtl::TStringList lines;
  if (Sender->Stream) {
    Sender->Stream->SetPosition(0);
    lines.LoadFromStream(*Sender->Stream);
  }
  // A reply without lines leaves the host empty. It is still passed on, because ProbeAnswer must
  // count it or the worker would keep waiting.
  std::string replyHost;
  int64_t stamp = 0;
  if (lines.Count() > 0) {
    replyHost = GetDelimitedField(lines[0], 0, ";");
    stamp = rtl::StrToInt64Def(GetDelimitedField(lines[0], 1, ";"), -1);
  }
  ProbeAnswer(replyHost, static_cast<TDownloadHttpThread*>(Sender)->Proxy, stamp);
}

void TCheckServerHostThread::ProbeAnswer(const std::string& ReplyHost, const std::string& ProxyHost, int64_t Stamp) {
  ONLY_MAIN_THREAD();
  auto& own = own_.LockList();
  bool unfinished = false;
  for (TRoomServerRecord& r : own) {
    if (r.Host == ProxyHost) {
      // Only an echo of this server's own last stamp is a round trip.
      if (r.Host == ReplyHost && Stamp == r.ProbeTime) {
        r.RoundTripSum += NowMs() - r.ProbeTime;
        r.AnswerCount += 1;
      }
      // ProbeCount starts at 1 and grows with each answer, good or bad. At 1 and 2 another request
      // goes out; at 3 the server is done, the first one to get there is adopted, and the count
      // becomes 4, which no longer counts as unfinished.
      if (r.ProbeCount < 3) {
        r.ProbeTime = NowMs();
        SendProbe(r.Host, r.Host + ";" + std::to_string(r.ProbeTime));
      } else if (winner_.empty()) {
        winner_ = r.Host;
        AdoptCheckedRoomServer(r);
      }
      r.ProbeCount += 1;
    }
    if (r.ProbeCount <= 3) unfinished = true;
  }
  own_.UnlockList();
  if (!unfinished) SetWaiting(false);
}

void TCheckServerHostThread::MergeProbes() {
  auto& own = own_.LockList();
  MergeRoomServerProbes(own);
  own_.UnlockList();
}

void TCheckServerHostThread::Execute() {
  StartProbes();
  {
    // The wait is cut into 50 ms slices so that termination, which nothing here signals through
    // the condition, is noticed soon.
    std::unique_lock<std::mutex> lock(waitMutex_);
    while (waiting_ && !Terminated()) waitCv_.wait_for(lock, std::chrono::milliseconds(50));
  }
  if (Terminated()) return;
  MergeProbes();
  if (hostNames_) {
    std::vector<std::string> names;
    for (int k = 0; k < hostNames_->Count(); ++k) names.push_back((*hostNames_)[k]);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return rtl::CompareText(a, b) < 0; });
    auto& proxied = TransferState().ProxiedHostNames.LockList();
    proxied = std::move(names);
    TransferState().ProxiedHostNames.UnlockList();
  }
}

// ---- mirror echoes ----

namespace {

constexpr int32_t kNoIcmp = -2;

int32_t Elapsed(uint64_t since) { return static_cast<int32_t>(rtl::Services().TickMs() - since); }

// One ICMP echo over the unprivileged datagram socket; kNoIcmp when the system
// allows none (the usual case unless ping_group_range admits the user).
int32_t IcmpEcho(const std::string& Host, int32_t TimeoutMs) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return kNoIcmp;
  struct TCloser {
    int fd;
    ~TCloser() { ::close(fd); }
  } closer{fd};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(Host.c_str(), nullptr, &hints, &found) != 0 || !found) return -1;
  sockaddr_in target{};
  // The hints allow only IPv4, so the address found fits sockaddr_in; it is copied before the list
  // is freed.
  std::memcpy(&target, found->ai_addr, sizeof(target));
  ::freeaddrinfo(found);

  icmphdr echo{};
  echo.type = ICMP_ECHO;
  echo.un.echo.sequence = 0;  // the kernel fills in the identifier and the checksum
  const uint64_t sent = rtl::Services().TickMs();
  if (::sendto(fd, &echo, sizeof(echo), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)) < 0) return -1;
  // Packets that are not the echo reply lead back to the wait with the time left computed anew, so
  // they cannot stretch the time-out. The name lookup above is not included in it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return -1;
    icmphdr reply{};
    if (::recv(fd, &reply, sizeof(reply), 0) >= static_cast<ssize_t>(sizeof(reply)) && reply.type == ICMP_ECHOREPLY &&
        reply.un.echo.sequence == 0)
      return Elapsed(sent);
  }
}

}  // namespace

int32_t MirrorHeadEcho(const std::string&, const std::string& Url, int32_t TimeoutMs) {
  net::THttpRequest request;
  request.Url = Url;
  request.Method = "HEAD";
  request.UserAgent = kHttpUserAgent;
  request.Reload = true;
  const uint64_t sent = rtl::Services().TickMs();
  // Stays -1 until the response head arrives; any status, even an error one, then counts as an
  // echo.
  int32_t roundTrip = -1;
  net::THttpCallbacks callbacks;
  callbacks.OnHead = [&](int, int64_t) { roundTrip = Elapsed(sent); };
  // The time-out runs on the clock the round trip is measured on: a reply within it
  // is never cut off by another clock.
  callbacks.StopRequested = [&] { return Elapsed(sent) >= TimeoutMs; };
  const net::THttpResult result = net::HttpPerform(request, callbacks);
  if (result.StatusCode == 0 || roundTrip < 0 || roundTrip >= TimeoutMs) return -1;
  return roundTrip;
}

int32_t MirrorEcho(const std::string& Host, const std::string& Url, int32_t TimeoutMs) {
  // HEAD is tried only when the system gives no ICMP socket. An ICMP failure or time-out is final
  // for this mirror.
  const int32_t icmp = IcmpEcho(Host, TimeoutMs);
  if (icmp != kNoIcmp) return icmp >= TimeoutMs ? -1 : icmp;
  return MirrorHeadEcho(Host, Url, TimeoutMs);
}

std::vector<std::string> PingMirrorTexts() {
  static const char* const kLabels[] = {"米沃北京联通", "米沃北京网通", "米沃湖南电信"};
  std::vector<std::string> texts;
  // Hosts and labels are paired by index, so a fourth host would need a fourth label.
  // TPingSpeedThread::Execute cuts the bracketed label off again.
  for (size_t k = 0; k < ProgramState().MediaMirrorHosts.size(); ++k)
    texts.push_back("[" + rtl::Gbk(kLabels[k]) + "]http://" + ProgramState().MediaMirrorHosts[k] +
                    "/Mivo_ForProduct/MivoMediaFile/");
  return texts;
}

// ---- mirror speed test ----

void TPingSpeedThread::Create(TResultEvent OnResult, std::vector<std::string> Mirrors) {
  auto* thread = new TPingSpeedThread(std::move(OnResult), std::move(Mirrors));
  thread->FreeOnTerminate = true;
  thread->Start();
}

TPingSpeedThread::TPingSpeedThread(TResultEvent OnResult, std::vector<std::string> Mirrors, TMirrorEcho Echo)
    : onResult_(std::move(OnResult)), mirrors_(std::move(Mirrors)), echo_(std::move(Echo)) {
  // The first mirror is the best until one answers, so best_ is set even when none does.
  if (!mirrors_.empty()) current_ = best_ = mirrors_.front();
}

void TPingSpeedThread::Execute() {
  try {
    for (const std::string& mirror : mirrors_) {
      if (Terminated()) return;
      current_ = mirror;
      const size_t close = mirror.find(']');
      const std::string url = close == std::string::npos ? mirror : mirror.substr(close + 1);
      std::string host, path;
      int32_t port = 80;
      bool https = false;
      SplitHttpUrl(url, host, port, path, https);
      PingReply(echo_(host, url, kTimeoutMs));
    }
  } catch (const std::exception& e) {
    rtl::LogError(std::string("Mirror speed test: ") + e.what() + " Err");
  }
}

void TPingSpeedThread::PingReply(int32_t RoundTripMs) {
  // Only a strictly faster reply counts: after a best of 80 ms, replies of 120 and 80 change
  // nothing and one of 50 is reported.
  if (RoundTripMs < 0 || RoundTripMs >= bestTime_) return;
  bestTime_ = RoundTripMs;
  best_ = current_;
  // The handler belongs to the main thread: it gets its own copy of the text there.
  if (onResult_) rtl::CallAfter([onResult = onResult_, text = best_] { onResult(text); });
}

}  // namespace vizu
