#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "testing/TcpStandIn.h"
#include "transport/TcpClientBase.h"

using namespace vizu;

namespace {

std::string Le32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

std::string Frame(std::initializer_list<std::pair<const char*, std::string>> values) {
  IM_Mivo_Message_Class m;
  for (auto& [k, v] : values) m.AddValue(k, v);
  return m.Packed();
}

// Pauses move the manual clock. A read waits for data as the client asks (it ends
// as soon as bytes arrive), or not at all where a test runs through idle turns.
class TTestWaits : public ITcpClientWaits {
 public:
  void Pause(int ms) override { rtl::Services().Sleep(ms); }
  int DataWait(int ms) override { return Idle ? 0 : ms; }
  std::atomic<bool> Idle{false};
};

// A client whose writes, idle turns and reconnection questions the test can see.
class TProbeClient : public TIM_Mivo_Base_TCP_Client {
 public:
  using TIM_Mivo_Base_TCP_Client::TIM_Mivo_Base_TCP_Client;
  using TIM_Mivo_Base_TCP_Client::IdleCount;
  using TIM_Mivo_Base_TCP_Client::SendNext;

  std::vector<int32_t> KeepAlivesAt;  // client thread only, read after it ended
  std::vector<size_t> Writes;         // sizes of single writes, when recording
  bool RecordOnly = false;            // writes go nowhere

 protected:
  void SendKeepAlive() override {
    KeepAlivesAt.push_back(IdleCount());
    TIM_Mivo_Base_TCP_Client::SendKeepAlive();
  }
  bool WriteRaw(const void* Data, size_t Count) override {
    if (!RecordOnly) return TIM_Mivo_Base_TCP_Client::WriteRaw(Data, Count);
    Writes.push_back(Count);
    return true;
  }
};

// The main thread's services, counting the calls other threads hand it.
class TCountingServices : public rtl::TManualServices {
 public:
  void CallAfter(std::function<void()> fn) override {
    ++Calls;
    TManualServices::CallAfter(std::move(fn));
  }
  std::atomic<int> Calls{0};
};

class TcpClientBase : public ::testing::Test {
 protected:
  void SetUp() override { before = GetTCPClientCount(); }
  void TearDown() override {
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([&] { return GetTCPClientCount() == before; }));
  }

  // A client on the stand-in that counts what it reports; not started yet.
  TProbeClient* Make(int32_t idleInterval = 100, TSocketComponent* owner = nullptr) {
    auto* c = new TProbeClient(owner, "127.0.0.1", server.Port(), idleInterval);
    c->OnFillLogIn = [](IM_Mivo_Message_Class& m) { m.AddValue("MAC", "LogIn"); };
    c->OnMessage = [this](IM_Mivo_Message_Class& m) { messages.push_back(m.GetValue("MAC")); };
    c->OnError = [this](TIM_Mivo_Base_TCP_Client*) { ++errors; };
    c->OnDisconnected = [this](TIM_Mivo_Base_TCP_Client*) { ++disconnects; };
    c->OnLog = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logLock);
      log.push_back(line);
    };
    return c;
  }
  TProbeClient* Start(int32_t idleInterval = 100, TSocketComponent* owner = nullptr) {
    auto* c = Make(idleInterval, owner);
    c->Start();
    return c;
  }
  bool Until(const std::function<bool()>& pred) { return services.RunUntil(pred); }
  bool Ended() { return Until([&] { return GetTCPClientCount() == before; }); }
  int Logged(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(logLock);
    int n = 0;
    for (auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  TCountingServices services;
  TTestWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  standin::TTcpStandIn server;
  int32_t before = 0;
  std::vector<std::string> messages;
  int errors = 0, disconnects = 0;
  std::mutex logLock;
  std::vector<std::string> log;
  const std::string login = Frame({{"MVN", "9.00094"}, {"MAC", "LogIn"}});
};

}  // namespace

TEST_F(TcpClientBase, LogsInHandsMessagesToTheMainThreadSendsTheQueueAndEndsOnceOnMinusOne) {
  auto* c = Make();
  std::thread::id handler;
  c->OnMessage = [&](IM_Mivo_Message_Class& m) {
    handler = std::this_thread::get_id();
    messages.push_back(m.GetValue("MAC"));
  };
  c->Start();
  ASSERT_TRUE(Until([&] { return server.Received(0) == login; }));
  server.Send(0, Le32(0) + Frame({{"MAC", "Chat"}}));
  ASSERT_TRUE(Until([&] { return messages.size() == 1; }));
  EXPECT_EQ(messages[0], "Chat");
  EXPECT_EQ(handler, std::this_thread::get_id());

  IM_Mivo_Message_Class reply;
  reply.AddValue("MAC", "Reply");
  c->SendMessage(reply);
  ASSERT_TRUE(Until([&] { return server.Received(0) == login + reply.Packed(); }));

  server.Send(0, Le32(-1));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(server.Connections(), 1u);
}

