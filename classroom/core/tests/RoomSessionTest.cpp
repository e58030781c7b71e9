#include <gtest/gtest.h>

#include <algorithm>

#include "classcore/RoomTrsClient.h"
#include "classlogic/Records.h"
#include "foundation/HttpThreads.h"
#include "media/FLVStreamClient.h"
#include "testing/AllocationWatch.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TcpStandIn.h"
#include "transport/TcpClientBase.h"

using namespace vizu;

namespace {

// User 7 with right level 9 is the teacher that the fixture's tests play; commands carrying UID 7
// therefore concern the session's own user.
TRoomSessionParams Params(std::string host, std::string flv1, std::string flv2, std::string flv3 = "") {
  TRoomSessionParams p;
  p.GroupHost = std::move(host);
  p.GroupFLV1 = std::move(flv1);
  p.GroupFLV2 = std::move(flv2);
  p.GroupFLV3 = std::move(flv3);
  p.UserId = 7;
  p.RoomId = 30;
  p.RightLevel = 9;
  return p;
}

IM_Mivo_Message_Class Command(std::vector<std::pair<std::string, std::string>> lines) {
  IM_Mivo_Message_Class m;
  for (auto& [k, v] : lines) m.AddValue(k, v);
  return m;
}

// A streamed class whose commands go to a stand-in streaming server, with what
// the session tells its core.
class RoomSession : public ::testing::Test {
 protected:
  // The session's addresses need the ports of web and streams, so both must be declared before it.
  RoomSession() : session(&owner, Params(web.Url("/cmd.asp?GID=30"), StreamUrl(1), StreamUrl(2))) {
    web.On("/cmd.asp", standin::TextReply("OK"));
    session.OnRoomNotice = [this](const TUserRecord& r) { notices.push_back(NoticeCode(r)); };
    session.OnRoomCommand = [this](IM_Mivo_Message_Class& m) { commands.push_back(m.GetValue("MAC")); };
    session.OnChatPacket = [this](TIMPacket& p) { chats.push_back(p); };
  }
  // Commands are fire-and-forget threads and the readers end once told: all end
  // before the services go.
  ~RoomSession() override {
    // Close comes before the wait, since the stream readers would otherwise have no reason to end
    // and the live client count would not reach zero.
    session.Close();
    EXPECT_TRUE(services.RunUntil([this] { return THttpThread::LiveThreads() == 0 && owner.LiveClients() == 0; }));
  }
  // Streams that never answer.
  std::string StreamUrl(int slot) const {
    return "http://127.0.0.1:" + std::to_string(streams.Port()) + "/" + std::to_string(slot) + ".flv";
  }

  // Skips the streams and the network, so the effects can be checked as soon as the call returns.
  void Dispatch(std::vector<std::pair<std::string, std::string>> lines) {
    IM_Mivo_Message_Class m = Command(std::move(lines));
    session.DispatchCommand(m, 1);
  }

  // The query of the next command request the streaming server receives. Counted
  // here: a command's thread may reach the server before the test asks for it.
  std::string NextQuery() {
    // Counts from 1: the first call waits for one request and returns entry 0, the second waits
    // for two and returns entry 1. If the wait fails the result is empty, and the caller's
    // comparison reports it.
    const size_t n = ++queriesRead;
    if (!web.WaitForRequests(n)) return "";
    return web.Requests()[n - 1].Query;
  }

  // The order matters: members are destroyed from the bottom up, so the session goes before its
  // owner and the servers, and the services go last.
  rtl::TManualServices services;
  standin::TStandInServer web;
  standin::TTcpStandIn streams;
  TSocketComponent owner;
  TIM_Mivo_Room_TRS_Client session;
  std::vector<int32_t> notices;
  std::vector<std::string> commands;
  std::vector<TIMPacket> chats;
  size_t queriesRead = 0;
};

}  // namespace

// A blank host with only the first stream gives Replay, and spaces alone count as blank. A host
// with the first two streams gives Stream, with or without a third. The other combinations here
// give Relay, such as a host with one stream or two streams without a host.
TEST(RoomSessionModes, ChosenFromTheEntryReply) {
  struct Case {
    TRoomSessionParams p;
    TRoomMode mode;
  } cases[] = {
      {Params("", "http://a/1.flv", ""), TRoomMode::Replay},
      {Params("  ", " http://a/1.flv ", ""), TRoomMode::Replay},
      {Params("http://h/c.asp?x=1", "http://a/1.flv", "http://a/2.flv"), TRoomMode::Stream},
      {Params("http://h/c.asp?x=1", "http://a/1.flv", "http://a/2.flv", "http://a/3.flv"), TRoomMode::Stream},
      {Params("http://h/c.asp?x=1", "http://a/1.flv", ""), TRoomMode::Relay},
      {Params("", "http://a/1.flv", "http://a/2.flv"), TRoomMode::Relay},
      {Params("", "", ""), TRoomMode::Relay},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseRoomMode(c.p), c.mode) << c.p.GroupHost << "|" << c.p.GroupFLV1 << "|" << c.p.GroupFLV2;
}

