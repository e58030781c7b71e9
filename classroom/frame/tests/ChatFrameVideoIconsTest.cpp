// The lists' video column on a frame in the lobby of the stand-in servers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "vcl/Controls.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameVideoIcons : public classtest::TFrameClass<TFrameUser> {};

// A friend shows the camera in his row while a video conversation with him runs, and
// white again once it ends.
TEST_F(ChatFrameVideoIcons, AFriendsRowShowsTheCameraWhileAVideoConversationRuns) {
  room.Servers.Login.MakeFriends(ann.user.Id, bob.user.Id);
  for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(LogIn(*u));
  TFrame_Chat_Client& f = bob.frame;
  QTreeWidget& friends = *f.ListView_Friend;
  ASSERT_TRUE(services.RunUntil([&] { return friends.topLevelItemCount() > 0; }));
  f.resize(600, 500);
  f.show();
  QApplication::sendPostedEvents();
  vcl::TPaintBox& column = *f.PaintBox_Friend_Video_Icon;
  f.PaintBox_Friend_Video_IconPaint();
  ASSERT_EQ(column.width(), 9);
  const int top = friends.visualItemRect(friends.topLevelItem(0)).top();
  // The camera's body lies in the icon's middle rows.
  auto camera = [&] {
    f.PaintBox_Friend_Video_IconPaint();
    return column.Image().pixelColor(2, top + 6) != QColor(Qt::white);
  };
  EXPECT_FALSE(camera());
  // Once its icon is drawn the row's second column takes the lists' face.
  EXPECT_EQ(friends.topLevelItem(0)->font(1).family(), "Times New Roman");
  EXPECT_EQ(friends.topLevelItem(0)->font(1).pixelSize(), 12);
  f.RouteUserNotice(273, "", ann.user.Id);  // the invitation accepted
  ASSERT_TRUE(bob.client().VideoChat.MediaPeerList.Contains(ann.user.Id));
  EXPECT_TRUE(camera());
  f.RouteUserNotice(275, "", ann.user.Id);  // the conversation ended
  EXPECT_FALSE(camera());
  f.hide();
}

}  // namespace
