// The side panels docked over the classroom's book area, and the users panel on the
// user lists of the room.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "Hover.h"
#include "classlogic/UserInfoList.h"
#include "classui/FormUserList.h"
#include "classui/SubPanel.h"
#include "classui/Teachplan.h"
#include "foundation/FormPopup.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// The panel's texts are compared as GBK bytes, so the UTF-8 literals are converted first.
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// The classroom window with its book area, the panels' anchor.
struct TAppStart {
  TAppStart() { vcl::Application().Initialize(); }
};

// The application start is a base class because bases are built before members: a QWidget member
// needs the application to exist when it is constructed.
struct THost : TAppStart {
  THost() {
    window.setGeometry(100, 50, 600, 440);
    // The window owns the book area as its Qt child and deletes it, so this pointer must not be
    // deleted here.
    book = new QWidget(&window);
    book->setGeometry(0, 0, 600, 440);
    window.show();
  }
  QWidget window;
  QWidget* book;
};

TEST(SidePanels, ADockedPanelKeepsToItsSideOfTheAnchor) {
  THost host;
  TFormSubPanel panel(host.book, false);
  panel.SetDock(dsRight, 255);
  // 600 wide at screen x 100: the right 255 of it.
  EXPECT_EQ(panel.geometry().left(), 445);
  // Left plus width is the edge just past the panel, 445 + 255 = 700; QRect::right() would give
  // 699.
  EXPECT_EQ(panel.geometry().left() + panel.width(), 700);
  EXPECT_EQ(panel.geometry().top(), host.book->mapToGlobal(QPoint(0, 0)).y());
  EXPECT_EQ(panel.height(), 440);
  // The margin moves the top down and takes the same amount off the height, so the bottom edge
  // stays where it was.
  panel.SetTopMargin(20);
  EXPECT_EQ(panel.geometry().top(), host.book->mapToGlobal(QPoint(0, 20)).y());
  EXPECT_EQ(panel.height(), 420);

  // With the margin the area is 600 by 420, so the bottom dock starts at 420 - 255 = 165 and the
  // right one at 600 - 255 = 345. Fill ignores the 255, and a side that is none of the known ones,
  // such as 9, leaves a 2 by 2 panel in the corner.
  struct Case {
    uint8_t side;
    QRect expected;  // relative to the anchor's corner and the top margin
  } cases[] = {{dsTop, {0, 0, 600, 255}},   {dsBottom, {0, 165, 600, 255}}, {dsLeft, {0, 0, 255, 420}},
               {dsRight, {345, 0, 255, 420}}, {dsFill, {0, 0, 600, 420}},   {9, {0, 0, 2, 2}}};
  const QPoint corner = host.book->mapToGlobal(QPoint(0, 20));
  for (const Case& c : cases) {
    panel.SetDock(c.side, 255);
    EXPECT_EQ(panel.geometry(), c.expected.translated(corner)) << int(c.side);
  }
}

TEST(SidePanels, AWantedPanelShowsOnlyWhileItsAnchorIsOnScreen) {
  THost host;
  TFormSubPanel panel(host.book, false);
  panel.SetDock(dsLeft, 255);
  host.book->hide();
  // The wish is remembered while the anchor is hidden, and UpdateVisibility acts on it once the
  // anchor is back.
  panel.SetWanted(true);
  EXPECT_FALSE(panel.isVisible());
  host.book->show();
  panel.UpdateVisibility();
  EXPECT_TRUE(panel.isVisible());
  // Closing only hides it, until the owner wants it again.
  panel.close();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_FALSE(panel.Wanted);
  // Hiding the top window also takes the book area off the screen, though the book itself was not
  // hidden; the panel must go by what is really visible.
  host.window.hide();
  panel.SetWanted(true);
  EXPECT_FALSE(panel.isVisible());
}

