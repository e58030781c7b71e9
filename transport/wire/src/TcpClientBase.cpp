/*
 * Runs a TCP client on its own thread that connects, logs in, reads length-prefixed frames, sends
 * a queue and reconnects by itself. Execute works through state_: 1 connects, 3 logs in, 8 and 9
 * read a frame's length and body, and 11 replaces a broken connection and goes on through 4 and 5.
 * Stop leads through 6 and 7 to the thread's end. Other threads fill the queue, set flags or write
 * directly under writeLock_. Messages that OnThreadMessage does not take, and the teardown, run on
 * the main thread through Synchronize.
 */
#include "transport/TcpClientBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "net/TcpSocket.h"
#include "rtl/Installed.h"
#include "rtl/Random.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

rtl::TThreadList<TLiveTcpClient*>& LiveClients() {
  static rtl::TThreadList<TLiveTcpClient*> list;
  return list;
}

std::atomic<double> serverTimeOffset{0};

class TRealWaits : public ITcpClientWaits {
 public:
  void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  int DataWait(int ms) override { return ms; }
};

ITcpClientWaits& Waits() { return rtl::TInstalled<ITcpClientWaits>::Get(); }

// Bytes 2C 01 00 00 give 300, and four FF give -1, the end mark in ReadSize. The unsigned casts
// keep the shift by 24 from overflowing an int.
int32_t LittleEndian32(const unsigned char* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

ITcpClientWaits& ITcpClientWaits::Default() {
  // Never destroyed: a program that ends through exit() (its display gone) runs the
  // static destructors while the clients' threads still pause between their steps.
  static TRealWaits* const waits = new TRealWaits;
  return *waits;
}

// ---- the live-client list and the server clock ----

void RegisterTCPClient(TLiveTcpClient* client) {
  if (!client) return;
  auto& list = LiveClients().LockList();
  list.push_back(client);
  LiveClients().UnlockList();
}

void UnregisterTCPClient(TLiveTcpClient* client) {
  auto& list = LiveClients().LockList();
  list.erase(std::remove(list.begin(), list.end(), client), list.end());
  LiveClients().UnlockList();
}

int32_t GetTCPClientCount() { return static_cast<int32_t>(LiveClients().Count()); }

// Stop runs while the list is locked, so an override must not register or unregister a client. The
// clients leave the list in their destructors.
void StopAllTCPClients() {
  auto& list = LiveClients().LockList();
  for (TLiveTcpClient* client : list) client->Stop();
  LiveClients().UnlockList();
}

// Keeps the difference between the server's clock and the local one in whole hours. A server at
// 10:30 against 02:28 here gives 482 minutes, so 8 hours and an offset of 8/24 day; the odd 2
// minutes are dropped. Text that is no number, or not above 0, leaves the offset as it was.
void SetServerTimeOffset(const std::string& Text) {
  const int64_t serverMs = rtl::StrToInt64Def(Text, 0);
  if (serverMs <= 0) return;
  const int64_t serverMinutes = serverMs / 1000 / 60;
  const auto localMinutes = static_cast<int64_t>(std::trunc(rtl::Now() * 24 * 60));
  const int64_t hours = (serverMinutes - localMinutes) / 60;
  serverTimeOffset = static_cast<double>(hours) / 24;
}

rtl::TDateTime ServerMSecsToDateTime(int64_t MSecs) {
  return static_cast<double>(MSecs) / 1000 / 3600 / 24 - serverTimeOffset;
}

// ---- TSocketComponent ----

TSocketComponent::TSocketComponent() = default;

// Waits up to 100 rounds of 50 ms for the clients to end, then goes on regardless. The lock is let
// go before each sleep, so that they can count themselves out.
TSocketComponent::~TSocketComponent() {
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> lock(counts_->Lock);
      if (counts_->LiveClients <= 0) {
        counts_->LiveClients = 0;
        break;
      }
    }
    // The clients end through steps on the main thread: let them run.
    rtl::Services().Sleep(50);
    rtl::ProcessMessages();
  }
}

void TSocketComponent::IncClients() {
  std::lock_guard<std::mutex> lock(counts_->Lock);
  ++counts_->LiveClients;
}

