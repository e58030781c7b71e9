// The room server probe and the mirror speed test against stand-in servers, on a
// clock that moves only when the test says.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "TransferTestSupport.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/ServerProbe.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"

using namespace vizu;

namespace {

// Room servers played by stand-ins (each one a proxy at its own port), in a
// program folder of the test's own.
class RoomServerProbe : public vizu_test::TTransferTest {
 protected:
  // The members are built before this body runs, so the path is set after the test's own copy of
  // the program state is installed.
  RoomServerProbe() {
    ProgramState().AppRootPath = Dir + "/";
    rtl::ForceDirectories(Dir + "/User");
  }
  // Servers stop first, then the loop runs until no HTTP thread is left. This body runs before the
  // members go, so no thread outlives the state copies or the servers it may still use.
  ~RoomServerProbe() override {
    for (auto& s : Servers) s->Stop();
    Services.RunUntil([] { return THttpThread::LiveThreads() == 0; });
  }

  // The host of server k as the log-in reply announces it.
  std::string Host(size_t k) { return "127.0.0.1:" + std::to_string(Servers[k]->Port()); }
  // Numbering starts at 0 on each call, while Host(k) indexes Servers, so Servers must be empty
  // beforehand; otherwise the hosts announced would be those of earlier entries.
  void Announce(size_t count) {
    for (size_t k = 0; k < count; ++k) {
      Servers.push_back(std::make_unique<standin::TStandInServer>());
      AddRoomServer(Host(k) + ";Room " + std::to_string(k) + ";");
    }
  }
  // Searches a snapshot, so the list isn't held locked. An unlisted host gives an empty record
  // instead of a failure.
  TRoomServerRecord Listed(const std::string& host) {
    for (const TRoomServerRecord& r : ProgramState().RoomServerList.Snapshot())
      if (r.Host == host) return r;
    return {};
  }

  rtl::TInstalledCopy<TProgramState> Program;
  rtl::TInstalledCopy<TTransferState> Transfers;
  std::vector<std::unique_ptr<standin::TStandInServer>> Servers;
};

// The steps add up to 40, 50, 55, 75, 105 and 120 ms after the start. Server a's first echo
// carries stamp 0 and arrives at 40, so its sum is 40. Server b's third round begins at 75, when
// its second ends, and is answered at 120, so its sum is 45. Answers with a wrong host or stamp
// still use up a round, which is why both servers finish with one counted answer.
TEST_F(RoomServerProbe, EachServerGetsThreeRoundsAndOnlyItsOwnEchoesCount) {
  Announce(2);
  // Nothing answers until the end: the rounds are played by hand below.
  for (auto& s : Servers) {
    standin::TReply held;
    held.HoldHead = s->NewGate();
    s->On("/roomserver1/tool/check/", held);
  }
  // This thread is never started: the test calls its steps itself, so each answer arrives at an
  // exact clock time.
  TCheckServerHostThread probe(std::nullopt);
  probe.CopyServers();
  // Read before the probes start. The clock stands still in between, so t0 is also the stamp of
  // every server's first round.
  const int64_t t0 = NowMs();
  probe.StartProbes();
  EXPECT_TRUE(probe.Waiting());
  const std::string a = Host(0), b = Host(1);

  struct TStep {
    int AdvanceMs;
    std::string ReplyHost, Proxy;
    int64_t StampFromStart;  // -1: not a number
    const char* Why;
  } steps[] = {
      {40, a, a, 0, "a's own echo: 40 ms"},
      {10, b, a, 40, "b's host in a's reply: a round, no round trip"},
      {5, a, b, 0, "b's round 1 answered with a's host: a round, no round trip"},
      {20, b, b, 0, "an older stamp: a round, no round trip"},
      {30, a, a, -1, "a's third round ends first: a wins"},
      {15, b, b, 75, "b's own echo: 45 ms; b ends its rounds, the probe is done"},
  };
  // The clock moves before the answer is handed in, so AdvanceMs is the time since the previous
  // step, not since the start.
  for (const TStep& s : steps) {
    Services.Advance(s.AdvanceMs);
    probe.ProbeAnswer(s.ReplyHost, s.Proxy, s.StampFromStart < 0 ? -1 : t0 + s.StampFromStart);
  }
  const std::vector<TRoomServerRecord> servers = probe.Servers();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].AnswerCount, 1);
  EXPECT_EQ(servers[0].RoundTripSum, 40);
  EXPECT_EQ(servers[0].ProbeCount, 4);
  EXPECT_EQ(servers[1].AnswerCount, 1);
  EXPECT_EQ(servers[1].RoundTripSum, 45);
  EXPECT_EQ(servers[1].ProbeCount, 4);
  EXPECT_EQ(probe.Winner(), a);
  EXPECT_EQ(ProgramState().CurrentRoomServer.Host, a);
  EXPECT_FALSE(probe.Waiting());
}

