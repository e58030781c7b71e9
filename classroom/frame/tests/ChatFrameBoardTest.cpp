// The board's text caret, the teacher's pen icon and the board's place between its
// margins, on two frames in a class on the stand-in servers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classui/BlackBoard.h"
#include "foundation/VekButton.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameBoard : public classtest::TFrameClass<TFrameUser> {
 protected:
  // Both on a white page, ann on podium 1 holding the board.
  void OnThePage() {
    ASSERT_NO_FATAL_FAILURE(InClass());
    QImage white(800, 600, QImage::Format_RGB32);
    white.fill(Qt::white);
    for (TFrameUser* u : {&ann, &bob}) {
      u->frame.UsersChanged();
      u->frame.Panel_Book_Board->resize(802, 600);
      u->frame.PaintBox_Book_Board_LeftPaint();
      u->frame.BlackBoard->SetPage(white, "page");
    }
    ASSERT_TRUE(ann.frame.BoardOperator);
    ann.frame.UpdateBookTools();
  }
};

bool InkNear(const QImage& Ink, int X, int Y) {
  for (int y = std::max(0, Y - 3); y <= std::min(Ink.height() - 1, Y + 3); ++y)
    for (int x = std::max(0, X - 3); x <= std::min(Ink.width() - 1, X + 3); ++x)
      if (QColor(Ink.pixel(x, y)).green() < 80) return true;
  return false;
}

// Each way out of the caret ends the text and puts the tool bar's text button out:
// Enter, Escape and leaving the edit box.
TEST_F(ChatFrameBoard, EndingTheTextPutsTheTextButtonOut) {
  ASSERT_NO_FATAL_FAILURE(OnThePage());
  TFrame_Chat_Client& f = ann.frame;
  auto key = [&](Qt::Key Key) {
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(f.Edit_Board, &press);
  };
  auto leave = [&](Qt::Key) {
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(f.Edit_Board, &out);
  };
  struct TCase {
    const char* what;
    std::function<void(Qt::Key)> end;
    Qt::Key key;
  };
  for (const TCase& c : {TCase{"Enter", key, Qt::Key_Return}, TCase{"Escape", key, Qt::Key_Escape},
                         TCase{"leaving the box", leave, Qt::Key_unknown}}) {
    f.VekImageButton_Text->Click();
    ASSERT_EQ(f.BlackBoard->Mode(), 1) << c.what;
    EXPECT_TRUE(f.VekImageButton_Text->State()) << c.what;
    // The press places the caret and starts no stroke.
    f.PaintBox_Book_BoardMouseDown(100, 100);
    f.PaintBox_Book_BoardMouseUp(100, 100);
    ASSERT_EQ(f.BlackBoard->Mode(), 2) << c.what;
    c.end(c.key);
    EXPECT_EQ(f.BlackBoard->Mode(), 0) << c.what;
    EXPECT_FALSE(f.VekImageButton_Text->State()) << c.what;
  }
  EXPECT_FALSE(InkNear(f.BlackBoard->InkLayer(), 100, 100));

  // The tool bar's clear ends the text as well.
  f.VekImageButton_Text->Click();
  f.VekImageButton_Clear->Click();
  EXPECT_EQ(f.BlackBoard->Mode(), 0);
  EXPECT_FALSE(f.VekImageButton_Text->State());
}

// The teacher's pen icon passes the pointer on at the board's own point: a stroke
// drawn on the icon lands where it was drawn, on every board.
TEST_F(ChatFrameBoard, AStrokeOnThePenIconDrawsOnTheBoardBelow) {
  ASSERT_NO_FATAL_FAILURE(OnThePage());
  TFrame_Chat_Client& f = ann.frame;
  // Where the pen last pointed.
  vcl::TImage& icon = *f.ImageMouseIcon1;
  icon.move(202, 151);
  const int left = icon.x() - f.PaintBox_Book_Board->x(), top = icon.y() - f.PaintBox_Book_Board->y();
  f.ImageMouseIcon1MouseDown(2, 2);
  f.ImageMouseIcon1MouseMove(12, 40);
  f.ImageMouseIcon1MouseUp(12, 40);
  ASSERT_TRUE(services.RunUntil([&] {
    services.Advance(50);
    return InkNear(bob.frame.BlackBoard->InkLayer(), left + 12, top + 40);
  }));
  EXPECT_TRUE(InkNear(f.BlackBoard->InkLayer(), left + 12, top + 40));
  // Nothing at the icon's own point taken as the board's.
  EXPECT_FALSE(InkNear(bob.frame.BlackBoard->InkLayer(), 12, 40));
}

}  // namespace
