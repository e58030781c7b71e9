// The teacher's popup of raised hands, on two frames in a class on the stand-in
// servers.
#include <gtest/gtest.h>

#include <QImage>
#include <QLayout>
#include <QTreeWidget>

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

// In the lobby the friends and the group pages take turns under their captions,
// and the one shown takes what the teachers leave of the column.
TEST_F(ChatFrameLists, TheLobbysCaptionsSwitchBetweenFriendsAndGroupPages) {
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  TFrame_Chat_Client& f = ann.frame;
  TUserRecord friendOfAnn;
  friendOfAnn.UserId = bob.user.Id;
  friendOfAnn.NickName = "bob";
  ann.client().FriendList.push_back(friendOfAnn);
  f.GroupListCaption = "group";
  f.resize(240, 600);
  f.show();
  f.ArrangeUserPanels();
  auto press = [](vcl::TPaintBox* Caption, Qt::MouseButton Button) {
    Caption->OnMouseDown(Caption, Button, Qt::NoModifier, 5, 5);
  };
  auto settle = [&] { f.Panel_Left->layout()->activate(); };
  press(f.PaintBox_Friend, Qt::LeftButton);
  ASSERT_TRUE(f.Panel_GroupList_web->isHidden());
  press(f.PaintBox_Groups, Qt::RightButton);
  EXPECT_TRUE(f.Panel_GroupList_web->isHidden()) << "the left button only";
  press(f.PaintBox_Groups, Qt::LeftButton);
  settle();
  EXPECT_FALSE(f.Panel_GroupList_web->isHidden());
  EXPECT_TRUE(f.ListView_Friend->isHidden());
  EXPECT_GT(f.Panel_GroupList->height(), f.Panel_Friend->height());

  press(f.PaintBox_Friend, Qt::LeftButton);
  settle();
  EXPECT_FALSE(f.ListView_Friend->isHidden());
  EXPECT_TRUE(f.Panel_GroupList_web->isHidden());
  EXPECT_GT(f.Panel_Friend->height(), f.Panel_GroupList->height());
  // Half of the column below the user's page goes to the teachers.
  EXPECT_EQ(f.Panel_Teachers->height(), (f.Panel_Left->height() - f.Panel_Webbrowser->height()) / 2);

  // Without friends or group pages the teachers take the column.
  ann.client().FriendList.clear();
  f.GroupListCaption.clear();
  f.ArrangeUserPanels();
  settle();
  EXPECT_TRUE(f.Panel_Friend->isHidden());
  EXPECT_GT(f.Panel_Teachers->height(), f.Panel_Left->height() / 2);
}

}  // namespace