TEST(SidePanels, TheResourcesPageAsksForAPageOrABookThroughWorkAction) {
  // A number that does not parse counts as 0, as contentid=x shows. Url takes the whole rest of
  // the address, so the &b=2 after it belongs to the result and is not split off as a parameter.
  // An address without WorkAction, or with one that is not recognised, gives Go.
  struct Case {
    const char* url;
    TTeachplanRequest::TKind kind;
    const char* resultUrl;
    int32_t list, content;
    const char* listName;
  } cases[] = {
      {"http://c/x?WorkAction=resultbook&listid=12&contentid=x", TTeachplanRequest::ResultBook, "", 12, 0, ""},
      {"http://c/x?WorkAction=resultbook&listid=7&contentid=31&listname=L&contentname=C",
       TTeachplanRequest::ResultBook, "", 7, 31, "L"},
      {"http://c/x?WorkAction=result&Url=http://c/p?a=1&b=2", TTeachplanRequest::Result, "http://c/p?a=1&b=2", 0, 0,
       ""},
      {"http://c/x?WorkAction=frame_box&Url=http://c/box", TTeachplanRequest::MessageBox, "", 0, 0, ""},
      {"http://c/x?WorkAction=msg_box&Url=http://c/box", TTeachplanRequest::Go, "", 0, 0, ""},
      {"http://c/page.htm", TTeachplanRequest::Go, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    const TTeachplanRequest r = TeachplanRequest(c.url);
    EXPECT_EQ(r.Kind, c.kind) << c.url;
    EXPECT_EQ(r.ResultUrl, c.resultUrl) << c.url;
    EXPECT_EQ(r.ListId, c.list) << c.url;
    EXPECT_EQ(r.ContentId, c.content) << c.url;
    EXPECT_EQ(r.ListName, c.listName) << c.url;
  }
}

// ---- the users panel ----

TUserRecord User(int32_t id, const char* name, int32_t level, int32_t room) {
  TUserRecord r;
  r.UserId = id;
  r.UserName = name;
  r.Level = level;
  r.GroupId = room;
  r.MachineId = 1;
  return r;
}

class UsersPanel : public ::testing::Test {
 protected:
  // Own level 3 gives the student's view in these tests, 8 and 9 the teacher's. Both lists get the
  // own user before the panel is built on them, and everyone starts in classroom 5. The assertion
  // at the end leaves only this function, so a failing test still runs on.
  void Open(int32_t ownLevel) {
    room.OwnUser = User(1, "me", ownLevel, 5);
    members.OwnUser = room.OwnUser;
    room.AddOrUpdate(room.OwnUser);
    room.AddOrUpdate(User(2, "anna", 3, 5));
    room.AddOrUpdate(User(3, "bert", 3, 5));
    panel = std::make_unique<TFormUserList>(host.book, &room, &members);
    // The pair is read while the event is raised, so the panel has to set the action and still
    // hold the hovered user at that moment.
    panel->OnAction = [this](QObject*) { actions.push_back({panel->ActionCode, panel->HoverUserId}); };
    panel->SetDock(dsRight, 255);
    panel->SetWanted(true);
    ASSERT_TRUE(panel->isVisible());
  }
  // The row of a user on the panel.
  int RowOf(int32_t id) const {
    // The index is also the row on screen, so look it up after the last change to the lists. A
    // missing user gives -1, which the mouse helpers would turn into y = 5, inside the header.
    for (size_t i = 0; i < panel->Entries.size(); ++i)
      if (panel->Entries[i].UserId == id) return static_cast<int>(i);
    return -1;
  }
  // The header takes 20 pixels and each row 30; the pointer goes to a row's middle, for row 1 to y
  // = 20 + 30 + 15 = 65.
  void Hover(int row) { classtest::Hover(panel->PaintBoxClient, QPoint(100, 20 + 30 * row + 15)); }
  void RightClick(int row) {
    // The menu belongs to the hovered row, so the pointer is moved there before the press.
    Hover(row);
    QTest::mousePress(panel->PaintBoxClient, Qt::RightButton, {}, QPoint(100, 20 + 30 * row + 15));
  }
  std::vector<int> VisibleMenuItems() const {
    std::vector<int> shown;
    for (int i = 0; i < panel->Popup->ItemCount(); ++i)
      if (panel->Popup->GetItemVisible(i)) shown.push_back(i);
    return shown;
  }

  // Members are destroyed in reverse order, so the panel goes before the two lists it points to
  // and before its anchor. Keep the panel declared after them.
  THost host;
  TUserInfoList room{G("当前在线"), G("在线人数：")};
  TUserInfoList members{G("本班成员"), G("班级人数：")};
  std::unique_ptr<TFormUserList> panel;
  std::vector<std::pair<int32_t, int32_t>> actions;
};

TEST_F(UsersPanel, ListsTheRoomsUsersOwnFirstUnderTheirCount) {
  Open(3);
  EXPECT_EQ(panel->CurrentTab, 1);
  EXPECT_EQ(panel->HeaderText, G("在线人数：3"));
  ASSERT_EQ(panel->Entries.size(), 3u);
  EXPECT_EQ(panel->Entries[0].UserId, 1);
  EXPECT_EQ(panel->Entries[0].Caption, "me" + G("(我)"));
  // Nothing is called on the panel here: the change of the list alone must bring the new count and
  // the new row.
  room.AddOrUpdate(User(4, "carl", 3, 5));
  EXPECT_EQ(panel->HeaderText, G("在线人数：4"));
  EXPECT_EQ(panel->Entries.size(), 4u);
  // The tab strip stands above the panel, over the anchor's right part.
  EXPECT_TRUE(panel->TabStrip->isVisible());
  // The strip starts at 359 and is 241 wide, so it ends at 600, the anchor's right edge.
  EXPECT_EQ(panel->TabStrip->geometry(), QRect(600 + 15 - 255 - 1, 0, 255 - 15 + 1, 20));
}

// The panel shows its rows: the window's shape keeps what is drawn and cuts away only
// the key colour of the strip beside them.
TEST_F(UsersPanel, ThePanelsShapeKeepsItsRowsAndCutsAwayTheKeyedStrip) {
  Open(3);
  // The paint is forced now, so that the shape read next belongs to the rows as drawn.
  panel->PaintBoxClient->repaint();
  const QRegion shape = panel->mask();
  const QPoint box = panel->PaintBoxClient->pos();
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(shape.contains(box + QPoint(100, 20 + 30 * row + 15))) << row;
  EXPECT_FALSE(shape.contains(box + QPoint(2, 5)));
}

TEST_F(UsersPanel, TheLastHandLoweredOnTheHandsTabGoesBackToTheFirstTab) {
  Open(9);
  members.AddOrUpdate(User(2, "anna", 3, 5));
  EXPECT_FALSE(panel->TabHandUp->isVisibleTo(panel->TabStrip));
  // Tabs are 80 pixels apart: the class tab stands second while no hand is up and third, at 160,
  // once the hands tab comes between.
  EXPECT_EQ(panel->TabClass->x(), 80);
  room.SetHandUps({3});
  EXPECT_TRUE(panel->TabHandUp->isVisibleTo(panel->TabStrip));
  EXPECT_EQ(panel->TabClass->x(), 160);
  QTest::mouseClick(panel->TabHandUp, Qt::LeftButton, {}, QPoint(40, 10));
  ASSERT_EQ(panel->CurrentTab, 2);
  EXPECT_FALSE(panel->TabHandUp->Enabled());  // the shown tab
  ASSERT_EQ(panel->Entries.size(), 1u);
  EXPECT_EQ(panel->Entries[0].UserId, 3);
  EXPECT_TRUE(panel->ButtonClear->isVisibleTo(panel.get()));  // a teacher may clear the hands

  // The tab on show is about to disappear, so the panel has to choose another one and refill its
  // rows from the whole room.
  room.SetHandUps({});
  EXPECT_EQ(panel->CurrentTab, 1);
  EXPECT_FALSE(panel->TabHandUp->isVisibleTo(panel->TabStrip));
  EXPECT_EQ(panel->TabClass->x(), 80);
  EXPECT_EQ(panel->Entries.size(), 3u);
  EXPECT_EQ(panel->Entries[0].UserId, 1);
}

// The class tab carries a caption whatever the room named its list: its title, or the
// tab's own text when the room gave an empty one.
TEST_F(UsersPanel, TheClassTabIsCaptionedEvenWhenTheRoomGaveNoTitle) {
  Open(3);
  // Counts the dark pixels on the tab's face. A low threshold is enough to tell a caption from a
  // blank tab without depending on the font's exact glyphs.
  const auto ink = [&] {
    const QImage face = panel->TabClass->grab().toImage();
    int n = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) n += qGray(face.pixel(x, y)) < 160;
    return n;
  };
  for (const std::string& title : {G("本班成员"), std::string()}) {
    // The trace is the title's length in bytes: 8 for four characters of two bytes each, 0 for the
    // empty title.
    SCOPED_TRACE(title.size());
    members.Clear();
    // The title is set before the user is added, so a refresh caused by the addition already finds
    // it.
    members.Title = title;
    members.AddOrUpdate(User(2, "anna", 3, 5));
    ASSERT_TRUE(panel->TabClass->isVisibleTo(panel->TabStrip));
    EXPECT_GT(ink(), 20);
  }
}

