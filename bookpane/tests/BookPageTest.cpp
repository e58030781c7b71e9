// The pane's operation page: a page lesson of the default book opened in the pane is
// painted on the pane's own page box in the pane's state, and a click on the page box
// answers its choice, as the learner's mouse does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "PanePageFixture.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiMap.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace {

using bookpane::TBook;

using bookpane_test::Press;

class BookPage : public bookpane_test::PanePage {};

TEST_F(BookPage, APageLessonOpensOnThePanesPageAndAnAnswerClickedAndTypedIsKept) {
  OpenPageLesson();
  bookpane::TBookPage& page = book_->Page();
  ASSERT_FALSE(page.Panel_Main_Op()->isHidden());
  vcl::TPaintBox& box = *page.PaintBox_Main_Op();
  ASSERT_GT(box.width(), 0);

  // The pane's first paint of its page starts the test, whatever mode its panels show.
  book_->Enter([] { EXPECT_EQ(int{vizu::StudyState().PlayState}, 0); });
  box.grab();
  book_->Enter([] { EXPECT_EQ(int{vizu::StudyState().PlayState}, 1); });
  // The program's state saw none of it.
  EXPECT_EQ(vizu::StudyState().CurLessonIndex, 0);

  // A click into the second answer item's field puts the edit over it; what is typed
  // there is its answer once Enter takes it.
  int x = 0, y = 0;
  book_->Enter([&] {
    ASSERT_GE(vizu::LessonState().ExerciseCounts.GroupCount(), 2);
    const vizu::TExerciseGroup& g = *vizu::LessonState().ExerciseGroups[1];
    x = g.X() + g.FieldX() + 2;
    y = vizu::PageToScreenY(g.Top() + g.FieldY(), 4) + 2;
  });
  Press(box, x, y);
  box.grab();
  QLineEdit& edit = *page.Edit_Main_Op();
  book_->Enter([] { EXPECT_EQ(vizu::OperationPanelState().CurAnswerItem, 2); });
  EXPECT_FALSE(edit.isHidden());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  QApplication::sendEvent(&edit, &key);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(&edit, &enter);
  book_->Enter([] {
    const auto& result = vizu::StudyRecordState().ExerciseResults[1];
    ASSERT_TRUE(result);
    EXPECT_EQ(result->AnswerText(), "b");
  });
}

// A key as the keyboard gives it: pressed and released on the widget of the window
// that has the focus.
void Key(QWidget& window, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* to = window.focusWidget();
  ASSERT_NE(to, nullptr);
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, key, modifiers, text);
    QApplication::sendEvent(to, &event);
  }
}

// A click as the mouse gives it: pressed and released.
void Click(QWidget& widget, int x, int y) {
  Press(widget, x, y);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), widget.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

