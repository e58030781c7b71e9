// The camera, the own picture and the podium's video switch as the client core drives
// them: log-in by the server, a room entered over the stand-in web service.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PartsTestClient.h"
#include "classcore/ClientClass.h"
#include "foundation/HttpThreads.h"
#include "rtl/Installed.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"

using namespace vizu;

namespace {

// A room where the own user (7) sits on podium 2; it counts the frames it is handed.
class TPodiumRoomSession : public TRecordingRoomSession {
 public:
  using TRecordingRoomSession::TRecordingRoomSession;
  bool IsOwnSlot(int32_t Slot) override { return Slot == 2; }
  int32_t GetSlotUser(int32_t Slot) override { return Slot == 2 ? 7 : 0; }
  bool ToggleSlotVideo(int32_t Slot) override { return Slot != 2; }
  void AppendVideoFrame(const TFrameBuffer&, const TFrameFormat&) override {
    if (WhileHandedAFrame) WhileHandedAFrame();
    ++Frames;
  }
  std::function<void()> WhileHandedAFrame;
  std::atomic<int> Frames{0};
};

class ClientCamera : public ::testing::Test {
 protected:
  ClientCamera() {
    client.Endpoints.ChatServiceUrl = web.Url("");
    client.ResetSession();
    client.OnCaptureOpened = [this](int32_t) { ++opened; };
    client.Video.OwnTile.OnDraw = [this](TVideoDraw&) { ++ownTileFrames; };
    // Not made with make_shared: a session's memory goes with it, whoever watches.
    client.RoomSessionFactory = [this](TClientClass&, const TRoomSessionParams& p) {
      sessions.push_back(std::shared_ptr<TPodiumRoomSession>(new TPodiumRoomSession(p)));
      return sessions.back();
    };
  }

  // A transfer the core started (the room's leave) ends with the case: one still
  // running when the process ends would use what the exit has already freed.
  ~ClientCamera() override { EXPECT_TRUE(services.RunUntil([] { return THttpThread::LiveThreads() == 0; })); }

  // Logged in by the server's text, in room 5.
  void InRoom() {
    client.OwnUser.UserId = 7;
    TIMPacketHeader h;
    h.Type = 18;
    h.Target = 7;
    const std::string binary = PackHeader(h);
    IM_Mivo_Message_Class text;
    text.SetBinary(binary.data(), static_cast<int32_t>(binary.size()));
    client.PeerMessage(text);
    ASSERT_EQ(client.LoginState, 2);
    web.On("/room", standin::TextReply("<SelfUserID>7\r\n<CurGroupID>5\r\n<GroupName>five\r\n"));
    client.EnterRoomUrl(web.Url("/room?GroupID=5"));
    ASSERT_TRUE(services.RunUntil([&] { return !sessions.empty(); }));
  }

  rtl::TManualServices services;
  vizu::testing::TCountingCameras cameras;
  rtl::TInstallScope<video::ICameraSystem> useCameras{cameras};
  standin::TStandInServer web;
  TClientClass client;
  std::vector<std::shared_ptr<TPodiumRoomSession>> sessions;
  int opened = 0;
  std::atomic<int> ownTileFrames{0};
};

}  // namespace

TEST_F(ClientCamera, OpenedTwiceTheCameraStartsOnceAndAfterLogOutFramesAreOnlyConsumed) {
  InRoom();
  EXPECT_TRUE(client.Video.OpenVideoCapture(true));
  EXPECT_TRUE(client.Video.OpenVideoCapture(false));
  EXPECT_EQ(cameras.Opens, 1);
  EXPECT_EQ(opened, 1);
  cameras.Virtual.Step(1);
  EXPECT_EQ(sessions[0]->Frames, 1);
  EXPECT_EQ(ownTileFrames, 1);

  client.LogOut();
  ASSERT_TRUE(client.Video.CameraRunning());
  cameras.Virtual.Step(1);
  EXPECT_EQ(sessions[0]->Frames, 1);
  EXPECT_EQ(ownTileFrames, 1);
  EXPECT_EQ(client.Video.Camera.Frame->Count, 2);
  EXPECT_EQ(client.Video.Camera.Frame->Done, 1);
}

TEST_F(ClientCamera, SwitchingTheOwnPodiumsVideoOffSendsVideoSendClose) {
  InRoom();
  ASSERT_TRUE(client.Video.OpenVideoCapture(true));
  client.Video.ToggleSlotVideo(2);
  EXPECT_FALSE(client.Video.CameraRunning());
  EXPECT_EQ(sessions[0]->Requests().back(), "SendCommand VideoSendClose 7 1");
  EXPECT_EQ(client.Video.OwnTile.NoPictureTicks, 100);

  // The share panel reaches the session and is kept.
  int panel = 0;
  client.SetSharePanel(1, &panel);
  EXPECT_EQ(client.ScreenPanels[1], &panel);
  EXPECT_EQ(sessions[0]->Requests().back(), "SetScreenPanel");
}

// The room is left while the camera's thread is handing the session a frame: the
// session lives until the frame is through.
TEST_F(ClientCamera, ALeftRoomsSessionOutlivesTheFrameItIsHanded) {
  InRoom();
  std::atomic<bool> entered{false}, left{false};
  sessions[0]->WhileHandedAFrame = [&] {
    entered = true;
    ASSERT_TRUE(standin::Eventually([&] { return left.load(); }));
  };
  std::weak_ptr<TPodiumRoomSession> watch = sessions[0];
  ASSERT_TRUE(client.Video.OpenVideoCapture(true));
  std::thread camera([&] { cameras.Virtual.Step(1); });
  ASSERT_TRUE(standin::Eventually([&] { return entered.load(); }));
  client.CloseRoomSession();
  sessions.clear();
  left = true;
  camera.join();
  EXPECT_TRUE(watch.expired());
}
