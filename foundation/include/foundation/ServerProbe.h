#pragma once
// Two background measurements that choose where the program connects: the room
// servers the last log-in announced are timed as proxies of a small check request,
// and the media mirrors are timed by one echo each.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "rtl/StringList.h"
#include "rtl/Threads.h"

namespace vizu {

class THttpThread;

// Times every announced room server over three rounds. The first to end its third
// round becomes the current room server (unless the learner chose one by hand);
// the round trips are added into the room server list, and the log-in reply's host
// names (when given) become the hosts that go through the room server.
class TCheckServerHostThread : public rtl::TThread {
 public:
  // Starts the probe on its own thread; it frees itself. On the main thread.
  static void Create(std::optional<rtl::TStringList> HostNames);

  // HostNames is the thread's own copy: the log-in reply it came from may be gone
  // by the time the rounds end.
  explicit TCheckServerHostThread(std::optional<rtl::TStringList> HostNames);
  ~TCheckServerHostThread() override;

  // The steps of the probe, in order. CopyServers runs on the creating (main)
  // thread, since it may empty the current room server.
  void CopyServers();
  void StartProbes();
  void MergeProbes();
  // The answer of one round, on the main thread (a check request's completion).
  void ProbeDone(THttpThread* Sender);
  void ProbeAnswer(const std::string& ReplyHost, const std::string& ProxyHost, int64_t Stamp);

  bool Waiting() const { return waiting_; }
  const std::string& Winner() const { return winner_; }
  // The servers being probed (a copy, for a look from outside).
  std::vector<TRoomServerRecord> Servers() const { return own_.Snapshot(); }

 protected:
  void Execute() override;

 private:
  void SendProbe(const std::string& Host, const std::string& Stamp);
  void SetWaiting(bool waiting);

  std::optional<rtl::TStringList> hostNames_;
  rtl::TThreadList<TRoomServerRecord> own_;
  std::string winner_;  // main thread only
  // Written on the main thread, waited for on the probe thread.
  std::atomic<bool> waiting_{false};
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  // Check requests still under way when the probe is gone find it cleared.
  std::shared_ptr<TCheckServerHostThread*> self_ = std::make_shared<TCheckServerHostThread*>(this);
};

// Milliseconds of the current date-time, as the probes stamp them.
int64_t NowMs();

// The round trip to a mirror in milliseconds, or -1 when no answer came within
// TimeoutMs. Host is the mirror's host, Url its media folder.
using TMirrorEcho = std::function<int32_t(const std::string& Host, const std::string& Url, int32_t TimeoutMs)>;
// One ICMP echo where the system lets an ordinary user send one, else the time
// until the reply head of a HEAD request on the media folder.
int32_t MirrorEcho(const std::string& Host, const std::string& Url, int32_t TimeoutMs);
// The HEAD request alone.
int32_t MirrorHeadEcho(const std::string& Host, const std::string& Url, int32_t TimeoutMs);

// The media mirrors the speed test tries, in order: a label in square brackets and
// the mirror's media folder, from the mirror hosts of the settings.
std::vector<std::string> PingMirrorTexts();

// Sends one echo to each mirror in turn and reports every mirror that answers
// faster than all before it. OnResult gets the mirror's text on the main thread.
class TPingSpeedThread : public rtl::TThread {
 public:
  using TResultEvent = std::function<void(const std::string& MirrorText)>;

  // Starts the speed test on its own thread; it frees itself.
  static void Create(TResultEvent OnResult, std::vector<std::string> Mirrors = PingMirrorTexts());

  TPingSpeedThread(TResultEvent OnResult, std::vector<std::string> Mirrors, TMirrorEcho Echo = MirrorEcho);

  static constexpr int32_t kTimeoutMs = 1000;

 protected:
  void Execute() override;

 private:
  void PingReply(int32_t RoundTripMs);

  const TResultEvent onResult_;
  const std::vector<std::string> mirrors_;
  const TMirrorEcho echo_;
  std::string current_;
  std::string best_;
  int32_t bestTime_ = 5000;
};

}  // namespace vizu