void TSocketComponent::DecClients() {
  std::lock_guard<std::mutex> lock(counts_->Lock);
  --counts_->LiveClients;
}

void TSocketComponent::IncReconnecting() {
  std::lock_guard<std::mutex> lock(counts_->Lock);
  ++counts_->ReconnectingClients;
}

void TSocketComponent::DecReconnecting() {
  std::lock_guard<std::mutex> lock(counts_->Lock);
  --counts_->ReconnectingClients;
}

int32_t TSocketComponent::LiveClients() const {
  std::lock_guard<std::mutex> lock(counts_->Lock);
  return counts_->LiveClients;
}

int32_t TSocketComponent::ReconnectingClients() const {
  std::lock_guard<std::mutex> lock(counts_->Lock);
  return counts_->ReconnectingClients;
}

// ---- TIM_Mivo_Base_TCP_Client ----

TIM_Mivo_Base_TCP_Client::TIM_Mivo_Base_TCP_Client(TSocketComponent* AOwner, std::string Host, int32_t Port,
                                                   int32_t IdleInterval)
    : owner_(AOwner ? AOwner->Counts() : nullptr),
      host_(std::move(Host)),
      port_(Port),
      idleInterval_(IdleInterval),
      connection_(std::make_unique<net::TTcpSocket>()) {
  // The object deletes itself when its thread ends, so whoever keeps a pointer must drop it in
  // OnDisconnected at the latest.
  FreeOnTerminate = true;
  RegisterTCPClient(this);
  if (owner_) {
    std::lock_guard<std::mutex> lock(owner_->Lock);
    ++owner_->LiveClients;
  }
}

TIM_Mivo_Base_TCP_Client::~TIM_Mivo_Base_TCP_Client() {
  ClearQueue();
  SetReconnecting(false);
  if (owner_) {
    std::lock_guard<std::mutex> lock(owner_->Lock);
    --owner_->LiveClients;
  }
  UnregisterTCPClient(this);
}

std::string TIM_Mivo_Base_TCP_Client::Host() const {
  std::lock_guard<std::mutex> lock(hostLock_);
  return host_;
}

// Raising failed_ makes the thread's next check break the link, and the reconnection then reads
// the new host. SetServer changes the target without breaking a working link.
void TIM_Mivo_Base_TCP_Client::ChangeHost(const std::string& Host) {
  if (Host.empty()) return;
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    host_ = Host;
  }
  ForceReconnect();
}

void TIM_Mivo_Base_TCP_Client::SetServer(const std::string& Host, int32_t Port) {
  std::lock_guard<std::mutex> lock(hostLock_);
  host_ = Host;
  port_ = Port;
}

void TIM_Mivo_Base_TCP_Client::ForceReconnect() { failed_ = true; }

// The thread takes this up at its next turn; DoClosing then keeps it in state 12, without
// reconnecting, until Stop.
void TIM_Mivo_Base_TCP_Client::CloseConnection() { closeRequested_ = true; }

// Returns at once, and the thread ends later. failed_ breaks the current link, closing_ outlasts a
// connect that clears failed_, and stopping_ makes DoError end the client instead of reconnecting.
void TIM_Mivo_Base_TCP_Client::Stop() {
  failed_ = true;
  closing_ = true;
  stopping_ = true;
}

int32_t TIM_Mivo_Base_TCP_Client::GetMSecsSinceConnect() const {
  const rtl::TDateTime last = lastAttempt_;
  if (last == 0) return 0;
  return static_cast<int32_t>((rtl::Now() - last) * rtl::kMsPerDay);
}

int32_t TIM_Mivo_Base_TCP_Client::GetQueueCount() { return static_cast<int32_t>(queue_.Count()); }

void TIM_Mivo_Base_TCP_Client::ClearQueue() {
  queue_.LockList().clear();
  queue_.UnlockList();
}

void TIM_Mivo_Base_TCP_Client::SetReconnecting(bool Value) {
  // A repeated value changes nothing: true, true, false counts one up and one down.
  if (reconnecting_.exchange(Value) == Value) return;
  // Relay links keep a long idle interval and are not counted.
  if (!owner_ || idleInterval_ > 10000) return;
  std::lock_guard<std::mutex> lock(owner_->Lock);
  owner_->ReconnectingClients += Value ? 1 : -1;
}

