// The podium's voice and camera between sessions on the stand-in room server: the
// teacher on slot 1 speaks and shows a picture, each listener plays it on its own
// virtual card, and what a listener switched off or its own voice stays silent.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/VirtualAudio.h"
#include "CameraFrames.h"
#include "ShareFrameStandIn.h"
#include "RelayRoomParams.h"
#include "classcore/RoomTrsClient.h"
#include "classcore/ScreenShare.h"
#include "media/CodecSetUp.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "transport/AudioSettings.h"
#include "transport/TcpClientBase.h"
#include "transport/WavePlayClass.h"
#include "transportui/VideoDraw.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/RoomStandIn.h"
#include "video/Camera.h"

using namespace vizu;

namespace {

// One user's session with a voice player on a virtual output of its own.
struct TMediaUser {
  TMediaUser(int port, int32_t id, int32_t level) {
    voice.Open();
    card = audio::VirtualAudio().LastOutput();
    Session = std::make_shared<TIM_Mivo_Room_TRS_Client>(&Owner, RelayRoomParams(port, id, level), &voice);
    Session->OnRoomCommand = [this](IM_Mivo_Message_Class& m) { Commands.push_back(m.GetValue("MAC")); };
  }
  ~TMediaUser() { Session->Close(); }
  bool Got(const std::string& mac) { return std::find(Commands.begin(), Commands.end(), mac) != Commands.end(); }
  // The energy of what the card plays of the next Blocks blocks.
  double PlayedEnergy(int Blocks) {
    card->ClearPlayed();
    card->Step(Blocks);
    const std::string played = card->Played();
    double sum = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2) {
      const auto s = static_cast<int16_t>(static_cast<uint8_t>(played[i]) | (static_cast<uint8_t>(played[i + 1]) << 8));
      sum += static_cast<double>(s) * s;
    }
    return sum;
  }

  TWavePlayClass voice;
  std::shared_ptr<audio::TVirtualDevice> card;
  TSocketComponent Owner;
  std::shared_ptr<TIM_Mivo_Room_TRS_Client> Session;
  std::vector<std::string> Commands;
};

class TQuietDesktopSound : public IDesktopSoundCapture {
 public:
  void StartLoopbackCapture() override {}
  void StopLoopbackCapture() override {}
};

class RoomMedia : public ::testing::Test {
 protected:
  RoomMedia() {
    virtualAudio.SetStepped(true);
    virtualAudio.SetKeepPlayed(true);
    AudioSettings().WaveOutDeviceID = -1;
    teacher = std::make_unique<TMediaUser>(room.Port(), 7, 9);
    listener = std::make_unique<TMediaUser>(room.Port(), 12, 1);
    muted = std::make_unique<TMediaUser>(room.Port(), 13, 1);
    // The teacher's second login: it hears its own voice come back.
    echo = std::make_unique<TMediaUser>(room.Port(), 7, 9);
    EXPECT_TRUE(services.RunUntil([this] { return room.Users() == 4; }));
    teacher->Session->SendCommand("UserSelf_Up", 0, 1);
    EXPECT_TRUE(services.RunUntil([this] {
      for (auto* u : {teacher.get(), listener.get(), muted.get(), echo.get()})
        if (u->Session->GetSlotUser(1) != 7) return false;
      return true;
    }));
  }

  ~RoomMedia() override {
    teacher.reset();
    listener.reset();
    muted.reset();
    echo.reset();
    // The relay connections free themselves on the main thread.
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  // Everything the teacher sent before has been dispatched by every other session
  // once they have this command.
  void Mark(const std::string& mac) {
    teacher->Session->SendValue(mac, "VID", "0");
    ASSERT_TRUE(services.RunUntil([&] { return listener->Got(mac) && muted->Got(mac) && echo->Got(mac); }));
  }

  rtl::TManualServices services;
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> audioScope{virtualAudio};
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TRoomStandIn room;
  std::unique_ptr<TMediaUser> teacher, listener, muted, echo;
};

}  // namespace

TEST_F(RoomMedia, TheTeachersVoiceIsPlayedByListenersThatWantIt) {
  ASSERT_TRUE(muted->Session->ToggleSlotAudio(1));
  EXPECT_FALSE(muted->Session->IsSlotAudioOn(1));
  // The speaker's own slot has no receive switch.
  EXPECT_FALSE(teacher->Session->ToggleSlotAudio(1));
  EXPECT_EQ(listener->Session->GetVoiceLevel(1), -1);

  // A second of a 440 Hz tone, as the capture mixer hands it over block by block.
  std::vector<int16_t> block(2048);
  size_t n = 0;
  for (int b = 0; b < 11; ++b) {
    for (int16_t& s : block) s = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * static_cast<double>(n++) / 22050));
    teacher->Session->AppendAudio(reinterpret_cast<const uint8_t*>(block.data()), 4096);
  }
  Mark("VoiceSent");
  EXPECT_GT(teacher->Session->GetVoiceLevel(0), 5000);
  EXPECT_GT(listener->Session->GetVoiceLevel(1), 5000);
  EXPECT_GT(listener->PlayedEnergy(30), 1e9);
  EXPECT_EQ(muted->PlayedEnergy(30), 0.0);
  EXPECT_EQ(echo->PlayedEnergy(30), 0.0);
  EXPECT_EQ(echo->Session->GetVoiceLevel(1), -1);

  // A meter that has heard nothing for two seconds shows nothing.
  services.Advance(2100);
  EXPECT_EQ(listener->Session->GetVoiceLevel(1), -1);
  EXPECT_EQ(listener->Session->GetVoiceLevel(2), -1);

  // The teacher's microphone switch off: nothing more leaves.
  auto voicePackets = [this] {
    const std::vector<std::string> sent = room.From(7);
    return std::count(sent.begin(), sent.end(), "binary");
  };
  const auto before = voicePackets();
  EXPECT_GT(before, 0);
  teacher->Session->SetOwnVoiceOn(false);
  for (int b = 0; b < 4; ++b) teacher->Session->AppendAudio(reinterpret_cast<const uint8_t*>(block.data()), 4096);
  Mark("Quiet");
  EXPECT_EQ(voicePackets(), before);
}

