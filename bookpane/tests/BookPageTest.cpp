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
#include "PaneBookFixture.h"
#include "BookPage.h"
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

// The first lesson of the directory laid out as a page; 0 when there is none.
int32_t FirstPageLesson() {
  for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count; ++i)
    if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) return i;
  return 0;
}

void Press(QWidget& widget, int x, int y) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), widget.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

class BookPage : public bookpane_test::TPaneBookTest {
 protected:
  void SetUp() override {
    TPaneBookTest::SetUp();
    if (HasFatalFailure()) return;
    host_.resize(800, 600);
    book_->SetParent(&host_);
    book_->SetBounds(0, 0, 800, 600);
    book_->Create();
    book_->FormCreate();
  }
  // The default book in the pane's lesson directory; its first page lesson opened by
  // a command the page wrote, which the pane's timer takes and dispatches.
  void OpenPageLesson() {
    bool opened = false;
    book_->OnDispatchLink = [&](const std::string&) {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
      vizu::StudyState().CurLessonIndex = FirstPageLesson();
      ASSERT_GT(vizu::StudyState().CurLessonIndex, 0);
      opened = book_->EnterCurBok_LoadFile(0);
    };
    book_->SetPendingCommand("kmb://lesson");
    services_.Advance(500);
    ASSERT_TRUE(opened);
    ASSERT_FALSE(book_->Panel1Visible());
  }

  QWidget host_;
};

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
  // there is its answer.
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
