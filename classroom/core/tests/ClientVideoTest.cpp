#include <gtest/gtest.h>

#include <QWidget>
#include <atomic>
#include <thread>

#include "PartsTestClient.h"
#include "classcore/ClientVideo.h"
#include "rtl/Gbk.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "video/Camera.h"

using namespace vizu;
using vizu::testing::TCountingCameras;
using vizu::testing::TPartsTestClient;

namespace {

// A room session that writes down what reaches it; the own user sits on slot 2.
class TPodiumSession : public IPodiumSession {
 public:
  bool IsOwnSlot(int32_t Slot) override { return Slot == OwnSlot; }
  // Slots count from 1, so slot 3 reads SlotUsers[2]; slots 0 and 4 give 0, which stands for
  // nobody.
  int32_t GetSlotUser(int32_t Slot) override { return Slot >= 1 && Slot <= 3 ? SlotUsers[Slot - 1] : 0; }
  std::string GetSlotVideoDelay(int32_t) override { return VideoDelay; }
  bool IsSlotLocked(int32_t Slot) override { return Slot == 1; }
  bool IsSlotAudioOn(int32_t Slot) override { return Slot != 3; }
  bool IsSlotVideoOn(int32_t Slot) override { return Slot != 3; }
  bool ToggleSlotAudio(int32_t Slot) override { return Slot != OwnSlot; }
  bool ToggleSlotVideo(int32_t Slot) override {
    ++SlotVideoToggles;
    return Slot != OwnSlot;
  }
  bool GetOwnVoiceOn() override { return OwnVoice; }
  void SetOwnVoiceOn(bool On) override { OwnVoice = On; }
  void ShowVoiceLevels() override {}
  int32_t GetVoiceLevel(int32_t) override { return 0; }
  void RedrawSlot(int32_t) override {}
  TVideoDraw* GetSlotTile(int32_t Slot) override { return Slot >= 1 && Slot <= 3 ? &Tiles[Slot - 1] : nullptr; }
  void SendCommand(const std::string& Command, int32_t UID, int32_t VID) override {
    Commands.push_back(Command + " " + std::to_string(UID) + " " + std::to_string(VID));
  }
  bool StartScreenShare() override { return false; }
  bool IsScreenSharing() override { return false; }
  void StopScreenShare() override {}
  void DrawScreenOn(QPainter&, const QRect&) override {}
  void AppendVideoFrame(const TFrameBuffer&, const TFrameFormat&) override {
    // The hook runs before the count goes up, so a hook that blocks keeps the frame inside the
    // session and still uncounted.
    if (OnFrame) OnFrame();
    ++Frames;
  }
  void AppendAudio(const uint8_t*, int32_t) override { ++AudioBlocks; }

  int32_t OwnSlot = 2;
  int32_t SlotUsers[3] = {0, 5, 0};
  std::string VideoDelay;
  bool OwnVoice = true;
  int SlotVideoToggles = 0;
  std::vector<std::string> Commands;
  std::atomic<int> Frames{0}, AudioBlocks{0};
  std::function<void()> OnFrame;
  TVideoDraw Tiles[3] = {{1, true}, {2, true}, {3, true}};
};

// A client's camera side with a virtual camera, logged in.
struct TCameraFixture {
  // Members are built in the order of their declaration: services, then the cameras and their
  // installation, then the client and TClientVideo. They go in reverse, so TClientVideo is
  // destroyed while the camera system is still installed.
  TCameraFixture() : use(cameras), client(5), video(client) {
    video.OwnTile.OnDraw = [this](TVideoDraw&) { ++ownTileFrames; };
  }
  rtl::TManualServices services;
  TCountingCameras cameras;
  rtl::TInstallScope<video::ICameraSystem> use;
  TPartsTestClient client;
  TClientVideo video;
  std::atomic<int> ownTileFrames{0};
};

// A podium tile of the classroom frame, as far as the core sees it.
class TTestTile : public IVideoTool {
 public:
  explicit TTestTile(int32_t slot) : slot_(slot) {}
  void SetDraw(TVideoDraw* d) override { Draw = d; }
  void SetPodiumButton(bool d) override { Podium = d; }
  void SetLockButton(bool d, bool enabled) override {
    Lock = d;
    LockEnabled = enabled;
  }
  void SetVideoButton(bool d) override { Video = d; }
  void SetAudioButton(bool d) override { Audio = d; }
  void SetUser(const TUserRecord* u) override { User = u; }
  void ShowOn(QWidget* p) override { Shown = p; }
  void UpdateHover(const QPoint& p) override { Hover = p; }
  bool PodiumButton() const override { return Podium; }
  bool FullSize() const override { return Big; }
  bool VideoButton() const override { return Video; }
  bool Enabled() const override { return true; }
  int32_t Slot() const override { return slot_; }