// A busy main thread takes each call of the client late, after whatever it is doing:
// frames that arrived together reach it in one call, in order, or what keeps arriving
// piles up behind it (a voice in it heard ever later). A frame whose handler stops the
// client is the call's last.
TEST_F(TcpClientBase, FramesThatArrivedTogetherReachTheMainThreadInOneCallUpToOneThatStopsTheClient) {
  auto* c = Make();
  c->OnMessage = [&](IM_Mivo_Message_Class& m) {
    messages.push_back(m.GetValue("MAC"));
    if (messages.back() == "Stop") c->Stop();
  };
  c->Start();
  ASSERT_TRUE(Until([&] { return server.Received(0) == login; }));
  std::string burst;
  for (int i = 1; i <= 40; ++i) burst += Frame({{"MAC", std::to_string(i)}});
  const int calls = services.Calls;
  server.Send(0, burst);
  ASSERT_TRUE(Until([&] { return messages.size() == 40; }));
  EXPECT_EQ(services.Calls - calls, 1);
  EXPECT_EQ(messages.front(), "1");
  EXPECT_EQ(messages.back(), "40");

  messages.clear();
  server.Send(0, Frame({{"MAC", "a"}}) + Frame({{"MAC", "Stop"}}) + Frame({{"MAC", "b"}}));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(messages, (std::vector<std::string>{"a", "Stop"}));
}

// A voice in a room's messages is played from the client thread: it reaches the player
// while the main thread is busy elsewhere (here: never runs). A message that must go to
// the main thread holds back those after it, so a voice never overtakes the command
// before it.
TEST_F(TcpClientBase, MessagesTheClientThreadTakesNeedNoMainThreadAndNeverOvertakeOneThatDoes) {
  auto* c = Make();
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> order;
  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    order.push_back(what);
    changed.notify_all();
  };
  c->OnThreadMessage = [&](IM_Mivo_Message_Class& m) {
    if (m.GetValue("MAC").rfind("Voice", 0) != 0) return false;
    note(m.GetValue("MAC"));
    return true;
  };
  c->OnMessage = [&](IM_Mivo_Message_Class& m) { note(m.GetValue("MAC")); };
  c->Start();
  ASSERT_TRUE(Until([&] { return server.Received(0) == login; }));

  server.Send(0, Frame({{"MAC", "Voice1"}}) + Frame({{"MAC", "Voice2"}}));
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::milliseconds(standin::kHangBoundMs),
                                 [&] { return order.size() == 2; }))
        << "the voice waited for the main thread";
  }
  server.Send(0, Frame({{"MAC", "Voice3"}}) + Frame({{"MAC", "Podium"}}) + Frame({{"MAC", "Voice4"}}));
  ASSERT_TRUE(Until([&] {
    std::lock_guard<std::mutex> hold(lock);
    return order.size() == 5;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"Voice1", "Voice2", "Voice3", "Podium", "Voice4"}));
}

TEST_F(TcpClientBase, ASilentServerGetsKeepAlivesThenTheClientAsksWhetherToReconnect) {
  waits.Idle = true;
  auto* c = Make(100);
  std::vector<int32_t> askedAt;  // client thread until it ended
  c->OnCheckReconnect = [&askedAt, c](int32_t count) {
    EXPECT_EQ(count, 3000);
    askedAt.push_back(c->IdleCount());
    if (askedAt.size() == 2) c->Stop();
    return false;
  };
  std::vector<int32_t> keepAlives;
  c->OnDisconnected = [&](TIM_Mivo_Base_TCP_Client*) { keepAlives = c->KeepAlivesAt; };
  c->Start();
  ASSERT_TRUE(Ended());
  std::vector<int32_t> expected;
  for (int32_t n = 200; n <= 2900; n += 100) expected.push_back(n);
  EXPECT_EQ(keepAlives, expected);
  EXPECT_EQ(askedAt, (std::vector<int32_t>{3000, 3001}));
  EXPECT_EQ(errors, 0);
  ASSERT_TRUE(Until([&] { return server.Closed(0); }));
  std::string zeros;
  for (size_t i = 0; i < expected.size(); ++i) zeros += Le32(0);
  EXPECT_EQ(server.Received(0), login + zeros);
}

