// The main window's answers to continuous play and follow-reading (modes 1 and 2), and
// to a take's score, which other modes share.
#include <QLabel>
#include <QMenu>
#include <QAction>

#include "book/StudySteps.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/ScoreOverlay.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/WholeTextModes.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// Serves the reading modes and the score overlay, which call on each other. TReadingWindow passes
// the modes' requests to the list page, the side panels, the speed control and the overlay, while
// TScoreWindow hands the overlay's timer ticks and finished scores back to the modes. Both look
// the other side up through the form at each call, so neither needs the other when it is made.
// InitReading does need the lesson panels, whose tabs it takes.
struct TForm1::TReadingWindow : IReadingWindow {
  explicit TReadingWindow(TForm1& form) : form_(form) {}
  void SyncClassroomBook() override { vizu::SyncClassroomBook(); }
  void ShowListPage() override {
    form_.Panel_Main_Op->show();
    form_.Panel_Main_Op->raise();
    // Set before the buttons are updated, so whatever reads the mode during that update finds 12
    // and not the mode being left.
    StudyState().StudyMode = 12;
    form_.UpdateOpButtonsList();
  }
  void RepaintListPage() override { form_.PaintBox_Main_Op->update(); }
  void UpdateOpButtonsList() override { form_.UpdateOpButtonsList(); }
  void StopListPage() override { form_.OpBar().VekImageButton_Stop->Click(); }
  // With recordPanel false, an open record panel stays and its playback goes on. With true,
  // playback is stopped before the panel is hidden, and only if the panel was showing.
  void CloseSidePanels(bool recordPanel) override {
    form_.HideSidePanels();
    if (recordPanel && form_.Panel_Record->isVisible()) {
      StopAllPlayback();
      form_.Panel_Record->hide();
    }
    if (form_.Panel_Upload->isVisible()) form_.Panel_Upload->hide();
  }
  void HideScorePanel() override { form_.Score().HideScorePanel(); }
  void LoadScoreImages(int Score) override { form_.Score().LoadScoreImages(Score); }
  void ClearScorePictures() override { form_.Score().ClearScorePictures(); }
  void UpdateAverageRecordScore() override { form_.Lesson().UpdateAverageRecordScore(); }
  void SlowestSpeed() override { form_.Charts().VekScrollbar_Speed_1->SetPosition(form_.Charts().VekScrollbar_Speed_1->Min()); }

 private:
  TForm1& form_;
};

void TForm1::InitReading() {
  parts_->readingWindow_ = std::make_unique<TReadingWindow>(*this);
  // Entry 0 of the array describes mode 1 and entry 1 mode 2. The null in the second entry stands
  // where mode 1 has its extra tab, VekButton_12_T.
  parts_->reading_ = std::make_unique<TReadingModes>(
      StudyPage(), *parts_->readingWindow_,
      std::array<TReadingModes::TModePage, 2>{{{Panel_1, Lesson().VekButton_1_T, Lesson().VekButton_1A_T, Lesson().VekButton_12_T, Lesson().VekImageButton_T[1]},
                                               {Panel_2, Lesson().VekButton_2_T, Lesson().VekButton_2A_T, nullptr, Lesson().VekImageButton_T[2]}}});
}

struct TForm1::TScoreWindow : IScoreWindow {
  explicit TScoreWindow(TForm1& form) : form_(form) {}
  void DrillTimer4Timer() override { form_.Drills().DrillTimer4Timer(); }
  void FollowTimer4Timer() override { form_.Reading().FollowTimer4Timer(); }
  void VoiceScoreDone8(TForm3* Sender) override { form_.WholeText().VoiceScoreDone8(Sender); }
  void VoiceScoreDone2(TForm3* Sender) override { form_.Reading().VoiceScoreDone2(Sender); }
  void ShowUnscoredTakeLabel() override { form_.Reading().ShowUnscoredTakeLabel(); }
  void ShowModelPlaying() override { form_.Reading().MemoHint_2->setText(QString::fromUtf8("正在播放原声")); }
  void StopForDialog() override {
    // Timer4 is not in this list because it belongs to the score overlay, the part that makes this
    // call.
    for (rtl::TTimer* t : {&form_.Reading().Timer1, &form_.Reading().Timer2, &form_.WholeText().Timer3}) t->SetEnabled(false);
    TLessonPanels::StopPlayCycle();
    form_.ResetModePane(StudyState().StudyMode);
    // Taken last, so the picture shows the window as ResetModePane left it. grab() renders the
    // window together with its child widgets.
    form_.PageLesson().WindowSnapshot.Assign(form_.grab().toImage());
  }
  void BindLearnerChart(int mode) override {
    // The index is the mode number, and a null marks a mode without a chart here: 0, 1, 2 and 6.
    const std::array<TWavChartBox*, 9> charts{nullptr, nullptr, nullptr, form_.Drills().WavChart_3, form_.Drills().WavChart_4,
                                              form_.Drills().WavChart_5, nullptr, form_.WholeText().WavChart_7, form_.WholeText().WavChart_8};
    // The sign is tested before the cast, which would turn a negative mode into a huge index. Mode
    // 12 stops at the size test, as the table has nine entries; mode 6 passes it but finds a null,
    // so nothing is bound.
    if (mode >= 0 && static_cast<size_t>(mode) < charts.size() && charts[static_cast<size_t>(mode)])
      form_.Charts().BindLearnerChart(mode, charts[static_cast<size_t>(mode)]);
  }

 private:
  TForm1& form_;
};

// Only the adapter and plain widgets are needed here, so the overlay can be made before the modes
// that its adapter calls.
void TForm1::MakeScoreOverlay(const QRect& place) {
  parts_->scoreWindow_ = std::make_unique<TScoreWindow>(*this);
  parts_->score_ = std::make_unique<TScoreOverlay>(
      TScoreOverlay::TPlaces{Work_Panel, this, Panel_2, place.x(), place.y(), place.width(), place.height()},
      *parts_->scoreWindow_);
}

}  // namespace vizu
