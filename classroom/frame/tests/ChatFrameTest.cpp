// Two classroom frames, each with its own client core, meet in a class on the
// stand-in servers: the teacher ann leads from podium 1, the student bob follows.
#include "classframe/ChatFrame.h"

#include <gtest/gtest.h>

#include <vector>

#include "ShareFrameStandIn.h"
#include "StandInClass.h"
#include "classcore/RoomTrsClient.h"
#include "rtl/Gbk.h"
#include "transport/WavePlayClass.h"

using namespace vizu;
using vizu::classtest::TClassUser;

namespace {

// A session whose latency the test sets.
class TLatencySession : public TRecordingRoomSession {
 public:
  using TRecordingRoomSession::TRecordingRoomSession;
  int32_t GetLatency() override { return Latency; }
  int32_t Latency = 0;
};

class TNoDesktopSound : public IDesktopSoundCapture {
 public:
  void StartLoopbackCapture() override {}
  void StopLoopbackCapture() override {}
};

// A frame as the main window holds one, with what it told its host.
struct TFrameUser {
  TFrameUser(TClassUser& User, classtest::TStandInClass& Class) : user(User) {
    frame.Endpoints.UserServiceUrl = Class.Web.BaseUrl();
    frame.Endpoints.ChatServiceUrl = Class.Web.BaseUrl();
    frame.VoiceOutput = User.Voice.get();
    frame.OnConBook = [this](const TBookState& s) { books.push_back(s); };
    frame.OnFrameEvent = [this](int32_t code, const std::string& text) {
      events.push_back(code);
      if (code == 7) links.push_back(text);
    };
  }
  TClassUser& user;
  TFrame_Chat_Client frame;
  std::vector<TBookState> books;
  std::vector<int32_t> events;
  std::vector<std::string> links;
  TClientClass& client() { return *frame.Client; }
  IRoomSession* session() { return frame.Client ? frame.Client->RoomSession.get() : nullptr; }
};

class ChatFrame : public ::testing::Test, protected classtest::TClassSetting {
 protected:
  ~ChatFrame() override {
    for (TFrameUser* u : {&ann, &bob}) u->frame.DestroyClient();
  }

  // Logs in through the frame and enters by the room's link.
  void LogIn(TFrameUser& u) {
    u.frame.LogIn(u.user.Id, u.user.Name, u.user.Name + "-pw", "", "");
    ASSERT_TRUE(services.RunUntil([&] { return u.client().LoginState == 2 && !u.client().RoomListBusy; }));
  }
  void Enter(TFrameUser& u) {
    u.frame.EnterRoom(room.Web.RoomUrl(classtest::TStandInClass::kRoom));
    ASSERT_TRUE(services.RunUntil([&] { return u.session() != nullptr && !u.client().RoomListBusy; }));
  }

  // Both in the room; ann takes podium 1 with her tile's step button, as both cores
  // see it.
  void InClass() {
    for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(LogIn(*u));
    for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(Enter(*u));
    ASSERT_TRUE(services.RunUntil([&] { return room.Room.Users() == 2; }));
    ann.frame.VideoToolStep(1);
    ASSERT_TRUE(services.RunUntil([&] {
      return ann.session()->GetSlotUser(1) == ann.user.Id && bob.session()->GetSlotUser(1) == ann.user.Id;
    }));
  }

  bool teacher = (room.MakeAnnTeacher(), true);
  classtest::TFakeShareFrame shareFrame;
  rtl::TInstallScope<IScreenShareFrame> shareScope{shareFrame};
  TNoDesktopSound desktopSound;
  rtl::TInstallScope<IDesktopSoundCapture> soundScope{desktopSound};
  TFrameUser ann{room.Ann, room}, bob{room.Bob, room};
};

}  // namespace

