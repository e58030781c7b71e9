#pragma once
// Every TCP connection of the messaging system is one client thread: it connects,
// logs in, reads length-prefixed IM messages and hands each to the main thread,
// sends what any thread queued between reads, keeps the link alive, reconnects after
// errors and ends when told to stop. The login, relay, room and HTTP clients derive
// from it. The unit also keeps the list of live client threads (shutdown stops them
// all) and the offset between the servers' clock and ours.
//
// Frames: int32 N, then N bytes. 1..1,999,999: an IM message body; 0: keep-alive;
// -1 from the server: end without reconnecting.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Threads.h"
#include "transport/ImMessage.h"

namespace net {
class TTcpSocket;
}

namespace vizu {

// What the shutdown path knows of a client: it can be told to stop.
class TLiveTcpClient {
 public:
  virtual ~TLiveTcpClient() = default;
  // Asks the client thread to end without reconnecting; callable from any thread.
  virtual void Stop() = 0;
};

// Clients register from construction to destruction.
void RegisterTCPClient(TLiveTcpClient* client);
void UnregisterTCPClient(TLiveTcpClient* client);
int32_t GetTCPClientCount();
// Stop on every live client, under the list's lock (a client cannot leave meanwhile).
void StopAllTCPClients();

// The server's time in ms since 1970 as text; sets the offset in whole hours.
void SetServerTimeOffset(const std::string& Text);
rtl::TDateTime ServerMSecsToDateTime(int64_t MSecs);

// The waits of the client threads: the pause of every turn and after a failed
// connection, and how long a read waits for data. Tests install their own.
class ITcpClientWaits {
 public:
  virtual ~ITcpClientWaits() = default;
  virtual void Pause(int ms) = 0;
  // The real milliseconds a read turn waits for data when the client asks for ms.
  virtual int DataWait(int ms) = 0;
  static ITcpClientWaits& Default();
};

// The base component of the IM client core: counts the clients created with it as
// owner. The counts are shared with those clients, so a client that outlives the
// component still updates valid memory.
class TSocketComponent {
 public:
  struct TCounts {
    std::mutex Lock;
    int32_t LiveClients = 0;
    int32_t ReconnectingClients = 0;
  };

  TSocketComponent();
  // Waits up to 5 s, keeping the main thread's messages going, for its clients to end.
  virtual ~TSocketComponent();
  TSocketComponent(const TSocketComponent&) = delete;
  TSocketComponent& operator=(const TSocketComponent&) = delete;

  void IncClients();
  void DecClients();
  void IncReconnecting();
  void DecReconnecting();
  int32_t LiveClients() const;
  int32_t ReconnectingClients() const;
  const std::shared_ptr<TCounts>& Counts() const { return counts_; }

 private:
  std::shared_ptr<TCounts> counts_ = std::make_shared<TCounts>();
};

class TIM_Mivo_Base_TCP_Client : public rtl::TThread, public TLiveTcpClient {
 public:
  using TMessageEvent = std::function<void(IM_Mivo_Message_Class& Message)>;
  using TClientEvent = std::function<void(TIM_Mivo_Base_TCP_Client* Sender)>;

  static constexpr int32_t kMaxFrameLength = 1999999;
  static constexpr int kConnectTimeoutMs = 20000;
  static constexpr int kReconnectPauseMs = 3000;
  static constexpr int kDataWaitMs = 30;
  static constexpr int kPieceSize = 1300;
  static constexpr const char* kVersion = "9.00094";

  // Created suspended: the owner wires the events, then calls Start(). The object
  // frees itself (on the main thread) once its thread has ended and OnDisconnected
  // has fired. AOwner may be null.
  TIM_Mivo_Base_TCP_Client(TSocketComponent* AOwner, std::string Host, int32_t Port, int32_t IdleInterval);
  ~TIM_Mivo_Base_TCP_Client() override;

  // A new host: the link is rebuilt to it (empty text is ignored). Main thread.
  void ChangeHost(const std::string& Host);
  void ForceReconnect();
  // Ends the link now; the thread then waits for Stop before it ends.
  void CloseConnection();
  int32_t GetMSecsSinceConnect() const;
  int32_t GetQueueCount();
  void ClearQueue();
  // Writes raw bytes at once on the calling thread, bypassing the queue, in pieces
  // of 1300 bytes with at most 1310 in the last.
  void SendBufferClient(const void* Buffer, int32_t Count);

