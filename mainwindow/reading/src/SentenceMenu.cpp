// The lesson text's context menu: play a sentence, follow-read it, choose its drills.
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
#include "mainwindow/LessonText.h"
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

// A menu point is packed into one integer as X * 6000 + Y and split again by division and
// remainder, so Y must stay within 0 to 5999. A click at (120, 45) gives 720045, which splits back
// into 120 and 45.
constexpr int32_t kTagStride = 6000;

// Sentence numbers count from 1 and the entries from 0. A k of 0 would wrap to a huge index, so
// the caller checks the range first.
TSentenceEntry& Entry(int32_t k) { return StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)]; }

}  // namespace

void TReadingModes::InitMenu() {
  // The menu belongs to the reader's pane, which is the only one to open it.
  PopupMenu_Study = new QMenu(PbEnglish_1);
  PopupMenu_Study->setObjectName(QStringLiteral("PopupMenu_Study"));
  Pop_Set_EX = PopupMenu_Study->addAction(QString());
  Pop_Set_EX->setObjectName(QStringLiteral("Pop_Set_EX"));
  Pop_Play = PopupMenu_Study->addAction(QString());
  Pop_Play->setObjectName(QStringLiteral("Pop_Play"));
  Pop_Follow = PopupMenu_Study->addAction(QString());
  Pop_Follow->setObjectName(QStringLiteral("Pop_Follow"));
  Pop_Play->setText(QString::fromUtf8("播放"));
  Pop_Follow->setText(QString::fromUtf8("跟读"));
  Pop_Set_EX->setText(QString::fromUtf8("练习定制"));
  // The menu is the context object, so these connections end with it; this object must live as
  // long as the menu does.
  QObject::connect(Pop_Play, &QAction::triggered, PopupMenu_Study, [this] { Pop_PlayClick(); });
  QObject::connect(Pop_Follow, &QAction::triggered, PopupMenu_Study, [this] { Pop_FollowClick(); });
  QObject::connect(Pop_Set_EX, &QAction::triggered, PopupMenu_Study, [this] { Pop_Set_EXClick(); });
}

bool TReadingModes::SelectMenuSentence() {
  MarkCurrentSentence(false);
  // The tag holds a point of the pane, and the scroll offset turns it into one of the text: y 45
  // with 300 scrolled away becomes 345.
  const int32_t x = MenuTag / kTagStride, y = MenuTag % kTagStride + StudyState().LayerScrollY[0];
  return SelectSentenceAtPoint(x, y, 1);
}

// Plays as a left click on the sentence does: as continuous play, whose end the hub hears.
void TReadingModes::Pop_PlayClick() {
  MarkCurrentSentence(false);
  PlaySentenceAtPoint(1, MenuTag / kTagStride, MenuTag % kTagStride);
  window_.SyncClassroomBook();
}

void TReadingModes::Pop_FollowClick() {
  auto& s = StudyState();
  if (!SelectMenuSentence()) return;
  // A result of 0 means no sentence number was found, and the study cursor then stays where it
  // was.
  if (const int32_t k = SentenceNumberAt(s.CurSentencePos)) s.StudyCursor = k;
  const int32_t k = s.StudyCursor;
  const TSentenceRecord* sentence = LessonSentence(k);
  // This has to come before Entry(k) and the sentence's fields below, which check neither the
  // index nor the pointer.
  if (k < 1 || k > StudySentenceCount() || !sentence) return;
  if (Entry(k).FirstItem1 == 0 || sentence->Kind > 15 || sentence->Length < 1) return;
  pages_[1].Tab->Click();
  ImgStart_2Click();
}

void TReadingModes::Pop_Set_EXClick() {
  const int32_t x = MenuTag / kTagStride, y = MenuTag % kTagStride + StudyState().LayerScrollY[0];
  // Only a failed save is reported; the other results end without a message.
  if (EditSentenceExerciseAt(x, y) == TExerciseEditResult::NotSaved) ChiShowMessage(rtl::Gbk("练习定制保存失败"));
}

void TReadingModes::PopupSentenceMenu(QWidget& box, int X, int Y, bool readable) {
  Pop_Follow->setVisible(readable);
  Pop_Set_EX->setVisible(readable);
  // Set before the menu opens, because popup() returns at once and the entries read the point
  // later, when one is chosen.
  MenuTag = X * kTagStride + Y;  // where the menu's entries act
  PopupMenu_Study->popup(box.mapToGlobal(QPoint(X, Y)));
}

}  // namespace vizu