// A length no frame can have leaves the stream out of step: the client reconnects
// (and logs in again) rather than read on from the wrong place.
TEST_F(TcpClientBase, AnImpossibleLengthReconnectsInsteadOfReadingOn) {
  for (int32_t length : {2000000, -2, INT32_MIN}) {
    SCOPED_TRACE(length);
    standin::TTcpStandIn bad;
    auto* c = new TProbeClient(nullptr, "127.0.0.1", bad.Port(), 100);
    c->OnFillLogIn = [](IM_Mivo_Message_Class& m) { m.AddValue("MAC", "LogIn"); };
    int errorsHere = 0;
    std::vector<std::string> got;
    c->OnError = [&](TIM_Mivo_Base_TCP_Client*) { ++errorsHere; };
    c->OnMessage = [&](IM_Mivo_Message_Class& m) { got.push_back(m.GetValue("MAC")); };
    c->Start();
    bad.Send(0, Le32(length) + Frame({{"MAC", "Shifted"}}));
    ASSERT_TRUE(Until([&] { return bad.Connections() == 2 || !got.empty(); }));
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(Until([&] { return bad.Received(1) == login; }));
    EXPECT_EQ(errorsHere, 1);
    bad.Send(1, Le32(-1));
    ASSERT_TRUE(Ended());
  }
}

// A server that closes with part of a frame sent leaves bytes that can never make a
// frame: the client takes the close for the error it is within a few reads, rather
// than idle on until a keep-alive (the first at 2 x 100 empty reads) finds the link gone.
TEST_F(TcpClientBase, AServerClosingInsideAFrameIsAnErrorAtOnce) {
  const std::string partial[] = {std::string(2, '\x07'), Le32(40) + "MVN"};
  for (const std::string& bytes : partial) {
    SCOPED_TRACE(bytes.size());
    standin::TTcpStandIn closing;
    auto* c = new TProbeClient(nullptr, "127.0.0.1", closing.Port(), 100);
    c->OnFillLogIn = [](IM_Mivo_Message_Class& m) { m.AddValue("MAC", "LogIn"); };
    int32_t idleAtError = -1;
    size_t keepAlivesAtError = 0;
    c->OnError = [&](TIM_Mivo_Base_TCP_Client*) {
      if (idleAtError < 0) idleAtError = c->IdleCount(), keepAlivesAtError = c->KeepAlivesAt.size();
      c->Stop();
    };
    c->Start();
    ASSERT_TRUE(Until([&] { return closing.Received(0) == login; }));
    closing.Send(0, bytes);
    closing.Drop(0);
    // The client cannot end before this thread runs its calls: it is still there.
    const int32_t idleAtClose = c->IdleCount();
    ASSERT_TRUE(Ended());
    ASSERT_GE(idleAtError, 0);
    EXPECT_EQ(keepAlivesAtError, 0u);
    EXPECT_LT(idleAtError - idleAtClose, 100);
  }
}

TEST_F(TcpClientBase, TheLongestFrameIsAwaitedWhole) {
  Start();
  ASSERT_TRUE(Until([&] { return server.Received(0) == login; }));
  IM_Mivo_Message_Class big;
  big.AddValue("MAC", "Big");
  std::string fill(TIM_Mivo_Base_TCP_Client::kMaxFrameLength - 4 - 9, 'x');
  big.SetBinary(fill.data(), static_cast<int32_t>(fill.size()));
  ASSERT_EQ(big.GetPackedSize(), TIM_Mivo_Base_TCP_Client::kMaxFrameLength + 4);
  auto gate = server.NewGate();
  server.Send(0, big.Packed().substr(0, 1000));
  server.Send(0, big.Packed().substr(1000), gate);
  for (int i = 0; i < 50; ++i) services.Drain();
  EXPECT_TRUE(messages.empty());
  gate->Open();
  ASSERT_TRUE(Until([&] { return messages.size() == 1; }));
  EXPECT_EQ(messages[0], "Big");
  EXPECT_EQ(errors, 0);
}

TEST_F(TcpClientBase, FourRefusedConnectionsInARowEndTheThread) {
  server.StopListening();
  Start();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(Logged("ConnectToServer Start 127.0.0.1:"), 4);
  EXPECT_EQ(Logged("ConnectToServer Err"), 4);
  EXPECT_EQ(errors, 4);
  EXPECT_EQ(disconnects, 1);
}

