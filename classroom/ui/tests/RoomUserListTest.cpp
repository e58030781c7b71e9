// The report list of raised hands and class members: how its rows sort and when the
// classroom's menu may open on them.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QtTest/QTest>
#include <memory>

#include "classlogic/UserInfoList.h"
#include "classui/FrameUserList.h"
#include "foundation/FormPopup.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;

namespace {

struct TAppStart {
  TAppStart() { vcl::Application().Initialize(); }
};

class RoomUserList : public ::testing::Test, TAppStart {
 protected:
  RoomUserList() {
    frame.resize(242, 234);
    frame.PopupMenu = &menu;
    menu.SetItems({"chat", "space"});
    // Users with an avatar get an image; the others none.
    frame.AvatarIcon = [](int32_t index) {
      if (index <= 0) return QIcon();
      QPixmap p(11, 13);
      p.fill(Qt::red);
      return QIcon(p);
    };
    list.OwnUser = User(1, "own", 0);
    for (const TUserRecord& r : {list.OwnUser, User(2, "Zed", 4), User(3, "abe", 0), User(4, "Bob", 0)}) list.AddOrUpdate(r);
    frame.OwnUserId = 1;
    frame.ShowUsers(list, false);
    frame.show();
  }
  static TUserRecord User(int32_t id, const char* name, int16_t icon) {
    TUserRecord r;
    r.UserId = id;
    r.UserName = name;
    r.Icon = icon;
    r.MachineId = 1;
    return r;
  }
  std::vector<int32_t> Order() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < frame.ListView_Users->topLevelItemCount(); ++i) ids.push_back(frame.Row(i)->UserId());
    return ids;
  }
  // A right click as the list receives it: the press selects, then the menu is asked.
  void RightClick(QPoint at) {
    QWidget* viewport = frame.ListView_Users->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
  }
  QPoint InRow(int index) const { return frame.ListView_Users->visualItemRect(frame.Row(index)).center(); }

  TFrame_UserList frame;
  TFormPopup menu;
  TUserInfoList list;
};

TEST_F(RoomUserList, ARowWithAnImageSortsFirstWhateverItsCaption) {
  ASSERT_EQ(frame.ListView_Users->topLevelItemCount(), 4);
  EXPECT_EQ(frame.Row(0)->ImageIndex(), -1);
  frame.ListView_UsersColumnClick(0);
  EXPECT_EQ(frame.SortColumn, 0);
  // "Zed" has an avatar; the others sort by caption without regard to case.
  const std::vector<int32_t> order = Order();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 3);  // abe
  EXPECT_EQ(order[2], 4);  // Bob
  EXPECT_EQ(order[3], 1);  // own
}

TEST_F(RoomUserList, TheMenuOpensOnlyOnTheSelectedRowOfAnotherUser) {
  frame.ListView_UsersColumnClick(0);
  // Below the last row: nothing, and the menu's tag is cleared.
  frame.PopupTag = 5;
  const QRect last = frame.ListView_Users->visualItemRect(frame.Row(3));
  RightClick(QPoint(20, last.bottom() + 20));
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(frame.PopupTag, 0);

  // The own row: nothing.
  RightClick(InRow(3));
  EXPECT_FALSE(menu.isVisible());

  // A user without an image: the menu, tagged 1.
  RightClick(InRow(1));
  ASSERT_TRUE(menu.isVisible());
  EXPECT_EQ(frame.PopupTag, 1);
  menu.hide();

  // A user with one: tag 0.
  RightClick(InRow(0));
  ASSERT_TRUE(menu.isVisible());
  EXPECT_EQ(frame.PopupTag, 0);
  menu.hide();

  // Asked at a row that is not the selected one (the press went elsewhere): nothing.
  bool handled = false;
  frame.ListView_Users->setCurrentItem(frame.Row(1));
  frame.ListView_UsersContextPopup(InRow(2), handled);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(menu.isVisible());
}

}  // namespace
