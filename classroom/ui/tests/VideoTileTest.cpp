// A podium tile as the client core drives it: its picture's place when enlarged, the
// voice meter, what it says without a picture, the seated user's name, and the
// teacher's camera through the room session onto a listener's tile.
#include "classui/FrameVideoTool.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "CameraFrames.h"
#include "RelayRoomParams.h"
#include "classcore/RoomTrsClient.h"
#include "classlogic/Avatars.h"
#include "media/CodecSetUp.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/QtLoop.h"
#include "transport/TcpClientBase.h"
#include "transport/UserRecords.h"
#include "transportui/VideoDraw.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/RoomStandIn.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "video/Camera.h"

using namespace vizu;

namespace {

const QRgb kTileGrey = qRgb(242, 242, 242);
const QRgb kLitBar = qRgb(0, 171, 128);

class VideoTile : public ::testing::Test {
 protected:
  bool up = (vcl::Application().Initialize(), true);
  rtl::TManualServices services;
  // The picture LivePicture hands over; the draw points at them.
  TFrameFormat format;
  TFrameBuffer frame;
  TFrameVideoTool tile;
  TVideoDraw draw{1, true};

  // What the picture area shows after a paint.
  QImage Picture() { return tile.PaintBox1->grab().toImage(); }
  // The bottom bar, drawn.
  void PaintBar() { tile.PaintBoxBottom->grab(); }
  // Share of the picture area's middle row that is not the tile's grey.
  static double Coloured(const QImage& Shown) {
    int coloured = 0;
    for (int x = 0; x < Shown.width(); ++x)
      if ((Shown.pixel(x, Shown.height() / 2) & 0xFFFFFF) != (kTileGrey & 0xFFFFFF)) ++coloured;
    return static_cast<double>(coloured) / Shown.width();
  }
  // A camera picture into the draw, handed over as the camera does.
  void LivePicture() {
    BuildFrameFormat(0, 320, 240, format);
    frame.Own(320 * 240 * 3);
    video::TVirtualCameras::Paint(frame.Data, 320, 240, 1);
    draw.SetFormat(&format);
    draw.Picture = &frame;
    draw.DrawFrame();
  }
};

TEST_F(VideoTile, AnEnlargedPictureKeepsFourToThreeCentredInTheBigPanel) {
  const struct {
    int w, h;
    QRect picture;
  } cases[] = {{300, 200, QRect(23, 5, 253, 190)}, {200, 300, QRect(5, 79, 190, 142)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    QWidget big;
    big.resize(c.w, c.h);
    tile.BigPanel = &big;
    tile.SetDraw(&draw);
    EXPECT_EQ(draw.Panel, tile.PanelClient);
    tile.SetFull(true);
    EXPECT_EQ(draw.Panel, &big);
    EXPECT_EQ(draw.TargetRect, c.picture);
    // Back to the tile: the picture fills it again.
    tile.SetFull(false);
    EXPECT_EQ(draw.Panel, tile.PanelClient);
    EXPECT_EQ(draw.TargetRect, QRect(0, 0, 288, 216));
  }
}

TEST_F(VideoTile, TheMeterLightsTheLevelsBarsFromTheLeft) {
  tile.SetDraw(&draw);
  tile.show();
  const struct {
    int level, lit;
  } cases[] = {{3, 3}, {12, 10}, {0, 0}, {-1, 0}, {9, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    draw.VoiceLevel = c.level;
    const QImage shown = Picture();
    const int width = tile.PanelClient->width();
    // Bars from the right (i = 0) to the left (i = 9); the lit ones are the leftmost.
    for (int i = 0; i < 10; ++i) {
      const bool lit = i >= 10 - c.lit;
      for (int y = 5; y <= 8; ++y)
        EXPECT_EQ(shown.pixel(width - 3 * i - 6, y) & 0xFFFFFF, (lit ? kLitBar : qRgb(52, 52, 52)) & 0xFFFFFF)
            << "bar " << i << " row " << y;
    }
  }
}

TEST_F(VideoTile, WithoutAPictureTheTileSaysWhy) {
  video::TVirtualCameras none(std::vector<video::TCameraInfo>{});
  video::TVirtualCameras one;
  struct {
    const char* name;
    video::ICameraSystem* cameras;
    bool seated, videoOff;
    int32_t listKind;
    const char* text;
  } cases[] = {
      {"own seat, no camera", &none, true, false, 1, "没有检测到摄像头"},
      {"own seat, a camera", &one, true, false, 1, "你关闭了自己的摄像头"},
      {"video switched off", &one, false, true, 1, "你关闭了ta的摄像头"},
      {"nobody sends", &one, false, false, 0, "没有收到视频信号"},
      {"the user left", &one, false, false, 2, "用户离线"},
  };
  tile.SetDraw(&draw);
  tile.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::TInstallScope<video::ICameraSystem> cameras(*c.cameras);
    tile.SetPodiumButton(c.seated);
    tile.SetVideoButton(c.videoOff);
    TUserRecord user;
    user.UserId = 9;
    user.NickName = "Tom";
    user.ListKind = c.listKind;
    tile.SetUser(&user);
    EXPECT_EQ(tile.StatusText(), rtl::Gbk(c.text));
    // It is what the picture area shows: text in the middle, no picture.
    const QImage shown = Picture();
    int ink = 0;
    for (int x = 0; x < shown.width(); ++x)
      if ((shown.pixel(x, shown.height() / 2) & 0xFFFFFF) != (kTileGrey & 0xFFFFFF)) ++ink;
    EXPECT_GT(ink, 0);
  }
}

TEST_F(VideoTile, OverALivePictureTheBarShowsOnlyWhileTheMouseIsOnTheTile) {
  tile.SetDraw(&draw);
  tile.show();
  TUserRecord user;
  user.UserId = 9;
  user.ListKind = 1;
  tile.SetUser(&user);
  const QPoint inside = tile.mapToGlobal(QPoint(100, 100));
  const QPoint outside = tile.mapToGlobal(QPoint(400, 100));
  // No picture yet: the bar stays.
  tile.UpdateHover(outside);
  EXPECT_TRUE(tile.PanelBottom->isVisible());

  LivePicture();
  tile.UpdateHover(outside);
  EXPECT_FALSE(tile.PanelBottom->isVisible());
  EXPECT_EQ(tile.PanelClient->height(), 216);
  EXPECT_TRUE(tile.MouseCheck(inside));
  EXPECT_TRUE(tile.PanelBottom->isVisible());
  EXPECT_EQ(tile.PanelClient->height(), 196);
  // Switched off, the bar shows whatever the mouse does.
  tile.SetVideoButton(true);
  tile.UpdateHover(outside);
  EXPECT_TRUE(tile.PanelBottom->isVisible());
}

// A user who takes a seat whose picture is live is named on the bar at once.
TEST_F(VideoTile, ANewUserOverALivePictureIsNamed) {
  tile.SetDraw(&draw);
  tile.SetTitle("seat");
  tile.show();
  ASSERT_TRUE(standin::LoopUntil([&] { return tile.BarText() == "seat"; }));
  LivePicture();
  // The picture is on show: no paint is pending.
  ASSERT_TRUE(standin::LoopUntil([&] { return Coloured(tile.PaintBox1->Image()) > 0.9; }));
  TUserRecord user;
  user.UserId = 9;
  user.NickName = "Ann";
  user.ListKind = 1;
  tile.SetUser(&user);
  EXPECT_TRUE(standin::LoopUntil([&] { return tile.BarText() == "Ann"; }));
}

TEST_F(VideoTile, ALongChineseNameIsCutOnACharacter) {
  std::string name;
  for (int i = 0; i < 20; ++i) name += rtl::Gbk("汉");
  TUserRecord user;
  user.UserId = 5;
  user.UserName = "tom";
  user.NickName = name;
  tile.show();
  tile.SetUser(&user);
  PaintBar();
  const std::string shown = tile.BarText();
  EXPECT_LT(shown.size(), name.size());
  EXPECT_GT(shown.size(), 0u);
  EXPECT_EQ(shown.size() % 2, 0u);
  EXPECT_EQ(name.compare(0, shown.size(), shown), 0);

  // One byte wide per byte: the character that passes the limit is the last taken.
  const auto bytes = [](std::string_view Text) { return static_cast<int>(Text.size()); };
  EXPECT_EQ(CutNameToWidth(name, 7, bytes).size(), 8u);
  EXPECT_EQ(CutNameToWidth("ab" + name, 7, bytes).size(), 8u);
  EXPECT_EQ(CutNameToWidth("a" + name, 7, bytes).size(), 9u);
  EXPECT_EQ(CutNameToWidth("abc", 7, bytes), "abc");
}

TEST_F(VideoTile, AnEmptySeatShowsItsTitleAndTheSeatedUserTheirNameAndAvatar) {
  tile.SetTitle(rtl::Gbk("教师讲台"));
  tile.show();
  tile.SetUser(nullptr);
  PaintBar();
  EXPECT_EQ(tile.BarText(), rtl::Gbk("教师讲台"));
  EXPECT_FALSE(tile.ImageIcon->isVisible());

  TUserRecord user;
  user.UserId = 5;
  user.UserName = "tom";
  user.TrueName = "Tom Lee";
  user.IconId = AvatarCode("ms05");
  tile.SetUser(&user);
  PaintBar();
  EXPECT_EQ(tile.BarText(), "Tom Lee");
  EXPECT_TRUE(tile.ImageIcon->isVisible());
  EXPECT_EQ(tile.IconIndex, 45);
  // Half the avatar's size, its grey background see-through, the face solid.
  const QImage icon = tile.ImageIcon->Picture().Image();
  ASSERT_EQ(icon.size(), QSize(20, 20));
  EXPECT_EQ(qAlpha(icon.pixel(0, 19)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(10, 10)), 252);
}

// Two sessions in room 30 of the stand-in room server: the teacher on slot 1 sends
// the virtual camera's pictures, the listener's slot-1 tile shows them.
class VideoTileInTheRoom : public VideoTile {
 protected:
  VideoTileInTheRoom() {
    teacher = std::make_shared<TIM_Mivo_Room_TRS_Client>(&owner, RelayRoomParams(room.Port(), 7, 9));
    listener = std::make_shared<TIM_Mivo_Room_TRS_Client>(&owner, RelayRoomParams(room.Port(), 12, 1));
    EXPECT_TRUE(services.RunUntil([this] { return room.Users() == 2; }));
    teacher->SendCommand("UserSelf_Up", 0, 1);
    EXPECT_TRUE(services.RunUntil([this] { return listener->GetSlotUser(1) == 7; }));
  }
  ~VideoTileInTheRoom() override {
    teacher->Close();
    listener->Close();
    teacher.reset();
    listener.reset();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TRoomStandIn room;
  TSocketComponent owner;
  std::shared_ptr<TIM_Mivo_Room_TRS_Client> teacher, listener;
};

TEST_F(VideoTileInTheRoom, TheTeachersCameraShowsOnTheListenersTile) {
  tile.SetSlot(1);
  tile.SetDraw(listener->GetSlotTile(1));
  TUserRecord teacherRecord;
  teacherRecord.UserId = 7;
  teacherRecord.NickName = "Teacher";
  teacherRecord.ListKind = 1;
  tile.SetUser(&teacherRecord);
  // Shown with nothing yet: the status text on grey. No paint is pending after it,
  // so only the draw can bring the next.
  tile.show();
  ASSERT_TRUE(standin::LoopUntil([&] { return Coloured(tile.PaintBox1->Image()) > 0; }));
  EXPECT_LT(Coloured(tile.PaintBox1->Image()), 0.5);

  // The camera goes on sending, as a real one does: a frame the pacing lets go while
  // the listener cannot yet decode it is followed by others. The draw tells the tile,
  // which repaints itself with the picture.
  ASSERT_TRUE(standin::LoopUntil([&] {
    SendCameraFrames(*teacher, 1, services);
    services.Drain();
    services.Advance(20);
    return Coloured(tile.PaintBox1->Image()) > 0.9;
  }));
  EXPECT_EQ(tile.StatusText(), rtl::Gbk("用户离线"));
}

}  // namespace
