// The pane's operation page: a page lesson of the default book opened in the pane is
// painted on the pane's own page box in the pane's state, and a click on the page box
// answers its choice, as the learner's mouse does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <fstream>
#include <string>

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