TEST_F(RoomServerProbe, TheFirstToFinishBecomesCurrentUnlessChosenByHandAndTheHostsGoThroughIt) {
  for (bool byHand : {false, true}) {
    SCOPED_TRACE(byHand);
    Servers.clear();
    ProgramState().RoomServerList.LockList().clear();
    ProgramState().RoomServerList.UnlockList();
    Announce(2);
    if (byHand) SetCurrentRoomServer(Host(0));
    // The clock stands still, so every stamp is the one of the start.
    const std::string stamp = std::to_string(NowMs());
    auto lastOfA = Servers[0]->NewGate();
    for (size_t k = 0; k < 2; ++k) {
      std::vector<standin::TReply> rounds(3, standin::TextReply(Host(k) + ";" + stamp + "\r\n"));
      // Holding back a's third reply lets b finish its three rounds first on every run, whatever
      // the thread timing.
      if (k == 0) rounds[2].HoldHead = lastOfA;
      Servers[k]->On("/roomserver1/tool/check/", rounds);
    }
    // The names are given out of order. The expected result puts alpha before Zeta, which a plain
    // byte comparison would not, as "Z" sorts below "a".
    TCheckServerHostThread probe(rtl::TStringList{"Zeta.example", "alpha.example"});
    // The probe lives on the stack, so it must not delete itself when it ends; the test also waits
    // for Finished() before it goes out of scope.
    probe.FreeOnTerminate = false;
    probe.CopyServers();
    probe.Start();
    ASSERT_TRUE(Services.RunUntil([&] { return !probe.Winner().empty(); }));
    lastOfA->Open();
    ASSERT_TRUE(Services.RunUntil([&] { return probe.Finished(); }));

    EXPECT_EQ(probe.Winner(), Host(1));
    // The winner is b in both passes, but a server chosen by hand stays current.
    EXPECT_EQ(ProgramState().CurrentRoomServer.Host, byHand ? Host(0) : Host(1));
    for (size_t k = 0; k < 2; ++k) {
      const std::vector<standin::TRequest> requests = Servers[k]->Requests();
      ASSERT_EQ(requests.size(), 3u);
      // The target is a full URL rather than a path because the room server is addressed as a
      // proxy for the site.
      EXPECT_EQ(requests[0].Target, ProgramState().SiteRootUrl + "/roomserver1/tool/check/?time_stamp=" + Host(k) +
                                        ";" + stamp);
      EXPECT_EQ(Listed(Host(k)).AnswerCount, 3);
    }
    EXPECT_EQ(TransferState().ProxiedHostNames.Snapshot(), (std::vector<std::string>{"alpha.example", "Zeta.example"}));
  }
}

// The old record is put both in the list and in the current server, since the probe has to empty
// the two separately.
TEST_F(RoomServerProbe, WithNoServerAnnouncedTheFileListAndTheCurrentServerAreEmptied) {
  TRoomServerRecord fromFile;
  fromFile.Host = "old.example";
  fromFile.ProbeTime = -1;
  ProgramState().RoomServerList.LockList().assign(1, fromFile);
  ProgramState().RoomServerList.UnlockList();
  ProgramState().CurrentRoomServer = fromFile;
  ProgramState().CurrentRoomServer.Text1 = "Old";

  TCheckServerHostThread probe(std::nullopt);
  probe.FreeOnTerminate = false;
  probe.CopyServers();
  probe.Start();
  ASSERT_TRUE(Services.RunUntil([&] { return probe.Finished(); }));
  EXPECT_EQ(ProgramState().RoomServerList.Count(), 0u);
  EXPECT_EQ(ProgramState().CurrentRoomServer.Host, "");
  EXPECT_EQ(ProgramState().CurrentRoomServer.Text1, "");
  EXPECT_EQ(GetCurrentRoomServerHost(), "");
  EXPECT_EQ(probe.Winner(), "");
}