  // Queues a copy of the message's wire form; any thread. Media frames that would
  // pile up are dropped.
  virtual void SendMessage(const IM_Mivo_Message_Class& Message);
  void Stop() override;

  std::string Host() const;
  // The local end's address of the last connection made ("" before the first).
  std::string LocalAddress();
  int32_t Port() const { return port_; }
  int32_t State() const { return state_; }
  int32_t IdleInterval() const { return idleInterval_; }
  // -1 until a client that measures it sets it after connecting.
  std::atomic<int32_t> ConnectLatency{-1};

  TMessageEvent OnFillLogIn;  // client thread
  TMessageEvent OnMessage;    // main thread
  // Client thread, before the main thread: true when the message was dealt with here and
  // the main thread never sees it. Offered only while no message read before it still
  // waits for the main thread, so the two keep their order. Set before Start.
  std::function<bool(IM_Mivo_Message_Class& Message)> OnThreadMessage;
  std::function<void(const std::string& Text)> OnLog;  // the logging step's thread
  TClientEvent OnDisconnected;  // main thread, once, as the thread ends
  TClientEvent OnError;         // main thread, before each reconnection after an error
  // Client thread; true = reconnect after a long silence. None: reconnect.
  std::function<bool(int32_t Count)> OnCheckReconnect;

 protected:
  void Execute() override;
  virtual void ReadSize();
  virtual void DoError();
  virtual void ClientWorkReadBuffer();
  virtual void SendKeepAlive();
  virtual void DoIdle(int32_t Count);
  virtual void BuildLogIn(std::string& Stream);
  virtual void DoDisconnected();
  virtual void DoClosing();
  virtual void HandleMessage(IM_Mivo_Message_Class& Message);
  virtual void Log(const std::string& Text);
  virtual void FillLogIn(IM_Mivo_Message_Class& Message);
  // One write to the connection; the caller holds the write lock.
  virtual bool WriteRaw(const void* Data, size_t Count);

  // True when the link is unusable (and the state is now the error state).
  bool CheckForConnected();
  // Sends the oldest queued message; true when the turn should send another.
  bool SendNext();
  int32_t IdleCount() const { return idleCount_; }
  void ResetIdleCount() { idleCount_ = 0; }
  // Counts an idle read turn: keep-alives, and the question whether to reconnect.
  void IncReadEmptyCounter();
  void SetReconnecting(bool Value);
  // While set, an error ends the client instead of reconnecting and its log lines are
  // kept back.
  void SetStopping(bool Value) { stopping_ = Value; }
  // Where the next connection goes, without a reconnection. Before Start.
  void SetServer(const std::string& Host, int32_t Port);
  // The current connection; client thread only.
  net::TTcpSocket& Connection() { return *connection_; }

 private:
  void ConnectToServer(int32_t NextState);
  void SendLogIn(bool Relogin);
  void ClientWorkReadSize();
  // Whether the messages read go on being dealt with: no handler ended or broke the link.
  bool Receiving() const { return state_ == 8 && !failed_ && !closing_ && !closeRequested_; }
  // Reads the frames that are already here whole after the one just read.
  void TakeWholeFrames(std::vector<IM_Mivo_Message_Class>& Messages);
  // Waits for more of a frame; a link that ended first is an error.
  void AwaitRestOfFrame(const char* Where);
  void DealDisConnecting();
  void DealDisConnect();
  void NewConnection();
  // The base's own diagnostic lines go out even while stopping.
  void LogLine(const std::string& Text);
  bool WriteLocked(const void* Data, size_t Count);

  std::atomic<bool> running_{true};
  std::shared_ptr<TSocketComponent::TCounts> owner_;
  mutable std::mutex hostLock_;
  std::string host_;
  std::atomic<int32_t> port_;
  std::atomic<bool> reconnecting_{false};
  std::atomic<int32_t> state_{0};
  std::string loginStream_;
  int32_t attempts_ = 0;
  int32_t frameLength_ = 0;
  std::atomic<int32_t> idleCount_{0};
  const int32_t idleInterval_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> closeRequested_{false};
  rtl::TThreadList<std::string> queue_;
  uint32_t lastVideoNumber_ = 0;  // under the queue's lock
  // Every write and every change of the connection, whatever the thread.
  std::recursive_mutex writeLock_;
  std::unique_ptr<net::TTcpSocket> connection_;
  std::atomic<rtl::TDateTime> lastAttempt_{0};
  // Read by the main thread while the client thread may be connecting.
  std::mutex addressLock_;
  std::string localAddress_;
};

}  // namespace vizu