  TVideoDraw* Draw = nullptr;
  bool Podium = false, Lock = false, LockEnabled = false, Video = false, Audio = false, Big = true;
  const TUserRecord* User = nullptr;
  QWidget* Shown = nullptr;
  QPoint Hover;

 private:
  int32_t slot_;
};

}  // namespace

TEST(ClientVideo, TheCameraOpenedTwiceStartsOnce) {
  TCameraFixture f;
  EXPECT_TRUE(f.video.OpenVideoCapture(true));
  // The second open answers true without starting another stream or raising the event again, so
  // both counters stay at 1.
  EXPECT_TRUE(f.video.OpenVideoCapture(false));
  EXPECT_EQ(f.cameras.Opens, 1);
  EXPECT_EQ(f.client.CaptureOpened, 1);
  f.cameras.Virtual.Step(2);
  EXPECT_EQ(f.ownTileFrames, 2);
  EXPECT_TRUE(f.video.CloseVideoCapture());
  EXPECT_FALSE(f.video.CameraRunning());
  EXPECT_EQ(f.video.OwnTile.Format, nullptr);
}

TEST(ClientVideo, ACameraThatDoesNotOpenSaysSo) {
  TCameraFixture f;
  video::TVirtualCameras none(std::vector<video::TCameraInfo>{});
  rtl::TInstallScope<video::ICameraSystem> useNone(none);
  EXPECT_FALSE(f.video.OpenVideoCapture(true));
  ASSERT_EQ(f.client.Messages.size(), 1u);
  EXPECT_EQ(f.client.Messages[0].Caption, rtl::Gbk("无法打开视频捕获设备。"));
  EXPECT_EQ(f.client.CaptureOpened, 0);
}

// Logged out, the camera's frames go nowhere: not to the room, not to the tiles.
TEST(ClientVideo, AFrameAfterLogOutIsOnlyMarkedConsumed) {
  TCameraFixture f;
  auto session = std::make_shared<TPodiumSession>();
  f.client.SetSession(session);
  ASSERT_TRUE(f.video.OpenVideoCapture(true));
  f.cameras.Virtual.Step(1);
  EXPECT_EQ(session->Frames, 1);
  EXPECT_EQ(f.ownTileFrames, 1);

  // Only the login state changes. The camera stays open and the session stays set, so the counts
  // below stand still because of State alone.
  f.client.State = 0;
  f.cameras.Virtual.Step(1);
  EXPECT_EQ(session->Frames, 1);
  EXPECT_EQ(f.ownTileFrames, 1);
  EXPECT_EQ(f.video.Camera.Frame->Count, 2);
  EXPECT_EQ(f.video.Camera.Frame->Done, 1);
}

// The main thread lets go of the room session while the camera's thread is handing it
// a frame: the session lives on until the frame is through.
TEST(ClientVideo, TheSessionOutlivesAFrameBeingHandedToIt) {
  TCameraFixture f;
  // Not made with make_shared: the memory goes with the object, whoever still watches.
  std::shared_ptr<TPodiumSession> session(new TPodiumSession);
  std::atomic<bool> entered{false}, droppedByClient{false};
  session->OnFrame = [&] {
    entered = true;
    // Holds the camera's thread inside AppendVideoFrame until the main thread has dropped the
    // client's reference, so the two overlap on each run and not by luck.
    ASSERT_TRUE(standin::Eventually([&] { return droppedByClient.load(); }));
  };
  std::weak_ptr<TPodiumSession> watch = session;
  // Moved, so that the client has the only strong reference and the test keeps just the weak one.
  f.client.SetSession(std::move(session));
  ASSERT_TRUE(f.video.OpenVideoCapture(true));
  // Step needs its own thread: the hook waits for something the main thread does further down, and
  // on one thread it would wait in vain.
  std::thread camera([&] { f.cameras.Virtual.Step(1); });
  ASSERT_TRUE(standin::Eventually([&] { return entered.load(); }));
  f.client.SetSession(nullptr);
  // Set only after SetSession has returned; set earlier, the frame could be through before the
  // reference was gone.
  droppedByClient = true;
  // After the join no frame holds the session any more, so expiry shows that nothing else kept a
  // reference.
  camera.join();
  EXPECT_TRUE(watch.expired());
}

TEST(ClientVideo, TheVoiceGoesToTheRoomOnlyInARoom) {
  TCameraFixture f;
  const uint8_t block[4] = {};
  // There is no session yet, so this block must vanish; the count at the end is 1 and not 2.
  f.video.SendOwnAudio(block, 4);
  auto session = std::make_shared<TPodiumSession>();
  f.client.SetSession(session);
  std::thread device([&] { f.video.SendOwnAudio(block, 4); });
  device.join();
  EXPECT_EQ(session->AudioBlocks, 1);
}

