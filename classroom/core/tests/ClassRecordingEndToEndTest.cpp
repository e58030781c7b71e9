// A class held through the room server, recorded there, downloaded through the
// user service's record pages, cut to its published range and replayed into a
// client core as the room would have delivered it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TransferTestSupport.h"
#include "classcore/ClientClass.h"
#include "classcore/RoomTrsClient.h"
#include "classlogic/BoardRecords.h"
#include "classlogic/ClassRecording.h"
#include "classtesting/RoomWebStandIn.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "testing/TempFolder.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/RoomStandIn.h"

using namespace vizu;

namespace {

constexpr int32_t kRoomId = 30;
constexpr int32_t kRecordId = 77;

// One user's client and what the room brought it.
struct TUser {
  int32_t Id = 0;
  std::unique_ptr<TClientClass> Client;
  std::vector<std::string> Chat;                         // caption and text
  std::vector<std::string> Books;                        // Link_Url of each book state
  std::vector<std::vector<TBoardOp>> Strokes;            // each board packet's records
  void Clear() {
    Chat.clear();
    Books.clear();
    Strokes.clear();
  }
};

class ClassRecordingEndToEnd : public ::testing::Test {
 protected:
  ClassRecordingEndToEnd() {
    standin::TRoom r;
    r.Id = kRoomId;
    r.Name = "Class 30";
    r.GroupPort = room.Port();
    r.RightLevel = 9;
    web.AddRoom(r);
    Make(teacher, 7, "tina");
    Make(student, 12, "sam");
    EXPECT_TRUE(room.RecordTo(recording));
  }
  ~ClassRecordingEndToEnd() override {
    teacher.Client.reset();
    student.Client.reset();
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  void Make(TUser& u, int32_t id, const std::string& name) {
    standin::TAccount a;
    a.Record.UserId = id;
    a.Record.UserName = name;
    a.Record.NickName = name;
    a.Record.Level = 9;
    a.Password = name + "-pw";
    servers.Login.AddAccount(a);
    u.Id = id;
    u.Client = std::make_unique<TClientClass>();
    TClientClass& c = *u.Client;
    c.Endpoints.UserServiceUrl = web.BaseUrl();
    c.Endpoints.ChatServiceUrl = web.BaseUrl();
    c.ResetSession();
    c.OwnUser.UserId = id;
    c.UserName = name;
    c.Password = a.Password;
    c.RoomSessionFactory = RoomTrsSessionFactory();
    c.OnMessage = [&u](TClientClass*, const std::string& caption, const std::string* body, const TUserRecord&,
                       const TUserRecord&, int32_t) { u.Chat.push_back(caption + (body ? *body : "")); };
    c.OnConBookMessage = [&u](IM_Mivo_Message_Class& m) { u.Books.push_back(m.GetValue("Link_Url")); };
    c.OnRoomData = [&u](TClientClass*, TIMPacket& p) { u.Strokes.push_back(ReadBoardPacket(p.Data)); };
  }

  bool Until(const std::function<bool()>& pred) { return services.RunUntil(pred); }

  void EnterRoom(TUser& u, size_t inRoom) {
    u.Client->LogIn();
    ASSERT_TRUE(Until([&] { return u.Client->LoginState == 2 && !u.Client->RoomListBusy; }));
    u.Client->EnterRoomUrl(web.RoomUrl(kRoomId));
    ASSERT_TRUE(Until([&] { return u.Client->RoomSession && room.Users() == inRoom; }));
  }

  TIM_Mivo_Room_TRS_Client& Session(TUser& u) {
    return dynamic_cast<TIM_Mivo_Room_TRS_Client&>(*u.Client->RoomSession);
  }
  void Say(TUser& u, const std::string& text) {
    u.Client->SendChatText(0, text.data(), static_cast<int32_t>(text.size()), 0);
  }
  // The room server stamps a message when it comes in: the clock waits for it.
  void Delivered(TUser& u, size_t count) {
    ASSERT_TRUE(Until([&] { return room.From(u.Id).size() == count; }));
  }

  vizu_test::TStepServices services;
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TMessagingStandIns servers;
  standin::TRoomWebStandIn web{&servers.Login};
  standin::TRoomStandIn room;
  standin::TRecordPages pages{web.Server()};
  standin::TTempFolder temp;
  std::string folder = temp.Path() + "/";
  std::string recording = folder + "room30.rec";
  TUser teacher, student;
};

}  // namespace

TEST_F(ClassRecordingEndToEnd, TheRoomsRecordingDownloadedAndCutReplaysChatBookAndStrokes) {
  EnterRoom(teacher, 1);
  EnterRoom(student, 2);
  teacher.Client->SendRoomCommand("UserSelf_Up", 0, 1);
  ASSERT_TRUE(Until([&] { return Session(teacher).IsOwnSlot(1) && Session(student).GetSlotUser(1) == 7; }));

  // Before the published range: a book state (always kept) and a chat line.
  Session(teacher).SendBookState(5, "b5.vbk", 0, 2, "l1.lst", 11, 0);
  Session(teacher).SendBookPage(1, 1, "http://pages.example/unit1.htm#p2", "http://pages.example/p.htm");
  Say(teacher, "too early");
  Delivered(teacher, 4);
  services.Advance(60000);
  const rtl::TDateTime start = rtl::Now();
  Say(teacher, "hello class");
  Delivered(teacher, 5);
  services.Advance(4000);
  const std::vector<TBoardOp> stroke = {{1, 2, rtl::Now(), 10, 20, 0xFF}, {1, 3, rtl::Now(), 30, 40, 0}};
  const std::string packet = BuildBoardPackets(800, stroke).at(0);
  teacher.Client->SendRoomData(128, packet.data(), static_cast<int32_t>(packet.size()));
  Delivered(teacher, 6);
  services.Advance(60000);
  const rtl::TDateTime end = rtl::Now();
  services.Advance(1000);
  Say(teacher, "too late");

  // The class as the student lived it.
  ASSERT_TRUE(Until([&] { return student.Chat.size() == 3 && student.Strokes.size() == 1 && student.Books.size() == 2; }));
  EXPECT_EQ(student.Chat[1], "tina" + rtl::Gbk(" 说：") + "hello class");
  EXPECT_EQ(student.Strokes[0], stroke);
  room.StopRecording();
  pages.Add(kRecordId, recording, start, end);

  // Saved for offline use: the book page becomes an archive beside the recording.
  std::vector<std::string> savedPages;
  TRecordCut cut;
  cut.SavePage = [&](const std::string& page, const std::string& file) {
    savedPages.push_back(page);
    std::ofstream(file) << "archive";
    return true;
  };
  std::string link;
  const std::string page = "mivo://?Play=1&RecordID=77";
  GetRecordLink(folder, page, page, link, web.BaseUrl() + "/", cut);
  const std::string name = FlattenUrl(page) + ".Dat";
  ASSERT_EQ(link, "mivo://?Record=" + name);
  // Saved a second time, the recording on disk serves.
  GetRecordLink(folder, page, page, link, web.BaseUrl() + "/", cut);
  EXPECT_EQ(link, "mivo://?Record=" + name);
  EXPECT_EQ(pages.Downloads(kRecordId), 1);
  EXPECT_EQ(savedPages, std::vector<std::string>{"http://pages.example/unit1.htm"});

  // Replayed at its pace into the student's core.
  student.Clear();
  TLocalReplay replay(folder + name);
  int ticks = 0;
  while (replay.Tick(rtl::Now(), [&](IM_Mivo_Message_Class& m) { student.Client->RoomCommand(m); }) ==
             TLocalReplay::TState::Playing &&
         ++ticks < 2000)
    services.Advance(100);
  EXPECT_EQ(student.Chat, std::vector<std::string>{"tina" + rtl::Gbk(" 说：") + "hello class"});
  ASSERT_EQ(student.Strokes.size(), 1u);
  EXPECT_EQ(student.Strokes[0], stroke);
  const std::string archived = WorkDirLink(FlattenUrl("http://pages.example/unit1.htm") + ".mht") + "#p2";
  EXPECT_EQ(student.Books, (std::vector<std::string>{"", archived}));
  // The stroke came four seconds after the chat, as in the class.
  EXPECT_GE(ticks, 40);
}
