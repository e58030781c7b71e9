// The window's answer to the lesson column beside the study area: the lesson chosen there
// is entered as from the book table, the open one left first.
#include <QLineEdit>

#include <utility>

#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

struct TForm1::TLessonColumnWindow : ILessonColumnWindow {
  explicit TLessonColumnWindow(TForm1& form) : form_(form) {}
  void OpenLesson(int32_t lesson) override {
    if (form_.EnteringLesson()) return form_.OpenLessonAfterEntry(lesson);
    form_.Lesson().CloseLesson();
    form_.Edit1->setFocus();
    StudyState().CurLessonIndex = lesson;
    form_.EnterMode(0);
    // A lesson that cannot be opened leaves the lesson page as leaving it would.
    if (StudyState().CurLessonIndex == 0) {
      form_.Lesson().VekButton_Return->hide();
      form_.Panel_Lessons->hide();
      form_.Chrome().LessonPanelAvailable = false;
      form_.Chrome().PaintBox_Left->update();
      form_.Chrome().PaintBox_Top->update();
    }
  }

 private:
  TForm1& form_;
};

void TForm1::TakeClicksAfterEntry() {
  const int32_t lesson = std::exchange(lessonAfterEntry_, 0);
  vcl::TGraphicControl* tab = std::exchange(tabAfterEntry_, nullptr);
  const uint32_t clicks = clicksDuringEntry_;
  if (lesson > 0 && lesson != StudyState().CurLessonIndex) parts_->lessonColumnWindow_->OpenLesson(lesson);
  // Clicks during that lesson's own entry came later and were taken there.
  if (clicks != clicksDuringEntry_ || !tab || !LessonIsOpen()) return;
  // Only a tab the open lesson has.
  if (!tab->isHidden() && tab->isEnabled()) tab->Click();
}

void TForm1::InitLessonList() {
  parts_->lessonColumnWindow_ = std::make_unique<TLessonColumnWindow>(*this);
  parts_->lessonColumn_ =
      std::make_unique<TLessonColumn>(*Panel_Lessons, *Panel_Operation, *Lesson().VekButton_Return, *parts_->lessonColumnWindow_);
}

}  // namespace vizu
