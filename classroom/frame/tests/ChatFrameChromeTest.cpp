// The book area's chrome on two frames in a class on the stand-in servers: the board
// pane's scroll bar, the frame's menus and list headers in its own look, and the
// group list's refresh button.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classui/BlackBoard.h"
#include "classcore/RoomTrsClient.h"
#include "foundation/VekButton.h"
#include "media/FrameBuffer.h"
#include "transportui/VideoDraw.h"
#include "vcl/Controls.h"
#include "web/WebBrowser.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameChrome : public classtest::TFrameClass<TFrameUser> {};

// The pixels of Image in Rect that are not Ground.
int Ink(const QImage& Image, const QRect& Rect, QRgb Ground) {
  int n = 0;
  for (int y = Rect.top(); y <= Rect.bottom(); ++y)
    for (int x = Rect.left(); x <= Rect.right(); ++x)
      if ((Image.pixel(x, y) & 0xFFFFFF) != (Ground & 0xFFFFFF)) ++n;
  return n;
}

// Counts the paints a widget gets.
class TPaintCount : public QObject {
 public:
  explicit TPaintCount(QWidget& Watched) { Watched.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* Event) override {
    Paints += Event->type() == QEvent::Paint;
    return false;
  }
  int Paints = 0;
};

}  // namespace

// A page taller than the board gets the teacher a scroll bar at the pane's right
// edge, as high as the pane; where she moves it, the student's board looks too. The
// student's board has no bar.
TEST_F(ChatFrameChrome, TheTeacherScrollsATallBoardPageForTheClass) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  QImage tall(800, 1800, QImage::Format_RGB32);
  tall.fill(Qt::white);
  TFrame_Chat_Client& a = ann.frame;
  a.resize(1000, 700);
  a.show();
  a.ShowBookPanel();
  a.ShowCourseFilePage();  // the class looks at the board
  QCoreApplication::processEvents();
  for (TFrameUser* u : {&ann, &bob}) {
    u->frame.UsersChanged();
    u->frame.BlackBoard->SetPage(tall, "tall");
  }
  a.PaintBox_Book_Board->repaint();
  const QRect pane = a.Panel_Book_Board->rect();
  ASSERT_GT(pane.width(), 400);
  ASSERT_FALSE(a.Panel_VekScrollbar_BlackBoard->isHidden());
  EXPECT_EQ(a.Panel_VekScrollbar_BlackBoard->geometry().right(), pane.right());
  EXPECT_EQ(a.VekScrollbar_BlackBoard->height(), pane.height());
  EXPECT_GT(a.VekScrollbar_BlackBoard->maximum(), 0);
  EXPECT_TRUE(bob.frame.Panel_VekScrollbar_BlackBoard->isHidden());

  services.Advance(600);  // the page's first half second sends nothing
  const int16_t before = bob.frame.BlackBoard->View().Y;
  a.VekScrollbar_BlackBoard->setValue(a.VekScrollbar_BlackBoard->maximum());
  ASSERT_TRUE(services.RunUntil([&] {
    services.Advance(50);
    return bob.frame.BlackBoard->View().Y != before;
  })) << "the teacher's scroll never reached the student";
  EXPECT_EQ(bob.frame.BlackBoard->View().Y, a.BlackBoard->View().Y);
}

