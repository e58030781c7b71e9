// The main window's answers to the message hub, which turns the voice engine's
// messages into each mode's play and record cycle; the usage log's line of a study step.
#include <QWidget>

#include "book/LessonState.h"
#include "book/BookListFile.h"
#include "book/BokInfos.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/MessageHub.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/ScoreOverlay.h"
#include "mainwindow/WholeTextModes.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace vizu {

struct TForm1::THubWindow : IHubWindow {
  explicit THubWindow(TForm1& form) : form_(form) {}
  void LabelPrompt(const std::string& text) override { form_.Score().LabelPrompt(text); }
  void ShowScorePanel() override { form_.Score().ShowScorePanel(); }
  void UpdateOpButtonsList() override { form_.UpdateOpButtonsList(); }
  void RefreshOperationBar() override { form_.RefreshOperationBar(); }
  void ClearItemSelections(int flag) override { form_.ClearItemSelections(flag); }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  bool RecordPanelShown() const override { return form_.Panel_Record && !form_.Panel_Record->isHidden(); }
  void RepaintOperationPage() override {
    if (form_.PaintBox_Main_Op) form_.PaintBox_Main_Op->update();
  }

 private:
  TForm1& form_;
};

void TForm1::InitHub() {
  parts_->hubWindow_ = std::make_unique<THubWindow>(*this);
  parts_->hub_ = std::make_unique<TMessageHub>(
      StudyPage(), *parts_->hubWindow_, THubParts{Lesson(), Reading(), WholeText(), PageLesson(), Homework()});
}

// The list page's bar follows its play state; every other mode's bar is placed anew.
void TForm1::RefreshOperationBar() {
  if (StudyState().StudyMode == 12) UpdateOpButtonsList();
  else OpBar().RefreshOpButtons();
}

void TForm1::LogStudyAction(int32_t score) {
  const int32_t lessonId = LessonIsOpen() ? LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId : 0;
  LogUsageAction(ProgramState().LoginAccount.UserID, BookListState().OpenBookList.Header.ListId, lessonId,
                 StudyState().StudyMode, score);
}

}  // namespace vizu