TEST_F(RoomSession, BookStateGoesOnceAndOnlyFromTheTeacherOnSlotOne) {
  // Not on slot 1 yet: the values are kept, nothing leaves.
  session.SendBookState(5, "C:\\books\\b5.vbk", 0, 2, "http://x/lists/l1.lst", 11, 0);
  Dispatch({{"MAC", "UserUp_Notice"}, {"UID", "7"}, {"VID", "1"}});
  EXPECT_TRUE(session.IsOwnSlot(1));
  // Another list alone is no change of state.
  session.SendBookState(5, "C:\\books\\b5.vbk", 0, 2, "http://x/lists/l2.lst", 12, 0);
  // Still 11 from the call made before the user was on slot 1: the second call differed only in
  // its list and did not replace the kept state.
  EXPECT_EQ(session.ConBook().GetValue("ListFileID"), "11");
  session.SendBookPage(1, 3, "http://l/", "http://p/");
  IM_Mivo_Message_Class book = session.ConBook();
  EXPECT_EQ(book.GetValue("LanguageID"), "0");
  // The path given was C:\books\b5.vbk; only the file name is kept for the room.
  EXPECT_EQ(book.GetValue("BookFileName"), "b5.vbk");
  EXPECT_EQ(book.GetValue("BookID"), "5");
  EXPECT_EQ(book.GetValue("PanelID"), "2");
  EXPECT_EQ(book.GetValue("UID"), "7");
}

TEST_F(RoomSession, HttpValuesAreEncodedAndCommandsCarryTheirKeys) {
  session.SendValueHttp("HandUp", "UID", "a b&c=d");
  const std::string q = NextQuery();
  // GID=30 comes from the query of the host address itself. In the value the space becomes +, &
  // becomes %26 and = becomes %3D, so it cannot split into further keys. The comparison stops
  // before the stamp, whose presence is checked separately.
  EXPECT_EQ(q.substr(0, q.find("&stamp=")), "GID=30&MAC=HandUp&UID=a+b%26c%3Dd");
  EXPECT_NE(q.find("&stamp="), std::string::npos);
  session.SendCommand("UserSelf_Up", 0, 2);
  const std::string c = NextQuery();
  EXPECT_EQ(c.substr(0, c.find("&stamp=")), "GID=30&MAC=UserSelf_Up&UID=0&VID=2");
}

TEST_F(RoomSession, NothingGoesOutWhileARecordedClassReplays) {
  Dispatch({{"MAC", "RoomState"}, {"VID", "0"}, {"RecordID", "4"}});
  EXPECT_EQ(session.RecordID(), 4);
  session.SendValueHttp("Scroll_Pos", "Scroll_Step", "1500");
  session.SendValueHttp("HandUp", "UID", "7");
  // A command sent afterwards is the first the server sees.
  session.SendCommand("ClearUsers", 0, 0);
  // SendCommand still goes out while RecordID is 4, which makes it a marker: had either value
  // above been sent, the request count below would exceed one.
  const std::string c = NextQuery();
  EXPECT_EQ(c.substr(0, c.find("&stamp=")), "GID=30&MAC=ClearUsers&UID=0&VID=0");
  EXPECT_EQ(web.Requests().size(), 1u);
}

TEST_F(RoomSession, HandNoticesRefillTheListAndNoticeOnce) {
  // The 0 and the x are dropped, which leaves 12 and 15 in their order.
  Dispatch({{"MAC", "HandNotice"}, {"UID", "12,0,x,15"}});
  EXPECT_EQ(session.CopyHandUpList(), (std::vector<int32_t>{12, 15}));
  EXPECT_EQ(notices, (std::vector<int32_t>{rnHandUps}));
  Dispatch({{"MAC", "HandUp"}, {"UID", "0"}});
  Dispatch({{"MAC", "HandDown"}, {"UID", "12"}});
  EXPECT_EQ(session.CopyHandUpList(), (std::vector<int32_t>{15}));
  // Only index 0 is filled now, and an index past the end gives 0 instead of a user.
  EXPECT_EQ(session.GetHandUpUser(1), 0);
  // One notice for each of the three commands, even for the HandUp with user 0 that added nobody.
  EXPECT_EQ(notices.size(), 3u);
}

TEST_F(RoomSession, UnknownAndMisspelledCommandsGoToTheCore) {
  Dispatch({{"MAC", "active"}, {"Active", "5"}});
  Dispatch({{"MAC", "Active"}, {"Active", "5"}});
  Dispatch({{"MAC", "UH"}, {"UH", "x"}});
  Dispatch({{"MAC", "ConBook"}, {"UID", "3"}});
  // Command names are case-sensitive: "Active" is handled by the session while "active" is passed
  // on. The malformed UH is not passed on either.
  EXPECT_EQ(commands, (std::vector<std::string>{"active", "ConBook"}));
}