// The teacher's shared screen shows in the student's pane whenever the student's room
// session has a new picture of it. (The screen travels by the stream feed, which the
// class's relay stand-in has not: the test hands the session's screen tile the
// picture its decoder would, and the tile tells the session as for any picture.)
TEST_F(ChatFrameChrome, TheStudentSeesTheTeachersSharedScreen) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& b = bob.frame;
  b.resize(1000, 700);
  b.show();
  PressShare(ann.frame);
  ASSERT_TRUE(ann.client().Video.IsScreenSharing());
  ASSERT_TRUE(services.RunUntil([&] { return b.WebVisible == 3; }));
  ASSERT_FALSE(b.Panel_Book_ShareScreen->isHidden());
  EXPECT_EQ(b.PaintBox_Book_ShareScreen1->geometry(), b.Panel_Book_ShareScreen->rect());
  // The copy is dark grey with a light bar across.
  auto copyShown = [&] {
    const QImage shown = b.PaintBox_Book_ShareScreen1->grab().toImage();
    int dark = 0, light = 0;
    for (int y = 0; y < shown.height(); y += 2)
      for (int x = 0; x < shown.width(); x += 2) {
        const int g = qGray(shown.pixel(x, y));
        dark += g > 20 && g < 80;
        light += g > 200;
      }
    return dark > 100 && light > 10;
  };
  EXPECT_FALSE(copyShown());

  auto* session = dynamic_cast<TIM_Mivo_Room_TRS_Client*>(bob.client().RoomSession.get());
  ASSERT_NE(session, nullptr);
  TVideoDraw& tile = *session->GetScreenTile();
  tile.StartDraw();  // a 320 x 240 picture of 24 bits
  TFrameBuffer picture;
  picture.Own(320 * 240 * 3);
  picture.Length = picture.Size;
  std::fill_n(picture.Data, picture.Size, uint8_t{40});
  std::fill_n(picture.Data + 100 * 320 * 3, 20 * 320 * 3, uint8_t{230});
  TPaintCount paints(*b.PaintBox_Book_ShareScreen1);
  for (int i = 0; i < 5; ++i) {
    services.Advance(100);
    services.Drain();
    QCoreApplication::processEvents();
  }
  paints.Paints = 0;  // the pane at rest
  tile.Picture = &picture;
  tile.DrawFrame();
  ASSERT_TRUE(services.RunUntil([&] {
    QCoreApplication::processEvents();
    return paints.Paints > 0;
  })) << "the pane was not told of the picture";
  EXPECT_TRUE(copyShown());
}

// Every menu item is as wide as its caption in the frame's font and 20 pixels more,
// a checked one shows its mark 5 pixels in: a tick, or a dot for a radio item (the
// room's entry states, chat permissions, recording); the lobby lists' headers are
// plain with the caption 4 pixels in from the top and left.
TEST_F(ChatFrameChrome, TheFramesMenusAndListHeadersDrawInItsLook) {
  ASSERT_NO_FATAL_FAILURE(LogIn(bob));
  TFrame_Chat_Client& f = bob.frame;
  QMenu& menu = *f.PopupMenu_UserInfo;
  f.Popmenu_AcceptChat->setChecked(true);
  f.Popmenu_AcceptPub->setChecked(false);
  menu.adjustSize();
  QFont font(QStringLiteral("SimSun"));
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  int widest = 0;
  for (QAction* a : menu.actions())
    if (!a->isSeparator() && a->isVisible()) widest = std::max(widest, metrics.horizontalAdvance(a->text()) + 20);
  // The widest caption 20 pixels in, and room after it, as a desktop's menu gives.
  EXPECT_GT(menu.actionGeometry(f.Popmenu_AcceptChat).width(), widest);

  const QImage shot = menu.grab().toImage();
  auto markArea = [&](QAction* a) {
    const QRect r = menu.actionGeometry(a);
    return QRect(r.left() + 5, r.top() + 5, 9, 9);
  };
  const QRgb ground = menu.palette().color(QPalette::Window).rgb();
  EXPECT_GT(Ink(shot, markArea(f.Popmenu_AcceptChat), ground), 4) << "the checked item's mark";
  EXPECT_EQ(Ink(shot, markArea(f.Popmenu_AcceptPub), ground), 0) << "an unchecked item has none";
  // The tick reaches the mark's top right corner, the dot keeps off it.
  auto corner = [](const QRect& mark) { return QRect(mark.left() + 7, mark.top(), 2, 2); };
  EXPECT_GT(Ink(shot, corner(markArea(f.Popmenu_AcceptChat)), ground), 0) << "a tick";
  for (QMenu* radios : {f.PopupMenu_Room_State, f.PopupMenu_Msg_Allow, f.Pop_Set_Room_State, f.Pop_Set_Room_AllowRec}) {
    SCOPED_TRACE(radios->objectName().toStdString());
    QAction* item = radios->actions().at(1);
    item->setChecked(true);
    radios->adjustSize();
    const QImage picture = radios->grab().toImage();
    const QRect r = radios->actionGeometry(item);
    const QRect mark(r.left() + 5, r.top() + 5, 9, 9);
    const QRgb plain = radios->palette().color(QPalette::Window).rgb();
    EXPECT_GT(Ink(picture, mark, plain), 4) << "the dot";
    EXPECT_EQ(Ink(picture, corner(mark), plain), 0) << "a dot, not a tick";
  }

  for (QTreeWidget* list : {f.ListView_Teachers, f.ListView_Friend, f.ListView_Current}) {
    SCOPED_TRACE(list->objectName().toStdString());
    list->resize(300, 200);
    QHeaderView& header = *list->header();
    header.resize(300, 24);
    const QImage h = header.grab().toImage();
    const QRgb face = header.palette().color(QPalette::Button).rgb();
    const int first = header.sectionSize(0);
    EXPECT_EQ(Ink(h, QRect(0, 0, first - 4, 4), face), 0) << "the caption starts 4 pixels down";
    EXPECT_EQ(Ink(h, QRect(0, 0, 4, h.height()), face), 0) << "and 4 pixels in";
    EXPECT_GT(Ink(h, QRect(4, 4, first - 4, 12), face), 0) << "the caption";
  }
}

