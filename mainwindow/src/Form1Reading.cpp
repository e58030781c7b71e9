// The main window's answers to continuous play and follow-reading (modes 1 and 2), and
// what of theirs stays the window's: the score overlay, the recording threshold dialog,
// the page's next-step timer and the voice form's scores, which other modes share.
#include <QLabel>
#include <QMenu>
#include <QAction>

#include "book/DoorLimitSet.h"
#include "book/StudySteps.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WholeTextModes.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

struct TForm1::TReadingWindow : IReadingWindow {
  explicit TReadingWindow(TForm1& form) : form_(form) {}
  void SyncClassroomBook() override { vizu::SyncClassroomBook(); }
  void ShowListPage() override {
    form_.Panel_Main_Op->show();
    form_.Panel_Main_Op->raise();
    StudyState().StudyMode = 12;
    form_.UpdateOpButtonsList();
  }
  void RepaintListPage() override { form_.PaintBox_Main_Op->update(); }
  void UpdateOpButtonsList() override { form_.UpdateOpButtonsList(); }
  void StopListPage() override { form_.OpBar().VekImageButton_Stop->Click(); }
  void CloseSidePanels(bool recordPanel) override {
    form_.HideSidePanels();
    if (recordPanel && form_.Panel_Record->isVisible()) {
      StopAllPlayback();
      form_.Panel_Record->hide();
    }
    if (form_.Panel_Upload->isVisible()) form_.Panel_Upload->hide();
  }
  void HideScorePanel() override { form_.HideScorePanel(); }
  void LoadScoreImages(int Score) override { form_.LoadScoreImages(Score); }
  void ClearScorePictures() override {
    form_.ScoreBigPicture = vcl::TPicture();
    form_.ScoreSmallPicture = vcl::TPicture();
    form_.ScoreHintPicture = vcl::TPicture();
  }
  void UpdateAverageRecordScore() override { form_.Lesson().UpdateAverageRecordScore(); }
  void SlowestSpeed() override { form_.Charts().VekScrollbar_Speed_1->SetPosition(form_.Charts().VekScrollbar_Speed_1->Min()); }

 private:
  TForm1& form_;
};

void TForm1::InitReading() {
  parts_->readingWindow_ = std::make_unique<TReadingWindow>(*this);
  parts_->reading_ = std::make_unique<TReadingModes>(
      StudyPage(), *parts_->readingWindow_,
      std::array<TReadingModes::TModePage, 2>{{{Panel_1, Lesson().VekButton_1_T, Lesson().VekButton_1A_T, Lesson().VekButton_12_T, Lesson().VekImageButton_T[1]},
                                               {Panel_2, Lesson().VekButton_2_T, Lesson().VekButton_2A_T, nullptr, Lesson().VekImageButton_T[2]}}});
  PaintBox_Score->OnPaint = [this](QObject*) { PaintBox_ScorePaint(); };
}

// Goes on with the mode's round when the learner let the 4 s pass.
void TForm1::Timer4Timer() {
  Timer4.SetEnabled(false);
  const int mode = StudyState().StudyMode;
  if (mode >= 3 && mode <= 5) Drills().DrillTimer4Timer();
  else if (mode == 2) Reading().FollowTimer4Timer();
}

void TForm1::VoiceScoreDone(TForm3* Sender) {
  const int mode = StudyState().StudyMode;
  if (mode == 8) WholeText().VoiceScoreDone8(Sender);
  else if (mode == 2) Reading().VoiceScoreDone2(Sender);
}

// ---- the score overlay ----

void TForm1::PaintBox_ScorePaint() {
  vcl::TCanvas& canvas = PaintBox_Score->Canvas();
  const int width = PaintBox_Score->width();
  // The animation's frames are decoded when it first plays, not at every start: the
  // first screens never show it.
  if (!flashPicturesLoaded_) {
    flashPicturesLoaded_ = true;
    for (size_t n = 0; n < FlashPictures.size(); ++n)
      if (!FlashPictures[n].LoadFromFile(ProgramState().AppRootPath + "lib/Images/flash" + std::to_string(n) + ".png"))
        FlashPictures[n] = vcl::TPicture();
  }
  const vcl::TPicture& frame = FlashPictures[static_cast<size_t>(std::max<intptr_t>(Timer_Show_Score.Tag, 0) % 5)];
  if (!frame.Empty()) canvas.Draw((width - frame.Width()) / 2, 30, frame);
  // Until this take's score is there, the animation alone.
  if (!Form3 || Form3->ScoreReplyTime != Form3->ScoreRequestTime || Form3->ScoreFailed) return;
  const int h = frame.Height();
  if (!ScoreHintPicture.Empty()) canvas.Draw((width - ScoreHintPicture.Width()) / 2, h / 2 - 35, ScoreHintPicture);
  if (!ScoreBigPicture.Empty()) canvas.Draw((width - ScoreBigPicture.Width()) / 2, h / 2 + 35, ScoreBigPicture);
}

void TForm1::EndScoreWithoutResult() {
  Timer_Show_Score.SetEnabled(false);
  HideScorePanel();
  ScoreBigPicture = vcl::TPicture();
  ScoreSmallPicture = vcl::TPicture();
  ScoreHintPicture = vcl::TPicture();
  Reading().ShowUnscoredTakeLabel();
  Reading().MemoHint_2->setText(QString::fromUtf8("正在播放原声"));
  auto& s = StudyState();
  s.PlayState = 3;
  PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
}

// ---- the recording threshold ----

void TForm1::ShowRecordThresholdDialog() {
  TSetDoorLimitDlg dlg(this);
  DoorLimitDlg = &dlg;
  dlg.exec();
  DoorLimitDlg = nullptr;
}

void TForm1::LabelPrompt(const std::string& text) {
  if (DoorLimitDlg) DoorLimitDlg->LabelPrompt->setText(vcl::ToQString(text));
}

}  // namespace vizu