void TIM_Mivo_Base_TCP_Client::LogLine(const std::string& Text) {
  if (OnLog) OnLog(Text);
}

void TIM_Mivo_Base_TCP_Client::Log(const std::string& Text) {
  if (!stopping_) LogLine(Text);
}

bool TIM_Mivo_Base_TCP_Client::WriteRaw(const void* Data, size_t Count) {
  return connection_ && connection_->Write(Data, Count);
}

bool TIM_Mivo_Base_TCP_Client::WriteLocked(const void* Data, size_t Count) {
  std::lock_guard<std::recursive_mutex> lock(writeLock_);
  return WriteRaw(Data, Count);
}

// Writes on the caller's thread, past the queue. A buffer is cut while more than kPieceSize + 10
// bytes are left, so the last piece of a cut one has at least 11 bytes. A failed write sets state
// 11, and the thread reconnects.
void TIM_Mivo_Base_TCP_Client::SendBufferClient(const void* Buffer, int32_t Count) {
  if (!Buffer || Count <= 0) return;
  // The whole buffer under one lock: the thread's own frames must not land between
  // its pieces.
  std::lock_guard<std::recursive_mutex> lock(writeLock_);
  const char* p = static_cast<const char*>(Buffer);
  size_t left = static_cast<size_t>(Count);
  bool ok = true;
  while (ok && left > kPieceSize + 10) {
    ok = WriteRaw(p, kPieceSize);
    p += kPieceSize;
    left -= kPieceSize;
  }
  if (ok) ok = WriteRaw(p, left);
  if (!ok) {
    LogLine("SendBufferClient WriteBuffer Err");
    state_ = 11;
  }
}

// Drops the message without telling the caller when the queue is too long for its kind: a slow
// link loses video first, then audio, and other messages once more than 80 entries wait.
void TIM_Mivo_Base_TCP_Client::SendMessage(const IM_Mivo_Message_Class& Message) {
  auto& list = queue_.LockList();
  const size_t Q = list.size();
  bool keep = Q <= 80 && Message.GetPackedSize() >= 1;
  if (keep && Message.Kind == 2) {
    const uint32_t n = Message.Number;
    // Example: 28 was kept and 29 dropped at Q = 11. 30 is then dropped even from a short queue,
    // as lastVideoNumber_ is still 28. 31 % 15 is 1, so 31 starts the run again if Q is at most
    // 20.
    keep = n % 15 == 1 ? Q <= 20 : Q <= 10 && n == lastVideoNumber_ + 1;
    if (keep) lastVideoNumber_ = n;
  } else if (keep && Message.Kind == 3) {
    keep = Q <= 30;
  }
  if (keep) list.push_back(Message.Packed());
  queue_.UnlockList();
}

// True means the link is lost or has been told to end: state_ is then 11, and the caller must give
// up its turn.
bool TIM_Mivo_Base_TCP_Client::CheckForConnected() {
  if (!connection_ || !connection_->CheckForDisconnect()) {
    state_ = 11;
    LogLine("CheckForConnected Connected Err");
    return true;
  }
  if (failed_) {
    state_ = 11;
    LogLine("CheckForConnected FConnectErr Err");
    return true;
  }
  if (closing_) {
    failed_ = true;
    state_ = 11;
    LogLine("CheckForConnected FDisConnected Err");
    return true;
  }
  return false;
}

// Sends one queued entry and says whether the caller's loop should send another at once. The
// random answer cuts a run short, so a long queue does not keep the thread from reading.
bool TIM_Mivo_Base_TCP_Client::SendNext() {
  if (queue_.Count() == 0) return false;
  // The link is checked before the entry leaves the queue, so a broken link keeps
  // it for the reconnection.
  if (CheckForConnected()) return false;
  std::string entry;
  {
    auto& list = queue_.LockList();
    if (!list.empty()) {
      entry = std::move(list.front());
      list.erase(list.begin());
    }
    queue_.UnlockList();
  }
  if (!entry.empty() && !WriteLocked(entry.data(), entry.size())) {
    // The entry has left the queue and may be half written, so it is lost, and those behind it are
    // dropped too.
    ClearQueue();
    state_ = 11;
    LogLine("FTcpClient_Indy.WriteBuffer Err");
    return false;
  }
  return rtl::Random(10) < 4;
}