TEST_F(UsersPanel, ATeacherActsOnTheRowUnderTheMouse) {
  Open(9);
  const int anna = RowOf(2);
  ASSERT_GE(anna, 0);
  Hover(anna);
  EXPECT_EQ(panel->HoverUserId, 2);
  EXPECT_TRUE(panel->HoverStrip->isVisible());
  // The strip is placed 20 pixels lower than the row's top inside the paint box: row 1 begins
  // there at 50 and its strip is at 70.
  EXPECT_EQ(panel->HoverStrip->y(), 30 * anna + 40);
  ASSERT_TRUE(panel->ButtonKick->isVisible());
  EXPECT_TRUE(panel->ButtonPodium->isVisible());
  EXPECT_FALSE(panel->ButtonAllow->isVisible());
  // The click goes to the button and not to the row, so the hovered user has to be kept for the
  // action to name user 2.
  QTest::mouseClick(panel->ButtonKick, Qt::LeftButton, {}, QPoint(10, 8));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], std::make_pair(int32_t(uaKick), int32_t(2)));

  // The header area drops the row.
  classtest::Hover(panel->PaintBoxClient, QPoint(100, 10));
  EXPECT_EQ(panel->HoverUserId, 0);
  EXPECT_FALSE(panel->HoverStrip->isVisible());
  EXPECT_FALSE(panel->ButtonKick->isVisible());
}

