#include "transport/RoomRelayClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "testing/TcpStandIn.h"

using namespace vizu;

namespace {

// The line lists of the frames in a byte stream.
std::vector<std::vector<std::string>> RoomFrames(const std::string& bytes) {
  std::vector<std::vector<std::string>> out;
  for (size_t at = 0; bytes.size() - at >= 4;) {
    const int32_t n = rtl::GetI32(bytes.data() + at);
    // A zero length is a frame without a body. It is stepped over so that such frames, whose
    // number depends on timing, don't shift the indexes the tests use.
    if (n == 0) {
      at += 4;
      continue;
    }
    if (n < 0 || bytes.size() - at - 4 < static_cast<size_t>(n)) break;
    IM_Mivo_Message_Class m;
    m.LoadFromBody(bytes.data() + at + 4, n);
    out.push_back(m.Lines());
    at += 4 + static_cast<size_t>(n);
  }
  return out;
}

class RoomRelayClient : public ::testing::Test {
 protected:
  // The callbacks capture the fixture, so every client has to end while its members still exist.
  // This also covers a test that an ASSERT left before its own Stop.
  ~RoomRelayClient() override {
    StopAllTCPClients();
    EXPECT_TRUE(services_.RunUntil([this] { return GetTCPClientCount() == before_; }));
  }
  TIM_Mivo_Room_RS_Client* Start(const std::string& password) {
    // The numbers return in the login frame: 77 as GID, 5 as UID, 36 as USID, 32 as UMH, 9 as
    // USRight and 1 as USStudent.
    auto* c = new TIM_Mivo_Room_RS_Client(nullptr, "127.0.0.1", server_.Port(), 77, 5, 36, 32, password, 9, 1);
    c->OnUserLogIn = [this](const TUserRecord& r) { in_.push_back(r); };
    c->OnUserLogOut = [this](const TUserRecord& r) { out_.push_back(r); };
    c->OnMessage = [this](IM_Mivo_Message_Class& m) { other_.push_back(m.GetValue("MAC")); };
    c->OnIdle = [this](TIM_Mivo_Room_RS_Client*) { ++idle_; };
    c->Start();
    return c;
  }
  void Reply(size_t connection, std::initializer_list<std::pair<const char*, std::string>> values) {
    IM_Mivo_Message_Class m;
    for (auto& [k, v] : values) m.AddValue(k, v);
    server_.Send(connection, m.Packed());
  }
  rtl::TManualServices services_;
  standin::TTcpStandIn server_;
  const int32_t before_ = GetTCPClientCount();
  std::vector<TUserRecord> in_, out_;
  std::vector<std::string> other_;
  std::atomic<int> idle_{0};
};

TEST_F(RoomRelayClient, TheRoomLoginNamesTheUserAndTheRoom) {
  // The lines both logins share. A password only adds UPass ahead of them; an empty one leaves
  // that line out altogether.
  const std::vector<std::string> tail = {"UMH=32", "USID=36", "USRight=9", "USStudent=1", "a=" + rtl::Gbk("未知")};
  struct TCase {
    std::string Password;
    std::vector<std::string> Head;
  };
  const TCase cases[] = {
      {"", {"MVN=9.00094", "MAC=VRSLogIn", "GID=77", "UID=5"}},
      {"pw", {"MVN=9.00094", "MAC=VRSLogIn", "GID=77", "UID=5", "UPass=pw"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TIM_Mivo_Room_RS_Client* c = Start(cases[i].Password);
    ASSERT_TRUE(services_.RunUntil([&] { return !RoomFrames(server_.Received(i)).empty(); }));
    std::vector<std::string> expected = cases[i].Head;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(RoomFrames(server_.Received(i))[0], expected) << cases[i].Password;
    c->Stop();
  }
}

TEST_F(RoomRelayClient, ArrivalsAndDeparturesGoApartFromTheRoomsOtherMessages) {
  TIM_Mivo_Room_RS_Client* c = Start("");
  Reply(0, {{"MAC", "RSLogIN"}, {"UID", "1"}, {"UName", "server"}});  // the room's own user
  Reply(0, {{"MAC", "RSLogIN"}, {"UID", "8"}, {"UName", "learner"}, {"UMH", "4"}});
  // UID, UMH and USID all equal the values given in Start, and no departure is reported.
  Reply(0, {{"MAC", "RSLogOut"}, {"UID", "5"}, {"UMH", "32"}, {"USID", "36"}});  // the own user
  Reply(0, {{"MAC", "RSLogOut"}, {"UID", "8"}, {"UMH", "4"}, {"USID", "2"}, {"UName", "ignored"}});
  Reply(0, {{"MAC", "ConBook"}, {"UID", "8"}});
  // ConBook was sent last and messages keep their order, so once it is here the four before it
  // have been dealt with.
  ASSERT_TRUE(services_.RunUntil([&] { return other_.size() == 1; }));
  ASSERT_EQ(in_.size(), 1u);
  EXPECT_EQ(in_[0].UserId, 8);
  EXPECT_EQ(in_[0].UserName, "learner");
  EXPECT_EQ(in_[0].MachineId, 4);
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_EQ(out_[0].UserId, 8);
  EXPECT_EQ(out_[0].MachineId, 4);
  EXPECT_EQ(out_[0].SessionId, 2);
  // A departure carries only the ids: the name in the message is not taken over.
  EXPECT_EQ(out_[0].UserName, "");
  EXPECT_EQ(other_[0], "ConBook");
  // While nothing arrives, the room session's idle work runs.
  EXPECT_TRUE(services_.RunUntil([&] { return idle_ > 0; }));
  c->Stop();
}

TEST_F(RoomRelayClient, ReadyMadeCommands) {
  TIM_Mivo_Room_RS_Client* c = Start("");
  // An empty value drops the whole line, so this frame is MAC=HandUp alone.
  c->SendCommand("HandUp", "UID", "");
  c->SendCommand("HandDown", "UID", "8");
  c->SendGetTime();
  c->SendRecordVisible(1, rtl::EncodeDate(2026, 1, 5) + rtl::EncodeTime(9, 5, 3, 0), rtl::EncodeDate(2026, 12, 31));
  // The login frame comes first, then the four commands, although they were handed over without
  // waiting for the connection.
  ASSERT_TRUE(services_.RunUntil([&] { return RoomFrames(server_.Received(0)).size() == 5; }));
  auto frames = RoomFrames(server_.Received(0));
  EXPECT_EQ(frames[1], (std::vector<std::string>{"MAC=HandUp"}));
  EXPECT_EQ(frames[2], (std::vector<std::string>{"MAC=HandDown", "UID=8"}));
  EXPECT_EQ(frames[3], (std::vector<std::string>{"MAC=GetTime"}));
  // Month, day and hour have no leading zero, minutes and seconds have two digits, and a bare date
  // is written as midnight. The flag is the first argument but the last line.
  EXPECT_EQ(frames[4], (std::vector<std::string>{"MAC=SetRecord_Visible", "Value_Start=2026/1/5 9:05:03",
                                                 "Value_End=2026/12/31 0:00:00", "Value_Visible=1"}));
  c->Stop();
}

}  // namespace