void TIM_Mivo_Base_TCP_Client::Execute() {
  while (running_) {
    if (closeRequested_.exchange(false)) {
      {
        std::lock_guard<std::recursive_mutex> lock(writeLock_);
        if (connection_) connection_->Disconnect();
      }
      state_ = 12;
    }
    switch (state_) {
      case 0:
      case 1:
        ConnectToServer(1);
        break;
      case 3:
        SendLogIn(false);
        break;
      case 4:
        ConnectToServer(4);
        break;
      case 5:
        SendLogIn(true);
        break;
      case 6:
        Synchronize([this] { DealDisConnecting(); });
        break;
      case 7:
        Synchronize([this] { DealDisConnect(); });
        break;
      case 8:
        ClientWorkReadSize();
        break;
      case 9:
        ClientWorkReadBuffer();
        break;
      case 11:
        Synchronize([this] { DoError(); });
        break;
      case 12:
        DoClosing();
        break;
      default:
        break;
    }
    Waits().Pause(1);
  }
}

void TIM_Mivo_Base_TCP_Client::ConnectToServer(int32_t NextState) {
  if (NextState == 4) {
    // Too early: state_ stays 4, and Execute asks again at each turn until the pause is over.
    if (lastAttempt_ != 0 && (rtl::Now() - lastAttempt_) * rtl::kMsPerDay < kReconnectPauseMs) return;
    SetReconnecting(true);
  }
  lastAttempt_ = rtl::Now();
  ConnectLatency = -1;
  state_ = NextState;
  // Counted from 0, four attempts go ahead and the fifth call ends the client through state 6.
  // ReadSize sets the count back when it reads a length.
  if (attempts_ > 3) {
    state_ = 6;
    return;
  }
  ++attempts_;
  if (connection_->Connected()) return;
  const std::string host = Host();
  const int32_t port = port_;
  LogLine("ConnectToServer Start " + host + ":" + std::to_string(port));
  if (connection_->Connect(host, port, kConnectTimeoutMs)) {
    // Left set, a failed_ from before this connection would break the new link at its first check.
    failed_ = false;
    {
      std::lock_guard<std::mutex> lock(addressLock_);
      localAddress_ = connection_->LocalAddress();
    }
    state_ = NextState == 1 ? 3 : 5;
    idleCount_ = 0;
    // The attempts count on until the server is heard: a link that is taken and then
    // closed unheard (a proxy with nothing behind it) would otherwise be tried forever.
    LogLine("ConnectToServer OK");
    return;
  }
  // A refused or unreachable server: the error path retries through a fresh
  // connection at least 3 s after this attempt began.
  state_ = 11;
  LogLine("ConnectToServer Err");
  Waits().Pause(kReconnectPauseMs);
}

void TIM_Mivo_Base_TCP_Client::BuildLogIn(std::string& Stream) {
  IM_Mivo_Message_Class m;
  m.AddValue("MVN", kVersion);
  FillLogIn(m);
  if (m.GetPackedSize() > 8) Stream = m.Packed();
}

void TIM_Mivo_Base_TCP_Client::FillLogIn(IM_Mivo_Message_Class& Message) {
  if (OnFillLogIn) OnFillLogIn(Message);
}

void TIM_Mivo_Base_TCP_Client::SendLogIn(bool Relogin) {
  // Set before the write, so that a failure can put 11 over it. With no login to send, the client
  // goes straight to reading.
  state_ = 8;
  loginStream_.clear();
  BuildLogIn(loginStream_);
  if (loginStream_.empty() || (Relogin && loginStream_.size() <= 8)) return;
  if (!WriteLocked(loginStream_.data(), loginStream_.size())) {
    state_ = 11;
    LogLine("FTcpClient_Indy.WriteBuffer Err");
  }
}

