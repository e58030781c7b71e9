#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "mainwindow/BookLists.h"
#include "mainwindow/BookShelf.h"
#include "LessonWindow.h"
#include "book/BookFile.h"
#include "book/SelectReviewBok.h"
#include "foundation/VekButton.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WindowChrome.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Installed.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class TDefaultBookChosen : public IOpenFileDialog {
 public:
  // An empty choice still counts as asked, but returns false as a cancelled dialog does.
  bool Execute(const std::string&, std::string& fileName) override {
    ++Asked;
    fileName = Chosen;
    return !Chosen.empty();
  }
  int Asked = 0;
  std::string Chosen = rtl::ExecutableFolder() + "lib/Default.mivo";  // empty: cancelled
};

// The classroom frame's widths as the window sets them.
class TWidthFrame : public TAbsentClassroomFrame {
 public:
  void SetFrameWidth(int width) override { Widths.push_back(width); }
  std::vector<int> Widths;
};

class ReviewTriggerTest : public LessonWindowTest {};

TEST_F(ReviewTriggerTest, OnlyACtrlDoubleClickAddsABookFromDisk) {
  TDefaultBookChosen chosen;
  // Declared after the dialog it installs, so the scope ends before the dialog is destroyed.
  rtl::TInstallScope<IOpenFileDialog> useChosen{chosen};
  TSelectReviewBok review;
  form->Staff().SelectReviewBok = &review;
  const int32_t before = LessonState().BokInfos->Count;
  // A single click with Ctrl, then a double click without it: each lacks one half of the gesture,
  // so the dialog must not be asked.
  form->Staff().PBCheatMouseDown(false, Qt::ControlModifier);
  form->Staff().PBCheatMouseDown(true, Qt::NoModifier);
  EXPECT_EQ(chosen.Asked, 0);
  form->Staff().PBCheatMouseDown(true, Qt::ControlModifier);
  EXPECT_EQ(chosen.Asked, 1);
  TBookFileReader chosenBook;  // every lesson of the chosen book is added
  ASSERT_TRUE(chosenBook.Open(rtl::ExecutableFolder() + "lib/Default.mivo"));
  EXPECT_EQ(LessonState().BokInfos->Count, before + static_cast<int32_t>(chosenBook.Entries.size()));
  EXPECT_EQ(review.VekAdd->Tag, 0);
  form->Staff().SelectReviewBok = nullptr;
}

// The staff's gesture as the mouse makes it: a double click on the hidden box with
// Ctrl held. A book taken in leaves the open lesson for the books on this machine,
// the new one among them, with the search box waiting; a cancelled choice changes
// nothing.
TEST_F(ReviewTriggerTest, ABookTakenInByTheCtrlDoubleClickIsListedWithTheBooksHere) {
  TDefaultBookChosen chosen;
  rtl::TInstallScope<IOpenFileDialog> useChosen{chosen};
  TWidthFrame frame;
  rtl::TInstallScope<IClassroomFrame> frameScope{frame};
  TSelectReviewBok review;
  form->Staff().SelectReviewBok = &review;
  // Qt reports a child as visible only when its window is shown; without this the visibility
  // checks below would prove nothing.
  form->show();
  form->Staff().RunCommandWord("quib");  // the memo takes the staff's lines
  StudyState().CurLessonIndex = AddBook(defaultBook);
  form->EnterMode(0);
  ASSERT_TRUE(LessonIsOpen());
  auto ctrlDoubleClick = [&](Qt::MouseButton button) {
    // sendEvent delivers before it returns, so the event can live on the stack and the results can
    // be checked straight after.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), button, button, Qt::ControlModifier);
    QCoreApplication::sendEvent(form->Chrome().PBCheat, &click);
  };

  chosen.Chosen.clear();
  ctrlDoubleClick(Qt::LeftButton);
  EXPECT_EQ(chosen.Asked, 1);
  EXPECT_TRUE(LessonIsOpen());
  EXPECT_TRUE(frame.Widths.empty());

  // The copy's own file name tells its row apart from the default book added above.
  chosen.Chosen = folder.Path("Added.mivo");
  ASSERT_TRUE(rtl::CopyFile(defaultBook, chosen.Chosen, false));
  const int memoLines = form->Memo1->blockCount();
  ctrlDoubleClick(Qt::RightButton);
  EXPECT_FALSE(LessonIsOpen());
  EXPECT_EQ(form->Chrome().NavigationState, 3);
  // Comparing the whole list also proves the width was set just once.
  EXPECT_EQ(frame.Widths, std::vector<int>{205});
  ASSERT_TRUE(form->Web().Panel_LocalBooks->isVisible());
  QStringList rows;
  for (int k = 0; k < form->Web().ListBox_LocalBooks->count(); ++k) rows << form->Web().ListBox_LocalBooks->item(k)->text();
  EXPECT_TRUE(rows.join('|').contains(QStringLiteral("Added.mivo"))) << rows.join('|').toStdString();
  // Asked of the form, the focus widget is known even when the window is not the active one.
  EXPECT_EQ(form->focusWidget(), form->Edit_Search);
  for (QWidget* hidden : {static_cast<QWidget*>(form->Lists().Label_TypeList), form->Lists().Panel_TypeList, form->Shelf().Panel_MyBooks,
                          form->Shelf().Panel_MyFavorite})
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  // Starts at the last line that was there before, as new text may continue it: an empty memo
  // counts one block, so mid(0) keeps everything.
  const QStringList memo = form->Memo1->toPlainText().split('\n').mid(memoLines - 1);
  EXPECT_TRUE(memo.join('|').contains(QStringLiteral("Start|ok"))) << memo.join('|').toStdString();

  // The book listed opens from the list.
  const int row = static_cast<int>(rows.indexOf(QRegularExpression(QStringLiteral("^Added\\.mivo.*"))));
  // The expression has to match a whole row, hence its open end; with no match the index is -1,
  // which must not reach the call below.
  ASSERT_GE(row, 0);
  form->Web().OpenBookOnThisMachine(row);
  EXPECT_TRUE(LessonIsOpen());
  form->Staff().SelectReviewBok = nullptr;
}

}  // namespace