TEST_F(UsersPanel, AStudentGetsNoButtonsAndAMenuWithoutTheTeachersItems) {
  Open(3);
  room.AddOrUpdate(User(7, "dora", 3, 6));  // in another classroom
  Hover(RowOf(2));
  EXPECT_EQ(panel->HoverUserId, 2);
  EXPECT_FALSE(panel->ButtonPodium->isVisible());
  EXPECT_FALSE(panel->ButtonKick->isVisible());

  RightClick(RowOf(2));
  ASSERT_TRUE(panel->Popup->isVisible());
  EXPECT_EQ(VisibleMenuItems(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(panel->Popup->GetItemText(1), "anna" + G("的空间"));
  panel->Popup->hide();

  RightClick(RowOf(7));
  ASSERT_TRUE(panel->Popup->isVisible());
  // Dora is in classroom 6 and the own user in 5, which adds items 4 and 7 to the four that a
  // classmate gets.
  EXPECT_EQ(VisibleMenuItems(), (std::vector<int>{0, 1, 2, 3, 4, 7}));
  // The choice is made through the menu's index and handler, without a mouse click on the item.
  panel->Popup->SetItemIndex(7);
  panel->Popup->OnItemClick(panel->Popup);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], std::make_pair(int32_t(uaInvite), int32_t(7)));
}

TEST_F(UsersPanel, ATeachersMenuOffersThePodiumAndKickOutInHisClassroom) {
  Open(8);
  RightClick(RowOf(3));
  ASSERT_TRUE(panel->Popup->isVisible());
  // Bert sits in the teacher's own classroom, so the invitation, item 7, is not among them.
  EXPECT_EQ(VisibleMenuItems(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(UsersPanel, NoMenuForALeftClickOrTheOwnRow) {
  Open(9);
  // The row is hovered first, so a missing menu is due to the left button and not to a missing
  // row.
  Hover(RowOf(2));
  QTest::mousePress(panel->PaintBoxClient, Qt::LeftButton, {}, QPoint(100, 20 + 30 * RowOf(2) + 15));
  EXPECT_FALSE(panel->Popup->isVisible());
  RightClick(RowOf(1));
  // The own row does take the hover; only the menu is withheld.
  EXPECT_EQ(panel->HoverUserId, 1);
  EXPECT_FALSE(panel->Popup->isVisible());
}

}  // namespace