TEST_F(RoomMedia, TheTeachersCameraReachesTheSlotTilesOfListenersThatWantIt) {
  ASSERT_TRUE(muted->Session->ToggleSlotVideo(1));
  int shown = 0, shownMuted = 0, shownEcho = 0;
  listener->Session->GetSlotTile(1)->OnDraw = [&](TVideoDraw&) { ++shown; };
  muted->Session->GetSlotTile(1)->OnDraw = [&](TVideoDraw&) { ++shownMuted; };
  echo->Session->GetSlotTile(1)->OnDraw = [&](TVideoDraw&) { ++shownEcho; };

  SendCameraFrames(*teacher->Session, 5, services);
  Mark("VideoSent");
  // Every frame arrived in order; pictures show as the pacing lets them go.
  TVideoDraw* tile = listener->Session->FindSlotTile(1);
  EXPECT_EQ(tile->LastFrameNo, 5);
  ASSERT_NE(tile->Decoder, nullptr);
  EXPECT_GE(shown, 1);
  EXPECT_EQ(tile->NoPictureTicks, 0);
  EXPECT_EQ(shownMuted, 0);
  EXPECT_EQ(shownEcho, 0);

  // The teacher stops the camera: the listeners' tiles let the last picture go.
  IM_Mivo_Message_Class close;
  close.AddValue("MAC", "VideoSendClose");
  close.AddValue("UID", "7");
  teacher->Session->SendRelayMessage(close);
  ASSERT_TRUE(services.RunUntil([&] { return tile->NoPictureTicks == 100; }));
}

// A relayed class has no feed: the teacher's shared region goes through the relay, and
// what a listener's board shows is what the region holds; the teacher's own board
// shows it too.
TEST_F(RoomMedia, TheTeachersSharedRegionReachesTheListenersBoardsThroughTheRelay) {
  classtest::TFakeShareFrame frame;
  rtl::TInstallScope<IScreenShareFrame> frameScope{frame};
  TQuietDesktopSound sound;
  rtl::TInstallScope<IDesktopSoundCapture> soundScope{sound};
  int drawn = 0;
  listener->Session->OnScreenDraw = [&](int32_t, int32_t) { ++drawn; };
  ASSERT_TRUE(teacher->Session->StartScreenShare());
  // The share ends before the bar goes.
  const std::unique_ptr<TIM_Mivo_Room_TRS_Client, void (*)(TIM_Mivo_Room_TRS_Client*)> stop(
      teacher->Session.get(), [](TIM_Mivo_Room_TRS_Client* s) { s->StopScreenShare(); });
  for (int i = 0; i < 5; ++i) frame.CaptureBlocks();
  Mark("ScreenSent");
  // The listener's board takes the pictures as its idle turns let them go.
  ASSERT_TRUE(services.RunUntil([&] {
    services.Advance(20);
    return drawn > 0;
  }));
  for (auto [who, session] : {std::pair{"listener", listener->Session.get()}, std::pair{"teacher", teacher->Session.get()}}) {
    QImage shown(400, 300, QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    session->DrawScreenOn(painter, shown.rect());
    EXPECT_EQ(classtest::TFakeShareFrame::BlocksMissing(shown), "") << who;
  }
}

// The microphone's thread keeps sending while the main thread closes the session and
// frees the compressors it uses.
TEST_F(RoomMedia, ClosingWhileTheMicrophoneSendsIsSafe) {
  std::vector<int16_t> block(2048);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(8000 * std::sin(0.1 * static_cast<double>(i)));
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread device([&] {
    while (!stop) {
      teacher->Session->AppendAudio(reinterpret_cast<const uint8_t*>(block.data()), 4096);
      ++blocks;
    }
  });
  ASSERT_TRUE(services.RunUntil([&] { return blocks > 20; }));
  teacher->Session->Close();
  const int closedAt = blocks;
  ASSERT_TRUE(services.RunUntil([&] { return blocks > closedAt + 20; }));
  stop = true;
  device.join();
  EXPECT_EQ(teacher->Session->GetVoiceLevel(0), -1);
}

TEST(RoomMediaRules, OwnStreamDelaysAverageTheNewestFive) {
  const int64_t now = 10'000'000;
  const struct {
    const char* name;
    int64_t newestAge;
    int32_t latency;
  } cases[] = {{"newest 5 s old", 5000, 300}, {"newest 30 s old: the stream stopped", 30000, 15300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TActiveDelay> delays;
    const int32_t values[] = {900, 900, 300, 280, 320, 310, 290};
    for (int i = 0; i < 7; ++i) delays.push_back({now - c.newestAge - (6 - i) * 1000, values[i]});
    std::string text;
    EXPECT_EQ(AverageActiveDelay(delays, now, text), c.latency);
    EXPECT_EQ(text, ",290,310,320,280,300");
  }
}

TEST(RoomMediaRules, SharedScreenQuantizerGrowsWithTheRegion) {
  EXPECT_EQ(ScreenShareQuantizer(1024, 768), 46);
  EXPECT_EQ(ScreenShareQuantizer(16, 16), 28);
}
