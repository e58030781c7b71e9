// The podiums' voice meters on two frames in a class on the stand-in servers: the
// teacher speaks from podium 1, the student hears her.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classlogic/FrameRules.h"
#include "classui/FrameVideoTool.h"
#include "vcl/Graphics.h"
#include "testing/RealInput.h"
#include "video/Camera.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameMeters : public classtest::TFrameClass<TFrameUser> {};

// The lit columns of a meter as it shows after the frame's half-second refresh.
int LitColumns(vcl::TPaintBox& Box) {
  const QImage shown = Box.grab().toImage();
  const QRgb ground = shown.pixel(shown.width() - 1, 0);
  int lit = 0;
  while (lit < shown.width() && shown.pixel(lit, 0) != ground) ++lit;
  return lit;
}

// A square wave 2500 from peak to peak lights 7 columns of the teacher's own meter,
// which sits on her podium's picture; the student's meter of podium 1 lights with
// what he hears, podium 2's stays dark; before she speaks nothing is lit.
TEST_F(ChatFrameMeters, TheMetersShowTheOwnVoiceAndThePodiumsVoices) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  for (TFrameUser* u : {&ann, &bob}) {
    u->frame.resize(900, 700);
    u->frame.show();
    u->frame.TimerShowTimer();
  }
  TFrame_Chat_Client& a = ann.frame;
  TFrame_Chat_Client& b = bob.frame;
  ASSERT_FALSE(a.PaintBox_Voice_Local->isHidden()) << "the own meter on the own podium";
  EXPECT_TRUE(b.PaintBox_Voice_Local->isHidden()) << "a student off the podiums has no own meter";
  const QRect tile = a.VideoTiles[0]->geometry();
  EXPECT_TRUE(tile.contains(a.PaintBox_Voice_Local->geometry())) << "on the teacher's tile";
  EXPECT_EQ(a.PaintBox_Voice_Local->geometry(), a.PaintBox_Voice_1->geometry());
  EXPECT_EQ(LitColumns(*a.PaintBox_Voice_Local), 0);
  EXPECT_EQ(LitColumns(*b.PaintBox_Voice_1), 0);

  std::vector<int16_t> block(1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = (i / 20) % 2 ? 1250 : -1250;
  auto speak = [&] { a.MixLessonAudio(block.data(), static_cast<int32_t>(block.size()), 0); };
  speak();
  ASSERT_TRUE(services.RunUntil([&] {
    speak();
    return bob.session()->GetVoiceLevel(1) > 0;
  }));
  ASSERT_EQ(ann.session()->GetVoiceLevel(0), 2500);
  for (TFrameUser* u : {&ann, &bob}) u->frame.TimerShowTimer();
  EXPECT_EQ(LitColumns(*a.PaintBox_Voice_Local), 7);
  const int heard = LitColumns(*b.PaintBox_Voice_1);
  EXPECT_GT(heard, 0);
  EXPECT_LE(heard, a.Image1->Picture().Width());
  EXPECT_EQ(LitColumns(*b.PaintBox_Voice_2), 0) << "no one on podium 2";
}

// A teacher without a camera keeps her podium's picture area, where the tile tells why
// no picture shows, with her voice meter on it: for herself and for the class, and for
// a student who switched her video off with the tile's button.
TEST_F(ChatFrameMeters, APodiumUserWithoutAPictureKeepsHerPictureAreaAndMeter) {
  video::TVirtualCameras none{{}};
  rtl::TInstallScope<video::ICameraSystem> noCamera{none};
  ASSERT_NO_FATAL_FAILURE(InClass());
  for (TFrameUser* u : {&ann, &bob}) {
    u->frame.resize(900, 700);
    u->frame.show();
    u->frame.TimerShowTimer();
  }
  auto expectPictureArea = [](TFrameUser& u, vcl::TPaintBox* meter) {
    SCOPED_TRACE(u.user.Name);
    TFrameVideoTool& tile = *u.frame.VideoTiles[0];
    EXPECT_EQ(tile.height(), kTileVideoHeight);
    EXPECT_TRUE(meter->isVisible());
    EXPECT_TRUE(tile.geometry().contains(meter->geometry()));
    // The picture area shows a status text, not a plain ground.
    const QImage area = tile.PanelClient->grab().toImage();
    bool plain = true;
    for (int y = 0; y < area.height() && plain; ++y)
      for (int x = 0; x < area.width() && plain; ++x) plain = area.pixel(x, y) == area.pixel(0, 0);
    EXPECT_FALSE(plain);
  };
  expectPictureArea(ann, ann.frame.PaintBox_Voice_Local);
  expectPictureArea(bob, bob.frame.PaintBox_Voice_1);
  // Without a picture the tile's bar is the plain light bar, the name on it readable:
  // between the name and the buttons nothing but its ground.
  {
    TFrameVideoTool& tile = *bob.frame.VideoTiles[0];
    const QImage bar = tile.PaintBoxBottom->grab().toImage();
    const QColor ground = vcl::ToQColor(16052717);
    for (int y = 0; y < bar.height(); ++y)
      for (int x = bar.width() / 2; x < tile.VekImageButtonFull->x() - 2; ++x)
        ASSERT_EQ(bar.pixelColor(x, y).name().toStdString(), ground.name().toStdString()) << "at " << x << "," << y;
  }
  // Podium 2, where nobody sits, stays a bar.
  EXPECT_EQ(bob.frame.VideoTiles[1]->height(), kTileBarHeight);

  // The student's hand goes to the tile, whose bar with its buttons shows under it.
  TFrameVideoTool& tile = *bob.frame.VideoTiles[0];
  standin::MoveMouseOver(&tile);
  bob.frame.TimerShowTimer();
  ASSERT_TRUE(standin::ClickReaches(tile.VekImageButtonVideo));
  ASSERT_TRUE(tile.IsVideoOff());
  bob.frame.TimerShowTimer();
  expectPictureArea(bob, bob.frame.PaintBox_Voice_1);
}

}  // namespace