void TIM_Mivo_Base_TCP_Client::ClientWorkReadSize() {
  try {
    ReadSize();
  } catch (...) {
    LogLine("ClientWorkReadSize Err");
    state_ = 11;
  }
}

void TIM_Mivo_Base_TCP_Client::ReadSize() {
  if (CheckForConnected()) return;
  SetReconnecting(false);
  frameLength_ = 0;
  if (connection_->InputBuffered() < 4) {
    IncReadEmptyCounter();
    if (CheckForConnected()) return;
    AwaitRestOfFrame("ClientWorkReadSize");
  } else {
    unsigned char b[4];
    if (!connection_->Read(b, 4)) return;  // the next check sees the loss
    const int32_t length = LittleEndian32(b);
    idleCount_ = 0;
    attempts_ = 0;
    if (length >= 1 && length <= kMaxFrameLength) {
      frameLength_ = length;
      state_ = 9;
      return;
    }
    if (length == -1) {
      // Stop may touch what the main thread owns (a subclass's peers).
      Synchronize([this] { Stop(); });
      return;
    }
    // A length of 0 is a keep-alive: no body follows, and the turn goes on to the sending below.
    if (length != 0) {
      // No frame is that long: the stream is out of step, and only a new
      // connection brings it back.
      LogLine("ClientWorkReadSize Err");
      state_ = 11;
      return;
    }
  }
  if (!CheckForConnected())
    while (SendNext()) {
    }
}

// The body is read once all of it is buffered; until then state_ stays 9, and each turn waits for
// data and sends from the queue.
void TIM_Mivo_Base_TCP_Client::ClientWorkReadBuffer() {
  try {
    if (CheckForConnected()) return;
    if (connection_->InputBuffered() < static_cast<size_t>(frameLength_)) {
      IncReadEmptyCounter();
      AwaitRestOfFrame("ClientWorkReadBuffer");
    } else {
      // Set before the messages are handled, so that a state set during the handling is not
      // overwritten.
      state_ = 8;
      std::string body(static_cast<size_t>(frameLength_), '\0');
      if (!connection_->Read(body.data(), body.size())) return;
      idleCount_ = 0;
      std::vector<IM_Mivo_Message_Class> messages(1);
      messages[0].LoadFromBody(body.data(), frameLength_);
      // A busy main thread takes each call of this thread late: one call a frame would
      // let what keeps arriving pile up here, and a voice in it play ever later. The
      // frames already here whole go with this one, in order, up to one that ends the
      // link, as the turns after it would have had them.
      TakeWholeFrames(messages);
      // What this thread deals with itself (a voice) does not wait for a busy main
      // thread, up to the first message that must go there.
      size_t first = 0;
      // Of five messages, if the hook takes 0 and 1 and refuses 2, first stays at 2 and the main
      // thread gets 2, 3 and 4 in order.
      if (OnThreadMessage)
        for (; first < messages.size() && Receiving(); ++first) {
          bool taken = false;
          try {
            taken = OnThreadMessage(messages[first]);
          } catch (...) {
            LogLine("ThreadDealMessage Err");
            state_ = 11;
          }
          if (!taken) break;
        }
      // The lambda refers to locals, so it relies on Synchronize returning after it has run.
      // Receiving is asked after each message, so one that ends the link cuts off those behind it.
      if (first < messages.size() && Receiving())
        Synchronize([this, &messages, first] {
          for (size_t i = first; i < messages.size(); ++i) {
            try {
              HandleMessage(messages[i]);
            } catch (...) {
              LogLine("ThreadDealMessage Err");
              state_ = 11;
            }
            if (!Receiving()) break;
          }
        });
      if (CheckForConnected()) return;
    }
    if (!CheckForConnected())
      while (SendNext()) {
      }
  } catch (...) {
    LogLine("ClientWorkReadBuffer Err");
    state_ = 11;
  }
}