TEST_F(RoomSession, ATextMessageAllocatesWhatItsTextHoldsNotWhatItClaims) {
  IM_Mivo_Message_Class claim =
      Command({{"MAC", "TextMessage"}, {"UID", "12"}, {"GID", "30"}, {"Size", "2000000000"}, {"Text", "414243"}});
  {
    // The command is built before the watch starts, so only allocations made during the dispatch
    // are measured.
    standin::TAllocationWatch watch;
    session.DispatchCommand(claim, 1);
    EXPECT_LT(watch.Largest(), 4096u);
  }
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].Data, "ABC");
  EXPECT_EQ(chats[0].Header.Type, 289u);
  EXPECT_EQ(chats[0].Header.Sender, 12);
  EXPECT_EQ(chats[0].Header.Room, 30);
  // The text is hex, two digits a byte, and the smaller length wins: above, three bytes arrive
  // despite the huge Size, while here four bytes are cut to Size 2.
  Dispatch({{"MAC", "TextMessage"}, {"UID", "12"}, {"Size", "2"}, {"Text", "41424344"}});
  ASSERT_EQ(chats.size(), 2u);
  EXPECT_EQ(chats[1].Data, "AB");
}

TEST_F(RoomSession, PodiumLocksAndSlotUsersFollowTheNotices) {
  // In this notice a UID of -1 locks the slot and is also what the slot then reports as its user;
  // -2 unlocks it.
  Dispatch({{"MAC", "UserUp_Notice"}, {"UID", "-1"}, {"VID", "2"}});
  EXPECT_TRUE(session.IsSlotLocked(2));
  EXPECT_EQ(session.GetSlotUser(2), -1);
  Dispatch({{"MAC", "UserUp_Notice"}, {"UID", "-2"}, {"VID", "2"}});
  EXPECT_FALSE(session.IsSlotLocked(2));
  Dispatch({{"MAC", "UserUp_Notice"}, {"UID", "12"}, {"VID", "3"}});
  Dispatch({{"MAC", "VideoDelay"}, {"UID", "12"}, {"VideoDelay", "300"}});
  // User 99 holds no slot, so this delay is ignored and slot 3 keeps the 300 of user 12.
  Dispatch({{"MAC", "VideoDelay"}, {"UID", "99"}, {"VideoDelay", "1"}});
  EXPECT_EQ(session.GetSlotVideoDelay(3), "300");
  EXPECT_FALSE(session.ToggleSlotAudio(0));
  // The result tells whether the switch was changed, not its new position: it is true here
  // although the audio is now off.
  EXPECT_TRUE(session.ToggleSlotAudio(3));
  EXPECT_FALSE(session.IsSlotAudioOn(3));
}

// Streams that never answer: the latency is minus the longest wait, and each reader's
// wait is told to the streaming server at most once a second.
TEST_F(RoomSession, AStreamStillAwaitedIsToldOnceASecondAndTheLatencyIsNegative) {
  auto requested = [](TIM_FLV_HTTP_Client* r) {
    // The cast reaches the base class's ConnectLatency field, because the reader class has a
    // method of the same name that hides it.
    return r && static_cast<const TIM_Mivo_Base_TCP_Client&>(*r).ConnectLatency >= 0;
  };
  ASSERT_TRUE(services.RunUntil([&] { return requested(session.StreamReader(1)) && requested(session.StreamReader(2)); }));
  // The waits told for a reader so far (its log lines go the same way).
  auto told = [&](int reader) {
    std::vector<int> waits;
    // The value is the reader's number, an encoded comma and the wait, as in 1%2C1500; stoi reads
    // the digits after the comma and stops at the next key.
    const std::string key = "MAC=ConnectTimeOut&ConnectTimeOut=" + std::to_string(reader) + "%2C";
    for (const auto& r : web.Requests())
      if (size_t at = r.Query.find(key); at != std::string::npos) waits.push_back(std::stoi(r.Query.substr(at + key.size())));
    return waits;
  };
  auto toldTwice = [&](int times) {
    // Exact counts, so a wait told too often fails the test just as a missing one does.
    return services.RunUntil([&] { return told(1).size() == size_t(times) && told(2).size() == size_t(times); });
  };
  // The clock counts in fractions of a day: a millisecond may be lost.
  services.Advance(1500);
  EXPECT_NEAR(session.GetLatency(), -1500, 1);
  ASSERT_TRUE(toldTwice(1));
  // Half a second later nothing is told; a second after the last, again.
  services.Advance(500);
  EXPECT_NEAR(session.GetLatency(), -2000, 1);
  services.Advance(600);
  // 2600 ms is 1100 ms after the wait told at 1500, so the second one is due; at 2000 only 500 ms
  // had passed.
  EXPECT_NEAR(session.GetLatency(), -2600, 1);
  ASSERT_TRUE(toldTwice(2));
  // Lets every request still under way arrive first, so that a surplus third one would show in the
  // counts below.
  ASSERT_TRUE(services.RunUntil([] { return THttpThread::LiveThreads() == 0; }));
  for (int reader : {1, 2}) {
    const std::vector<int> waits = told(reader);
    ASSERT_EQ(waits.size(), 2u) << reader;
    EXPECT_NEAR(waits[0], 1500, 1) << reader;
    EXPECT_NEAR(waits[1], 2600, 1) << reader;
  }
}