// A link that is taken and closed again before the server says anything (a proxy
// with nothing behind it) is tried four times in a row, as a refused one is, and the
// client ends; one that was heard from counts again from the start.
TEST_F(TcpClientBase, ALinkClosedEachTimeBeforeTheServerIsHeardEndsAfterFourTries) {
  Start();
  ASSERT_TRUE(Until([&] { return server.Received(0) == login; }));
  server.Send(0, Le32(0));  // a keep-alive: the server is heard
  ASSERT_TRUE(Until([&] { return Logged("ConnectToServer OK") == 1; }));
  size_t dropped = 0;
  const auto dropEach = [&] {
    while (Until([&] { return server.Connections() > dropped || GetTCPClientCount() == before; }) &&
           server.Connections() > dropped && dropped < 12)
      server.Drop(dropped++);
  };
  dropEach();
  ASSERT_TRUE(Ended());
  // The first link, then four that were closed unheard.
  EXPECT_EQ(server.Connections(), 5u);
  EXPECT_EQ(disconnects, 1);
}

// The queue keeps media from piling up ahead of the socket: video at most 20 ahead
// (10 unless the frame starts a group of 15, and then only in order), audio 30,
// anything 80.
TEST_F(TcpClientBase, FramesThatWouldPileUpAreDropped) {
  struct Case {
    const char* name;
    int queued;
    uint32_t lastVideo;
    int32_t kind;
    uint32_t number;
    bool kept;
  } cases[] = {
      {"next video frame", 5, 30, 2, 31, true},
      {"a skipped video frame", 5, 30, 2, 32, false},
      {"video after 15 queued", 15, 31, 2, 32, false},
      {"group start after 15 queued", 15, 31, 2, 46, true},
      {"group start after 21 queued", 21, 31, 2, 46, false},
      {"audio after 30 queued", 30, 0, 3, 0, true},
      {"audio after 31 queued", 31, 0, 3, 0, false},
      {"text after 80 queued", 80, 0, 0, 0, true},
      {"text after 81 queued", 81, 0, 0, 0, false},
      {"binary packet after 81 queued", 81, 0, 1, 0, false},
  };
  IM_Mivo_Message_Class text;
  text.AddValue("MAC", "Chat");
  auto frame = [&](int32_t kind, uint32_t number) {
    IM_Mivo_Message_Class m = text;
    m.Kind = kind;
    m.Number = number;
    return m;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<TProbeClient> c(Make());
    if (k.lastVideo > 0)
      for (uint32_t n = k.lastVideo - (k.lastVideo - 1) % 15; n <= k.lastVideo; ++n) c->SendMessage(frame(2, n));
    c->ClearQueue();
    for (int i = 0; i < k.queued; ++i) c->SendMessage(text);
    c->SendMessage(frame(k.kind, k.number));
    EXPECT_EQ(c->GetQueueCount(), k.queued + (k.kept ? 1 : 0));
  }
  // After a dropped frame every frame waits for the next group start.
  std::unique_ptr<TProbeClient> c(Make());
  for (uint32_t n = 16; n <= 30; ++n) c->SendMessage(frame(2, n));
  c->ClearQueue();
  for (int i = 0; i < 5; ++i) c->SendMessage(text);
  for (uint32_t n = 32; n <= 45; ++n) c->SendMessage(frame(2, n));
  EXPECT_EQ(c->GetQueueCount(), 5);
  c->SendMessage(frame(2, 46));
  EXPECT_EQ(c->GetQueueCount(), 6);
  c->SendMessage(IM_Mivo_Message_Class());  // nothing packed: nothing to send
  EXPECT_EQ(c->GetQueueCount(), 6);
}

TEST_F(TcpClientBase, SendNextKeepsItsEntryWhenTheLinkIsDown) {
  std::unique_ptr<TProbeClient> c(Make());
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "Chat");
  c->SendMessage(m);
  EXPECT_FALSE(c->SendNext());
  EXPECT_EQ(c->GetQueueCount(), 1);
  EXPECT_EQ(Logged("CheckForConnected Connected Err"), 1);
}