// Takes a frame from the stream when its length and body are both buffered. With a whole 100-byte
// frame and 120 bytes of a 300-byte body behind it, the first is added and the second stays, its
// length unread, for ReadSize.
void TIM_Mivo_Base_TCP_Client::TakeWholeFrames(std::vector<IM_Mivo_Message_Class>& Messages) {
  unsigned char b[4];
  std::string body;
  while (connection_->Peek(b, 4)) {
    // A keep-alive, an end or a length out of step is left to the next turn's read.
    const int32_t length = LittleEndian32(b);
    if (length < 1 || length > kMaxFrameLength || connection_->InputBuffered() < 4 + static_cast<size_t>(length)) return;
    body.resize(static_cast<size_t>(length));
    if (!connection_->Read(b, 4) || !connection_->Read(body.data(), body.size())) return;
    Messages.emplace_back().LoadFromBody(body.data(), length);
  }
}

void TIM_Mivo_Base_TCP_Client::AwaitRestOfFrame(const char* Where) {
  // Bytes left from a closed link keep it readable, but the rest of their frame can
  // no longer come.
  if (!connection_->WaitForData(Waits().DataWait(kDataWaitMs))) {
    LogLine(std::string(Where) + " Err");
    state_ = 11;
  }
}

// Counts the reads that found too little; arriving data sets the count back to 0. With an interval
// of 10, keep-alives go out at 20, 30 and so on up to 290. From 300 on the link is given up,
// unless OnCheckReconnect returns false; it is then asked again at the next empty read.
void TIM_Mivo_Base_TCP_Client::IncReadEmptyCounter() {
  try {
    const int32_t count = ++idleCount_;
    DoIdle(count);
    const int32_t I = idleInterval_;
    if (count < 30 * I) {
      if (count >= 2 * I && count % I == 0) SendKeepAlive();
      return;
    }
    if (!OnCheckReconnect || OnCheckReconnect(30 * I)) {
      LogLine("CheckCouldReconnectOnReadEmpty Err");
      state_ = 11;
    }
  } catch (...) {
    LogLine("IncReadEmptyCounter Err");
    state_ = 11;
  }
}

void TIM_Mivo_Base_TCP_Client::SendKeepAlive() {
  const char zero[4] = {0, 0, 0, 0};
  if (!WriteLocked(zero, 4)) {
    state_ = 11;
    LogLine("FTcpClient_Indy.WriteBuffer Err");
  }
}

void TIM_Mivo_Base_TCP_Client::DoIdle(int32_t) {}

void TIM_Mivo_Base_TCP_Client::DoDisconnected() {}

void TIM_Mivo_Base_TCP_Client::DoClosing() {
  if (closing_)
    state_ = 7;
  else
    DoIdle(0);
}

std::string TIM_Mivo_Base_TCP_Client::LocalAddress() {
  std::lock_guard<std::mutex> lock(addressLock_);
  return localAddress_;
}

void TIM_Mivo_Base_TCP_Client::HandleMessage(IM_Mivo_Message_Class& Message) {
  if (OnMessage) OnMessage(Message);
}

// Swapped under writeLock_, since SendBufferClient may be using the old socket on another thread.
// The queue is left alone, so waiting entries go out on the new link.
void TIM_Mivo_Base_TCP_Client::NewConnection() {
  std::lock_guard<std::recursive_mutex> lock(writeLock_);
  if (connection_) connection_->Disconnect();
  connection_ = std::make_unique<net::TTcpSocket>();
}

void TIM_Mivo_Base_TCP_Client::DoError() {
  try {
    if (stopping_) {
      state_ = 6;
      return;
    }
    // Called before the new attempt, so a handler can use SetServer to send the reconnection
    // elsewhere.
    if (OnError) OnError(this);
    NewConnection();
    state_ = 4;
  } catch (...) {
    // The next turn tries again.
  }
}

void TIM_Mivo_Base_TCP_Client::DealDisConnecting() {
  try {
    std::lock_guard<std::recursive_mutex> lock(writeLock_);
    if (connection_) connection_->Disconnect();
  } catch (...) {
    LogLine("DealDisConnecting Err");
  }
  state_ = 7;
}

void TIM_Mivo_Base_TCP_Client::DealDisConnect() {
  // Cleared first, so the loop ends even if a hook throws.
  running_ = false;
  try {
    DoDisconnected();
    if (OnDisconnected) OnDisconnected(this);
  } catch (...) {
    LogLine("DealDisConnect Err");
    state_ = 11;
  }
}

}  // namespace vizu