// The own podium's video switch: off closes the camera, stops the conversations'
// video, empties the own picture and tells the room; on opens the camera again.
TEST(ClientVideo, SwitchingTheOwnPodiumsVideoOffSendsVideoSendClose) {
  TCameraFixture f;
  auto shared = std::make_shared<TPodiumSession>();
  TPodiumSession& session = *shared;
  f.client.SetSession(shared);
  ASSERT_TRUE(f.video.OpenVideoCapture(true));
  f.cameras.Virtual.Step(1);

  f.video.ToggleSlotVideo(1);  // another user's podium: the session's business
  EXPECT_TRUE(f.video.CameraRunning());
  EXPECT_TRUE(session.Commands.empty());

  f.video.ToggleSlotVideo(2);
  EXPECT_FALSE(f.video.CameraRunning());
  EXPECT_EQ(session.Commands, std::vector<std::string>{"VideoSendClose 5 1"});
  EXPECT_EQ(f.client.VideoSendStops, std::vector<int32_t>{0});
  EXPECT_EQ(f.video.OwnTile.NoPictureTicks, 100);
  EXPECT_FALSE(f.video.OwnTile.Drawing);

  f.video.ToggleSlotVideo(2);
  EXPECT_TRUE(f.video.CameraRunning());
  EXPECT_EQ(f.cameras.Opens, 2);
  // Switching on tells the room nothing: the list still holds just the close command.
  EXPECT_EQ(session.Commands.size(), 1u);
}

TEST(ClientVideo, ThePodiumInfoNamesTheServerOnlyWhenTheDelayTextHasOne) {
  TCameraFixture f;
  auto shared = std::make_shared<TPodiumSession>();
  TPodiumSession& session = *shared;
  TUserRecord& user = f.client.AddUser(7);
  user.Agent = "MivoClient/9";
  user.IP = "10.0.0.7";
  session.SlotUsers[0] = 7;
  EXPECT_EQ(f.video.GetPodiumInfo(1), "");  // outside a room
  f.client.SetSession(shared);
  session.VideoDelay = "1.2.3.4,35";
  EXPECT_EQ(f.video.GetPodiumInfo(1), "Agent = MivoClient/9\r\nIP = 10.0.0.7\r\nServerIP = 1.2.3.4\r\nLatency = 35");
  session.VideoDelay = "35";
  EXPECT_EQ(f.video.GetPodiumInfo(1), "Agent = MivoClient/9\r\nIP = 10.0.0.7");
  EXPECT_EQ(f.video.GetPodiumInfo(3), "");  // nobody there
}

TEST(ClientVideo, OutsideARoomTheSwitchesReadOnAndNobodySpeaks) {
  TCameraFixture f;
  EXPECT_TRUE(f.video.GetOwnAudioOn());
  EXPECT_TRUE(f.video.IsSlotAudioOn(1));
  EXPECT_TRUE(f.video.IsSlotVideoOn(1));
  EXPECT_FALSE(f.video.IsSelfSpeaker(1));
  EXPECT_EQ(f.video.GetSpeakerId(1), 0);
  EXPECT_EQ(f.video.GetSpeaker(1), nullptr);
  EXPECT_FALSE(f.video.IsSlotLocked(1));
  f.video.ToggleSlotVideo(2);
  EXPECT_FALSE(f.video.CameraRunning());
}

// The own tile shows the camera and the own switches; another podium's tile shows the
// session's draw of that slot and its switches.
TEST(ClientVideo, TilesShowTheOwnCameraOrTheSlotsDraw) {
  // Qt needs its application object before the first widget, and panel is one.
  vcl::Application().Initialize();
  TCameraFixture f;
  auto shared = std::make_shared<TPodiumSession>();
  TPodiumSession& session = *shared;
  f.client.AddUser(7);
  session.SlotUsers[0] = 7;
  f.client.Own.Level = 8;
  f.client.SetSession(shared);
  QWidget panel;

  TTestTile own(2);
  EXPECT_FALSE(f.video.ShowVideoTool(own, &panel, {3, 4}));  // the camera is off: its video button is down
  EXPECT_TRUE(own.Podium);
  EXPECT_EQ(own.Draw, &f.video.OwnTile);
  // A button that is down means off: with the camera closed Video is true, while OwnVoice is true
  // and leaves Audio false.
  EXPECT_TRUE(own.Video);
  EXPECT_FALSE(own.Audio);
  EXPECT_EQ(own.User, &f.client.Own);
  EXPECT_EQ(own.Shown, &panel);
  EXPECT_EQ(own.Hover, QPoint(3, 4));
  ASSERT_TRUE(f.video.OpenVideoCapture(true));
  EXPECT_TRUE(f.video.ShowVideoTool(own, &panel, {}));

  TTestTile teacher(1);
  EXPECT_TRUE(f.video.ShowVideoTool(teacher, &panel, {}));
  EXPECT_FALSE(teacher.Podium);
  EXPECT_EQ(teacher.Draw, &session.Tiles[0]);
  EXPECT_FALSE(teacher.Video);
  EXPECT_FALSE(teacher.Audio);
  EXPECT_TRUE(teacher.Lock);
  EXPECT_TRUE(teacher.LockEnabled);
  EXPECT_EQ(teacher.User, &f.client.Users[7]);

  // The slot passed in decides, not the tile's own Slot(), which stays 1: 0 picks the own camera's
  // tile, 3 the session's third.
  f.video.AttachSlotTile(0, teacher);
  EXPECT_EQ(teacher.Draw, &f.video.OwnTile);
  f.video.AttachSlotTile(3, teacher);
  EXPECT_EQ(teacher.Draw, &session.Tiles[2]);
}