TEST_F(TcpClientBase, SendBufferClientWritesPiecesOf1300WithTheRestUpTo1310Last) {
  struct Case {
    int32_t count;
    std::vector<size_t> writes;
  } cases[] = {
      {1300, {1300}},
      {1310, {1310}},
      {2610, {1300, 1310}},
      {2611, {1300, 1300, 11}},
  };
  for (const Case& k : cases) {
    std::unique_ptr<TProbeClient> c(Make());
    c->RecordOnly = true;
    std::string bytes(static_cast<size_t>(k.count), 'b');
    c->SendBufferClient(bytes.data(), k.count);
    EXPECT_EQ(c->Writes, k.writes) << k.count;
  }
}

// A raw buffer written from another thread goes out whole: the thread's queued
// frames never land between its pieces.
TEST_F(TcpClientBase, RawWritesAndQueuedFramesNeverInterleave) {
  waits.Idle = true;  // the thread turns as fast as it can, writing whenever it may
  auto* c = Make();
  c->OnCheckReconnect = [](int32_t) { return false; };
  c->Start();
  ASSERT_TRUE(Until([&] { return server.ReceivedSize(0) >= login.size(); }));
  IM_Mivo_Message_Class big;
  big.AddValue("MAC", "Raw");
  std::string fill(64 * 1024, 'r');
  big.SetBinary(fill.data(), static_cast<int32_t>(fill.size()));
  IM_Mivo_Message_Class small;
  small.AddValue("MAC", "Queued");
  std::atomic<bool> done{false};
  std::thread queuer([&] {
    while (!done) c->SendMessage(small);
  });
  for (int i = 0; i < 300; ++i) c->SendBufferClient(big.Packed().data(), big.GetPackedSize());
  done = true;
  queuer.join();
  c->Stop();
  ASSERT_TRUE(Ended());
  ASSERT_TRUE(Until([&] { return server.Closed(0); }));
  // Every frame that arrived is a keep-alive or one of the two, whole.
  const std::string got = server.Received(0).substr(login.size());
  size_t at = 0, raws = 0;
  while (at + 4 <= got.size()) {
    int32_t n;
    std::memcpy(&n, got.data() + at, 4);
    ASSERT_TRUE(n == 0 || n == big.GetPackedSize() - 4 || n == small.GetPackedSize() - 4) << "frame length " << n;
    if (n == 0) {
      at += 4;
      continue;
    }
    ASSERT_LE(at + 4 + static_cast<size_t>(n), got.size());
    IM_Mivo_Message_Class m;
    m.LoadFromBody(got.data() + at + 4, n);
    ASSERT_TRUE(m.GetValue("MAC") == "Raw" || m.GetValue("MAC") == "Queued");
    raws += m.GetValue("MAC") == "Raw";
    at += 4 + static_cast<size_t>(n);
  }
  EXPECT_EQ(at, got.size());
  EXPECT_EQ(raws, 300u);
}

// The component keeps counting its clients, and a client that outlives it (the
// wait is bounded) still ends cleanly.
TEST_F(TcpClientBase, AClientOutlivesItsSocketComponent) {
  auto owner = std::make_unique<TSocketComponent>();
  auto* c = Start(100, owner.get());
  EXPECT_EQ(owner->LiveClients(), 1);
  ASSERT_TRUE(Until([&] { return server.Received(0) == login; }));
  owner.reset();  // gives up after its bounded wait; the client still runs
  c->Stop();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(disconnects, 1);
}

TEST_F(TcpClientBase, StopAllTellsEveryLiveClientAndTheCountFallsToZero) {
  TSocketComponent owner;
  for (int i = 0; i < 3; ++i) Start(100, &owner);
  ASSERT_TRUE(Until([&] { return server.Connections() == 3; }));
  EXPECT_EQ(GetTCPClientCount(), before + 3);
  StopAllTCPClients();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(disconnects, 3);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(owner.LiveClients(), 0);
}

TEST(ServerTime, TheOffsetKeepsWholeHoursBetweenTheServersClockAndOurs) {
  rtl::TManualServices services;  // local time 2026-01-05 9:00:00
  const rtl::TDateTime local = rtl::Now();
  const int64_t epochDays = 25569;  // 1970-01-01 as a date-time
  // The server's clock is eight hours behind ours (it counts UTC), plus 20 s.
  const auto serverMs = static_cast<int64_t>((local - epochDays) * rtl::kMsPerDay) - 8 * 3600000LL + 20000;
  SetServerTimeOffset("junk");
  SetServerTimeOffset(std::to_string(serverMs));
  SetServerTimeOffset("0");  // ignored
  EXPECT_NEAR((ServerMSecsToDateTime(serverMs) - local) * rtl::kMsPerDay, 20000, 1);
}
