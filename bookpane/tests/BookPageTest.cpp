// The pane's operation page: a page lesson of the default book opened in the pane is
// painted on the pane's own page box in the pane's state, and a click on the page box
// answers its choice, as the learner's mouse does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Book.h"
#include "BookPage.h"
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
#include "rtl/Paths.h"
#include "study/StudyState.h"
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
void Key(QWidget& window, int key, const QString& text) {
  QWidget* to = window.focusWidget();
  ASSERT_NE(to, nullptr);
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &event);
  }
}

// Enter through every field back to the first finds the first's answer in its editor,
// and a written field clicked and typed into at once keeps every key.
TEST_F(BookPage, AnAnswerSurvivesEnterGoingRoundAndKeysTypedRightAfterAClick) {
  OpenPageLesson();
  host_.show();
  bookpane::TBookPage& page = book_->Page();
  vcl::TPaintBox& box = *page.PaintBox_Main_Op();
  box.grab();
  int32_t count = 0, written = 0;
  auto fieldAt = [](int32_t item) {
    const vizu::TExerciseGroup& g = *vizu::LessonState().ExerciseGroups[static_cast<size_t>(item - 1)];
    return QPoint(g.X() + g.FieldX() + 2, vizu::PageToScreenY(g.Top() + g.FieldY(), 4) + 2);
  };
  QPoint choice, typed;
  book_->Enter([&] {
    count = vizu::LessonState().ExerciseCounts.GroupCount();
    for (int32_t i = count; i >= 1; --i)
      if (const int kind = vizu::LessonState().ExerciseGroups[static_cast<size_t>(i - 1)]->Kind(); kind == 0 || kind == -1)
        written = i;
    ASSERT_GT(count, 1);
    ASSERT_GT(vizu::LessonState().ExerciseGroups[0]->Kind(), 1);
    ASSERT_GT(written, 0);
    choice = fieldAt(1);
    typed = fieldAt(written);
  });
  QLineEdit& edit = *page.Edit_Main_Op();
  auto shows = [&](const char* text, const QPoint& field) {
    box.grab();
    EXPECT_TRUE(edit.isVisible());
    EXPECT_TRUE(edit.geometry().contains(box.mapTo(edit.parentWidget(), field))) << text;
    EXPECT_EQ(edit.text().toStdString(), text);
    EXPECT_EQ(host_.focusWidget(), &edit);
  };

  Press(box, choice.x(), choice.y());
  box.grab();
  Key(host_, Qt::Key_A, QStringLiteral("a"));
  for (int32_t i = 1; i <= count; ++i) Key(host_, Qt::Key_Return, QStringLiteral("\r"));
  shows("A", choice);

  Press(box, typed.x(), typed.y());
  for (const char c : std::string("ma1")) Key(host_, c == '1' ? Qt::Key_1 : Qt::Key_A + (c - 'a'), QString(QChar(c)));
  shows("ma1", typed);
  Key(host_, Qt::Key_Return, QStringLiteral("\r"));
  book_->Enter([&] {
    EXPECT_EQ(vizu::StudyRecordState().ExerciseResults[0]->AnswerText(), "A");
    EXPECT_EQ(vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(written - 1)]->AnswerText(), "ma1");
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

}  // namespace