// Three mirrors on one stand-in, each answering a HEAD on its media folder once
// the test has moved the clock by its round trip.
class MirrorPing : public vizu_test::TTransferTest {
 protected:
  std::vector<std::string> Mirrors() {
    return {"[A]" + Server.Url("/a/"), "[B]" + Server.Url("/b/"), "[C]" + Server.Url("/c/")};
  }
  // Runs the speed test, answering mirror k after RoundTrips[k] ms (-1: the
  // connection is dropped).
  void Run(const std::vector<int>& RoundTrips) {
    // All three mirrors share one server and differ only by path, so the total request count tells
    // which mirror is being asked.
    const char* paths[] = {"/a/", "/b/", "/c/"};
    std::vector<std::shared_ptr<standin::TGate>> gates;
    for (size_t k = 0; k < 3; ++k) {
      standin::TReply reply = standin::TextReply("");
      reply.DropWithoutReply = RoundTrips[k] < 0;
      gates.push_back(Server.NewGate());
      reply.HoldHead = gates.back();
      Server.On(paths[k], reply);
    }
    const std::thread::id testThread = std::this_thread::get_id();
    TPingSpeedThread ping(
        [this, &testThread](const std::string& text) {
          Results.push_back(text);
          OnMainThread.push_back(std::this_thread::get_id() == testThread);
        },
        Mirrors(), MirrorHeadEcho);
    ping.FreeOnTerminate = false;
    ping.Start();
    // Waiting for request k + 1 before moving the clock ensures that the mirror's timing has
    // begun; an earlier advance would not count towards its round trip. The gate opens last, so
    // the reply sees the full delay. A dropped mirror's gate is opened too, or the thread would
    // stay waiting on it.
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_TRUE(Server.WaitForRequests(k + 1));
      if (RoundTrips[k] >= 0) Services.Advance(RoundTrips[k]);
      gates[k]->Open();
    }
    ASSERT_TRUE(Services.RunUntil([&] { return ping.Finished(); }));
    // Reports are delivered on the test thread, so any still queued when the ping thread ends are
    // run before Results is read.
    Services.Drain();
  }

  std::vector<std::string> Results;
  std::vector<bool> OnMainThread;
};

// A at 40 ms is the first answer and is reported, B at 25 beats it, and C at 60 does not beat 25.
// The reported text is the whole mirror entry, label included.
TEST_F(MirrorPing, EveryMirrorFasterThanAllBeforeItIsReportedOnTheMainThread) {
  Run({40, 25, 60});
  EXPECT_EQ(Results, (std::vector<std::string>{Mirrors()[0], Mirrors()[1]}));
  EXPECT_EQ(OnMainThread, (std::vector<bool>{true, true}));
  for (const standin::TRequest& r : Server.Requests()) EXPECT_EQ(r.Method, "HEAD");
}

TEST_F(MirrorPing, SilenceReportsNothing) {
  // Dropped, answered only at the time-out, dropped.
  Run({-1, TPingSpeedThread::kTimeoutMs, -1});
  EXPECT_TRUE(Results.empty());
}

TEST_F(MirrorPing, WithoutIcmpTheEchoIsTheReplyHeadOfTheMediaFolder) {
  if (const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP); fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << "this machine lets an ordinary user send ICMP echoes";
  }
  standin::TReply reply = standin::TextReply("");
  reply.HoldHead = Server.NewGate();
  Server.On("/media/", reply);
  int32_t roundTrip = -2;
  // MirrorEcho blocks until its answer, so it runs on a second thread while this one moves the
  // clock and opens the gate. The join must come before roundTrip is read.
  std::thread echo([&] { roundTrip = MirrorEcho("127.0.0.1", Server.Url("/media/"), TPingSpeedThread::kTimeoutMs); });
  ASSERT_TRUE(Server.WaitForRequests(1));
  Services.Advance(7);
  reply.HoldHead->Open();
  echo.join();
  EXPECT_EQ(roundTrip, 7);
  EXPECT_EQ(Server.Requests()[0].Method, "HEAD");
}

}  // namespace
