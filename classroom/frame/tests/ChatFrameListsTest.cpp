// The teacher's popup of raised hands, on two frames in a class on the stand-in
// servers.
#include <gtest/gtest.h>

#include <QImage>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classui/AvatarImages.h"
#include "foundation/VekButton.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameLists : public classtest::TFrameClass<TFrameUser> {};

bool Orange(const QImage& Image, int X, int Y) { return Image.pixel(X, Y) == qRgb(255, 102, 0); }

// bob's raised hand blinks in ann's caption; the popup opens only when half the frame
// holds a user row besides the clear row, and lights the row under the pointer.
TEST_F(ChatFrameLists, TheTeachersHandPopupFitsHalfTheFrameAndLightsTheHoveredRow) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  bob.frame.VekImageButton_HandUpClick();
  ASSERT_TRUE(services.RunUntil([&] { return ann.client().GetHandUpCount() == 1 && bob.client().IsOwnHandUp(); }));
  for (TFrameUser* u : {&ann, &bob}) u->frame.UpdateRoomStatusIcons();
  TFrame_Chat_Client& f = ann.frame;
  ASSERT_FALSE(f.PaintBox_HandupUsers->isHidden());
  EXPECT_TRUE(bob.frame.PaintBox_HandupUsers->isHidden()) << "a student has no popup";
  EXPECT_FALSE(bob.frame.VekImageButton_HandUped->isHidden()) << "the own raised hand";

  // The hand shows in the blink's "on" phase only.
  f.Panel_Users->resize(200, 100);
  f.PaintBox_UsersPaint();
  auto drawn = [&](int32_t Phase) {
    f.BlinkPhase = Phase;
    const QImage shown = f.PaintBox_HandupUsers->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != shown.pixel(0, 0)) return true;
    return false;
  };
  EXPECT_TRUE(drawn(1));
  EXPECT_FALSE(drawn(2));

  const int r = f.HandupRowHeight();
  struct TCase {
    int frameHeight, rows;
  };
  for (const TCase& c : {TCase{2 * r + 1, 0}, TCase{10 * r, 1}}) {
    f.resize(600, c.frameHeight);
    f.PanelHandupUserPop->hide();
    f.PaintBox_HandupUsersClick();
    EXPECT_EQ(f.PlaceHandupPopup(), c.rows) << c.frameHeight;
    EXPECT_EQ(f.PanelHandupUserPop->isHidden(), c.rows == 0) << c.frameHeight;
  }
  EXPECT_EQ(f.PanelHandupUserPop->size(), QSize(150, 2 * r));

  f.PaintBoxHandupUserPopMouseMove(r + 3);
  EXPECT_EQ(f.PaintBoxHandupUserPop->Tag, 2);
  QImage shown = f.PaintBoxHandupUserPop->grab().toImage();
  EXPECT_TRUE(Orange(shown, 2, r + 2));
  EXPECT_FALSE(Orange(shown, 2, 2));
  f.PaintBoxHandupUserPopMouseMove(3);
  shown = f.PaintBoxHandupUserPop->grab().toImage();
  EXPECT_TRUE(Orange(shown, 2, 2));
  EXPECT_FALSE(Orange(shown, 2, r + 2));

  // A click acts and closes the popup.
  f.PaintBoxHandupUserPopMouseDown(r + 2);
  EXPECT_TRUE(f.PanelHandupUserPop->isHidden());
  EXPECT_EQ(f.PaintBoxHandupUserPop->Tag, 0);
  ASSERT_TRUE(services.RunUntil([&] { return ann.client().GetHandUpCount() == 0; }));
}

}  // namespace