// The teacher's lesson, sent as the main window reports it, reaches the student's
// frame as the same book state and opens its book area; the teacher hears nothing of
// its own echo.
TEST_F(ChatFrame, TheTeachersLessonReachesTheStudentsBookArea) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  ann.books.clear();
  bob.books.clear();
  TBookState lesson;
  lesson.BookID = 41;
  lesson.BookFileName = "Lessons/unit4.bok";
  lesson.BookWavStart = 1200;
  lesson.ListFileID = 3;
  lesson.ListFileName = "lists/default.lst";
  lesson.PanelID = 2;
  lesson.HomeworkID = 5;
  ann.frame.SendBookState(lesson);
  ASSERT_TRUE(services.RunUntil([&] { return !bob.books.empty() && bob.books.back().BookID == 41; }));

  IM_Mivo_Message_Class sent = static_cast<TIM_Mivo_Room_TRS_Client*>(ann.session())->ConBook();
  TBookState want = lesson;
  want.BookFileName = "unit4.bok";
  want.ListFileName = sent.GetValue("ListFileName");
  want.LanguageID = 1;
  EXPECT_EQ(bob.books.back(), want);
  EXPECT_EQ(bob.frame.SyncedTeacherId, ann.user.Id);
  EXPECT_FALSE(bob.frame.Panel_Client_Book->isHidden());
  EXPECT_FALSE(bob.frame.Panel_Book_Client->isHidden());
  for (const TBookState& s : ann.books) EXPECT_EQ(s, TBookState{}) << "the teacher's own echo was applied";
}

// The latency probe reads the room session every 500 ms; out of the room it is 0.
TEST_F(ChatFrame, TheLatencyProbeReadsTheRoomSession) {
  ASSERT_TRUE(ann.frame.InitClient());
  std::shared_ptr<TLatencySession> made;
  ann.client().RoomSessionFactory = [&](TClientClass&, const TRoomSessionParams& p) {
    made = std::make_shared<TLatencySession>(p);
    return made;
  };
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  ASSERT_EQ(ann.session(), made.get());
  for (int32_t latency : {37, -1500, 640}) {
    made->Latency = latency;
    services.Advance(500);
    EXPECT_EQ(ann.frame.RoomLatency, latency);
  }

  ann.frame.VekButton_ExitClick();
  EXPECT_EQ(ann.session(), nullptr);
  EXPECT_EQ(ann.events.back(), 8);
  services.Advance(500);
  EXPECT_EQ(ann.frame.RoomLatency, 0);
}

// The teacher's share button, once confirmed, shares the chosen region and switches
// the class to the shared screen; a second press stops it. A student's press shares
// nothing.
TEST_F(ChatFrame, TheShareButtonSharesTheTeachersScreenWithTheClass) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  bob.frame.VekImageButton_ShareScreenClick();
  EXPECT_FALSE(bob.client().Video.IsScreenSharing());
  EXPECT_TRUE(services.Boxes.empty());

  ann.frame.VekImageButton_ShareScreenClick();
  ASSERT_EQ(services.Boxes.size(), 1u);
  ASSERT_TRUE(ann.client().Video.IsScreenSharing());
  EXPECT_EQ(shareFrame.Placed, shareFrame.Chosen);
  EXPECT_EQ(ann.frame.WebVisible, 3);
  EXPECT_TRUE(ann.frame.ShareButtonDown);
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 3; }));
  EXPECT_FALSE(bob.frame.Panel_Book_ShareScreen->isHidden());
  EXPECT_TRUE(bob.frame.Panel_Book_Client->isHidden());

  ann.frame.VekImageButton_ShareScreenClick();
  EXPECT_FALSE(ann.client().Video.IsScreenSharing());
  EXPECT_EQ(ann.frame.WebVisible, 0);
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 0; }));
}

// A refused entry tells why; a password prompt enters again with the password.
TEST_F(ChatFrame, ARefusedEntryAsksForThePassword) {
  ann.frame.EnterRoom("http://r/?GroupID=30");
  services.InputAnswers.push_back({true, "a&b"});
  ann.frame.ShowJoinRefusal("needpass");
  EXPECT_EQ(ann.links, std::vector<std::string>{"http://r/?GroupID=30&pwd=a%26b"});
  ann.frame.ShowJoinRefusal("4");
  ann.frame.ShowJoinRefusal("5");
  std::vector<std::string> shown;
  for (const auto& b : services.Boxes) shown.push_back(b.Text);
  EXPECT_EQ(shown, (std::vector<std::string>{rtl::Gbk("请输入密码: "), rtl::Gbk("没有权限。")}));
}
