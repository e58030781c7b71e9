// The main window: the lesson text's context menu (play a sentence, follow-read it,
// choose its drills) and the reading options of the study modes' bars.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/SentExForm.h"
#include "book/SentenceExercise.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/LessonText.h"
#include "mainwindow/Form1.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Streams.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// MenuTag holds the menu's point as x * 6000 + y, so 720150 unpacks to x 120 and y 150. A y of
// 6000 or more would spill into x.
constexpr int32_t kTagStride = 6000;

// Takes the one-based sentence number and does no range check, so callers must test k against the
// sentence count first, as Pop_FollowClick does.
TSentenceEntry& Entry(int32_t k) { return StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)]; }

}  // namespace

void TForm1::InitMenu() {
  Pop_Play->setText(QString::fromUtf8("播放"));
  Pop_Follow->setText(QString::fromUtf8("跟读"));
  Pop_Set_EX->setText(QString::fromUtf8("练习定制"));
  QObject::connect(Pop_Play, &QAction::triggered, this, [this] { Pop_PlayClick(); });
  QObject::connect(Pop_Follow, &QAction::triggered, this, [this] { Pop_FollowClick(); });
  QObject::connect(Pop_Set_EX, &QAction::triggered, this, [this] { Pop_Set_EXClick(); });
}

// Unpacks the menu's point and adds the first layer's scroll offset to y, which turns a point on
// the pane into one in the scrolled text. Returns false when no sentence was selected there.
bool TForm1::SelectMenuSentence() {
  MarkSentence(false);
  const int32_t x = MenuTag / kTagStride, y = MenuTag % kTagStride + StudyState().LayerScrollY[0];
  return SelectSentenceAtPoint(x, y, 1);
}

// Plays as a left click on the sentence does: as continuous play, whose end the hub hears.
void TForm1::Pop_PlayClick() {
  MarkSentence(false);
  Reading().PlaySentenceAtPoint(1, MenuTag / kTagStride, MenuTag % kTagStride);
  Classroom().SyncClassroomBook();
}

void TForm1::Pop_FollowClick() {
  auto& s = StudyState();
  if (!SelectMenuSentence()) return;
  // A position that maps to no sentence gives 0 and leaves the study cursor where it was.
  if (const int32_t k = SentenceNumberAt(s.CurSentencePos)) s.StudyCursor = k;
  const int32_t k = s.StudyCursor;
  const TSentenceRecord* sentence = LessonSentence(k);
  if (k < 1 || k > StudySentenceCount() || !sentence) return;
  // These tests come before the mode switch, so a sentence without text items, of a kind above 15
  // or of zero length leaves the current mode untouched.
  if (Entry(k).FirstItem1 == 0 || sentence->Kind > 15 || sentence->Length < 1) return;
  VekButton_2_T->Click();
  Reading().ImgStart_2Click();
}

void TForm1::Pop_Set_EXClick() {
  const int32_t x = MenuTag / kTagStride, y = MenuTag % kTagStride + StudyState().LayerScrollY[0];
  if (EditSentenceExerciseAt(x, y) == TExerciseEditResult::NotSaved) ChiShowMessage(rtl::Gbk("练习定制保存失败"));
}

bool TForm1::SaveSentenceExercises() { return vizu::SaveSentenceExercises(); }

// ---- reading options ----

namespace {

// Returns the address of the mode's flag so that one click handler can flip it in place. Mode 12
// keeps its flag on the form, the others in the user settings; a mode without the option gives
// null, which the caller must test.
uint8_t* ReadingRingOf(TForm1& form, int mode) {
  auto& u = UserSettings();
  switch (mode) {
    case 2: return &u.ReadingRing2;
    case 6: return &u.ReadingRing6;
    case 7: return &u.ReadingRing7;
    case 8: return &u.ReadingRing8;
    case 12: return &form.OperationRing12;
    default: return nullptr;
  }
}

}  // namespace

void TForm1::Vek_Reading_RingClick(int mode) {
  uint8_t* flag = ReadingRingOf(*this, mode);
  if (!flag) return;
  *flag = *flag ? 0 : 1;
  RefreshModeButtons(mode);
}

}  // namespace vizu