// Enter onto a choice keeps the letter it was given; Enter onto a field past the
// page's end brings it wholly onto the page, its editor there with the keys; a written
// field partly scrolled away, clicked, comes wholly in too and keeps every key typed at
// once, though the field before it took one letter; Ctrl+A there selects its whole
// answer for the next keys, whatever the page paints between.
TEST_F(BookPage, AnAnswerSurvivesEnterAndKeysTypedRightAfterAClickEachFieldWhollyInView) {
  OpenPageLesson();
  host_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_, standin::kHangBoundMs));
  bookpane::TBookPage& page = book_->Page();
  vcl::TPaintBox& box = *page.PaintBox_Main_Op();
  vizu::TVekScrollbar& bar = *page.VekScrollbar_Main_Op();
  box.grab();
  int32_t written = 0;
  book_->Enter([&] {
    const auto& groups = vizu::LessonState().ExerciseGroups;
    ASSERT_GE(vizu::LessonState().ExerciseCounts.GroupCount(), 3);
    ASSERT_GT(groups[0]->Kind(), 1);
    ASSERT_GT(groups[1]->Kind(), 1);
    if (const int kind = groups[2]->Kind(); kind == 0 || kind == -1) written = 3;
  });
  ASSERT_EQ(written, 3) << "the page's third field is typed into";
  // Where a field lies on the page box as the page is scrolled now.
  auto field = [&](int32_t item) {
    QRect r;
    book_->Enter([&] {
      const vizu::TExerciseGroup& g = *vizu::LessonState().ExerciseGroups[static_cast<size_t>(item - 1)];
      r = QRect(g.X() + g.FieldX(), vizu::PageToScreenY(g.Top() + g.FieldY(), 4), g.FieldWidth(), g.FieldHeight());
    });
    return r;
  };
  auto clickField = [&](int32_t item) { Click(box, field(item).left() + 2, field(item).top() + 2); };
  ASSERT_GE(field(written).top(), box.height()) << "the typed field lies past the page's end";
  QLineEdit& edit = *page.Edit_Main_Op();
  auto shows = [&](const char* text, int32_t item) {
    box.grab();
    const QRect r = field(item);
    EXPECT_TRUE(box.rect().contains(r)) << "field " << item << " at " << r.top() << " on a page " << box.height() << " high";
    EXPECT_TRUE(edit.isVisible()) << "field " << item;
    EXPECT_TRUE(edit.geometry().contains(box.mapTo(edit.parentWidget(), r.topLeft() + QPoint(2, 2)))) << text;
    EXPECT_EQ(edit.text().toStdString(), text);
    EXPECT_EQ(host_.focusWidget(), &edit);
  };

  clickField(2);
  Key(host_, Qt::Key_B, QStringLiteral("b"));
  clickField(1);
  Key(host_, Qt::Key_A, QStringLiteral("a"));
  Key(host_, Qt::Key_Return, QStringLiteral("\r"));
  shows("B", 2);
  Key(host_, Qt::Key_Return, QStringLiteral("\r"));
  shows("", written);

  // Back on the first choice, the page scrolled up by its bar's arrow until the typed
  // field shows only its top.
  clickField(1);
  box.grab();
  for (int lines = 0; field(written).bottom() < box.height(); ++lines) {
    ASSERT_LT(lines, 100) << "the page does not scroll up";
    Click(bar, bar.width() / 2, 2);
    box.grab();
  }
  ASSERT_LT(field(written).top() + 2, box.height());
  EXPECT_FALSE(edit.isVisible() && edit.geometry().intersects(field(written)));
  clickField(written);
  auto type = [&](const std::string& text) {
    for (const char c : text) Key(host_, c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_A + (c - 'a'), QString(QChar(c)));
  };
  type("ma1");
  shows("ma1", written);
  // Ctrl+A as the keyboard gives it, the page painted before the next key: the whole
  // answer stays selected, and what is typed takes its place (the field is full).
  Key(host_, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
  box.grab();
  type("xi3");
  shows("xi3", written);
  Key(host_, Qt::Key_Return, QStringLiteral("\r"));
  book_->Enter([&] {
    const auto& results = vizu::StudyRecordState().ExerciseResults;
    EXPECT_EQ(results[0]->AnswerText(), "A");
    EXPECT_EQ(results[1]->AnswerText(), "B");
    EXPECT_EQ(results[static_cast<size_t>(written - 1)]->AnswerText(), "xi3");
  });
}

TEST_F(BookPage, ALessonWhoseBookFileIsGoneDoesNotOpen) {
  bool opened = true;
  book_->Enter([&] {
    vizu::InitLessonDirectory();
    vizu::StudyState().CurLessonIndex = 1;
    opened = book_->EnterCurBok_LoadFile(0);
    EXPECT_EQ(vizu::StudyState().CurLessonIndex, 0);
  });
  EXPECT_FALSE(opened);
  EXPECT_TRUE(book_->Page().Panel_Main_Op()->isHidden());
}

// The page's end, where the record operation lies, is reached by the scroll bar though
// the page box took its size after the lesson was bound to it; pressed where it shows,
// the operation opens the recording panel.
TEST_F(BookPage, TheRecordOperationAtThePagesEndIsReachedByTheScrollBarAndOpensTheRecordingPanel) {
  OpenPageLesson();
  // The page sets the pane's size once the lesson is bound: the box is lower than it was.
  host_.resize(800, 420);
  book_->SetBounds(0, 0, 800, 420);
  host_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_, standin::kHangBoundMs));
  vcl::TPaintBox& box = *book_->Page().PaintBox_Main_Op();
  vizu::TVekScrollbar& bar = *book_->Page().VekScrollbar_Main_Op();
  // The record operation where the page lists it whole on the box, as the UI map reads it.
  auto record = [&] {
    box.grab();
    for (const QString& place : box.property(vizu::kMapPlacesProperty).toStringList()) {
      const QStringList part = place.split(QLatin1Char(' '));
      if (part.size() != 5 || !part[0].startsWith(QLatin1String("operation:")) || !part[0].endsWith(QLatin1String(":4")))
        continue;
      const QRect r(part[1].toInt(), part[2].toInt(), part[3].toInt(), part[4].toInt());
      if (box.rect().contains(r)) return r;
    }
    return QRect();
  };
  while (record().isNull()) {
    const int before = bar.Position();
    Click(bar, bar.width() / 2, bar.height() - 2);
    ASSERT_NE(bar.Position(), before) << "the page ends before its record operation shows";
  }
  const QPoint at = record().center();
  Click(box, at.x(), at.y());
  EXPECT_FALSE(book_->Operation().Panel_Record()->isHidden());
}

}  // namespace
