// The main window's answers to the runs through a whole text (modes 6 to 8).
#include <QPoint>

#include "mainwindow/DictionaryPanel.h"
#include "mainwindow/Form1.h"
#include "mainwindow/HomeworkPanel.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"

namespace vizu {

namespace {

class TForm1WholeTextWindow : public IWholeTextWindow {
 public:
  // Holds a reference and no state of its own; what it switches belongs to the form's panels,
  // which must still be there on each call.
  explicit TForm1WholeTextWindow(TForm1& form) : form_(form) {}
  void RefreshOperationBar() override { form_.RefreshOperationBar(); }
  void HomeworkRunEnded() override {
    THomeworkPanel& homework = form_.Homework();
    // The end of a run puts the three buttons back to their resting state: starting and playing
    // are possible again, stopping is not.
    homework.Button_Homework_Start->setEnabled(true);
    homework.Button_Homework_Play->setEnabled(true);
    homework.Button_Homework_Stop->setEnabled(false);
    homework.PaintBox_Homework->update();
  }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  rtl::TTimer& MusicFollowTimer() override { return form_.Reading().Timer1; }
  void RingBeforeTurn() override {
    // The Tag must be set before the timer is enabled, so that the tick finds it.
    form_.Lesson().Timer8.Tag = 1;
    form_.Lesson().Timer8.SetEnabled(true);
  }
  void HideModePopups() override {
    form_.Panel_Operation_Right_1->hide();
    form_.Panel_Operation_Right_2->hide();
  }
  void LookUpWord(const std::string& word, QWidget& box, int X, int Y) override {
    // An empty word means the click hit no word: the side panels, the dictionary among them, and
    // an open upload panel are put away instead.
    if (word.empty()) {
      form_.HideSidePanels();
      if (form_.Panel_Upload->isVisible()) form_.Panel_Upload->hide();
      return;
    }
    // The click is given in the box's own coordinates, but a child panel is placed in those of its
    // parent, so the point is converted first.
    const QPoint at = box.mapTo(form_.Panel_Dict->parentWidget(), QPoint(X, Y));
    form_.Dictionary().ShowDictionaryWord(word, at.x(), at.y());
  }
  TVekButton* UploadButton(int mode) override {
    // HasUploads is asked before Uploads() is used. The caller must expect a null pointer both
    // without an upload panel and for a mode other than 6, 7 or 8.
    if (!form_.HasUploads()) return nullptr;
    TUploadPanel& uploads = form_.Uploads();
    return mode == 6 ? uploads.Vek_Update_6 : mode == 7 ? uploads.Vek_Update_7 : mode == 8 ? uploads.Vek_Update_8 : nullptr;
  }

 private:
  TForm1& form_;
};

}  // namespace

// The window object is made first because the modes' constructor dereferences it. The entries
// stand for modes 6, 7 and 8 in that order; mode 6 has no second tab button and passes null in its
// place.
void TForm1::InitWholeText() {
  parts_->wholeTextWindow_ = std::make_unique<TForm1WholeTextWindow>(*this);
  parts_->wholeText_ = std::make_unique<TWholeTextModes>(
      StudyPage(), *parts_->wholeTextWindow_,
      std::array<TWholeTextModes::TModePage, 3>{{{Panel_6, Lesson().VekButton_6_T, nullptr, Lesson().VekImageButton_T[6]},
                                                 {Panel_7, Lesson().VekButton_7_T, Lesson().VekButton_7A_T, Lesson().VekImageButton_T[7]},
                                                 {Panel_8, Lesson().VekButton_8_T, Lesson().VekButton_8A_T, Lesson().VekImageButton_T[8]}}});
}

}  // namespace vizu