// The buttons of the strip over the transcripts wear the program's caption faces, which
// are drawn taller than the strip: each stands whole inside it, its face's bottom edge
// shown.
TEST_F(ChatFrameChrome, TheTranscriptStripsButtonsStandWholeInsideIt) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = bob.frame;
  f.resize(1000, 700);
  f.show();
  f.UsersChanged();
  QCoreApplication::processEvents();
  vcl::TPaintBox& strip = *f.PaintBox_Serder;
  strip.repaint();
  ASSERT_EQ(strip.height(), 25);
  for (TVekButton* b : {f.VekButton_Handup, f.VekButton_TeacherRce, f.VekButton_All_Rec}) {
    SCOPED_TRACE(b->objectName().toStdString());
    ASSERT_FALSE(b->PictureUp().Empty()) << "the program's caption faces";
    ASSERT_TRUE(b->isVisibleTo(&strip));
    b->Paint();
    EXPECT_TRUE(strip.rect().contains(b->geometry())) << b->geometry().y() << " + " << b->height();
    EXPECT_EQ(b->height(), b->ShownPicture().Height());
    // The face's frame runs along its last row, as along its first.
    const QImage face = b->ShownPicture().Image();
    const QRgb middle = face.pixel(face.width() / 2, face.height() / 2);
    EXPECT_NE(face.pixel(face.width() / 2, face.height() - 1), middle) << "the face's bottom edge";
  }
}

namespace {

class TGroupListBrowser : public web::TWebBrowser {
 public:
  void Refresh() override { ++Refreshed; }
  bool Busy() const override { return IsBusy; }
  int Refreshed = 0;
  bool IsBusy = false;
};

}  // namespace

// The group list's button reloads its page, not while the page is still loading.
TEST_F(ChatFrameChrome, TheGroupListsButtonRefreshesItUnlessBusy) {
  TFrame_Chat_Client& f = bob.frame;
  auto* groupList = new TGroupListBrowser;
  f.AttachSideBrowsers(new TGroupListBrowser, groupList);
  ASSERT_NE(f.SpeedButton_GroupRefresh, nullptr);
  EXPECT_EQ(f.SpeedButton_GroupRefresh->parentWidget(), f.Panel_GroupList_web);
  f.SpeedButton_GroupRefresh->click();
  EXPECT_EQ(groupList->Refreshed, 1);
  groupList->IsBusy = true;
  f.SpeedButton_GroupRefresh->click();
  EXPECT_EQ(groupList->Refreshed, 1);
}