TEST(ClientVideo, TheMicrophoneOpensThroughTheClientsHandler) {
  TCameraFixture f;
  struct TCase {
    int32_t answer;
    bool quiet;
    bool opened;
    size_t messages;
  };
  // An answer of 1 opens the microphone. 0 fails and raises one message unless quiet is set, and
  // -1 fails without a message even when quiet is false.
  const TCase cases[] = {{1, false, true, 0}, {0, true, false, 0}, {0, false, false, 1}, {-1, false, false, 0}};
  for (const TCase& c : cases) {
    f.client.Messages.clear();
    f.client.OpenInputAnswer = c.answer;
    EXPECT_EQ(f.video.OpenMicrophone(c.quiet), c.opened) << c.answer << c.quiet;
    ASSERT_EQ(f.client.Messages.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(f.client.Messages[0].Caption, rtl::Gbk("无法打开录音设备。"));
    }
  }
}

// The podium's name box: the caption outside the own room or with nobody there, else
// the user's name, cut to 100 pixels without splitting a two-byte character.
TEST(ClientVideo, ThePodiumCaptionNamesTheSpeakerWithin100Pixels) {
  TCameraFixture f;
  auto shared = std::make_shared<TPodiumSession>();
  f.client.SetSession(shared);
  shared->SlotUsers[0] = 7;
  shared->SlotUsers[1] = 0;
  const std::string wide = rtl::Gbk("一二三四五六七八九十");  // 10 characters, 20 bytes
  f.client.AddUser(7, wide);
  // Stands in for the font: at 6 pixels a byte a two-byte character is 12 wide, and no real font
  // metrics come into it.
  const auto measure = [](std::string_view t) { return static_cast<int>(t.size()) * 6; };
  f.client.RoomId = 12;
  f.client.Own.GroupId = 11;  // another room
  // User 7 sits on slot 1, yet RoomId 12 and GroupId 11 differ, so the slot's fixed caption is
  // given.
  EXPECT_EQ(f.video.PodiumCaption(1, measure), rtl::Gbk("讲台"));
  f.client.Own.GroupId = 12;
  EXPECT_EQ(f.video.PodiumCaption(2, measure), rtl::Gbk("发言台"));  // nobody on it
  // 6 pixels a byte: 14 bytes and "..." make 102, so 7 characters do not fit.
  EXPECT_EQ(f.video.PodiumCaption(1, measure), rtl::Gbk("一二三四五六") + "...");
  // Six characters and the dots took 15 bytes, 90 pixels, above. This name is 16 bytes and fits
  // without dots, so it must not be cut to make room for them.
  f.client.Users[7].NickName = rtl::Gbk("一二三四五六七八");  // 96 pixels: whole
  EXPECT_EQ(f.video.PodiumCaption(1, measure), rtl::Gbk("一二三四五六七八"));

  vcl::Application().Initialize();
  vcl::TGraphicControl tile;
  tile.Tag = 1;
  // The box is handed over without a slot; it hangs below a control whose Tag is 1, with a plain
  // widget in between. Each parent is declared before its child, so the child is destroyed first
  // and no parent deletes an object on the stack.
  QWidget middle(&tile);
  vcl::TPaintBox box(&middle);
  box.resize(120, 30);
  box.Color = vcl::clWhite;
  f.video.PaintPodiumCaption(box);
  const QImage& painted = box.Image();
  // Counts the pixels that differ from the top left corner, taken as background. Glyph shapes
  // depend on the fonts at hand, so a lower bound is checked and no exact picture.
  int inked = 0;
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x) inked += painted.pixel(x, y) != painted.pixel(0, 0);
  EXPECT_GT(inked, 20);
}
