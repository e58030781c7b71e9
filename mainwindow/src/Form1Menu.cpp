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
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Streams.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr int32_t kTagStride = 6000;
constexpr int kMaxReadingCount = 9;

TSentenceEntry& Entry(int32_t k) { return StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)]; }

}  // namespace

void TForm1::InitMenu() {
  Pop_Play->setText(QString::fromUtf8("播放"));
  Pop_Follow->setText(QString::fromUtf8("跟读"));
  Pop_Set_EX->setText(QString::fromUtf8("练习定制"));
  QObject::connect(Pop_Play, &QAction::triggered, this, [this] { Pop_PlayClick(); });
  QObject::connect(Pop_Follow, &QAction::triggered, this, [this] { Pop_FollowClick(); });
  QObject::connect(Pop_Set_EX, &QAction::triggered, this, [this] { Pop_Set_EXClick(); });
  for (auto [box, layer] : {std::pair{PbEnglish_1, 1}, std::pair{PbChinese_1, 2}})
    box->OnMouseMove = [this, layer](QObject*, Qt::KeyboardModifiers, int x, int y) {
      PbEnglish_1MouseMove(layer, x, y);
    };
}

bool TForm1::SelectMenuSentence() {
  MarkSentence(false);
  const int32_t x = MenuTag / kTagStride, y = MenuTag % kTagStride + StudyState().LayerScrollY[0];
  return SelectSentenceAtPoint(x, y, 1);
}

// Plays as a left click on the sentence does: as continuous play, whose end the hub hears.
void TForm1::Pop_PlayClick() {
  MarkSentence(false);
  PlaySentenceAtPoint(1, MenuTag / kTagStride, MenuTag % kTagStride);
  Classroom().SyncClassroomBook();
}

void TForm1::Pop_FollowClick() {
  auto& s = StudyState();
  if (!SelectMenuSentence()) return;
  if (const int32_t k = SentenceNumberAt(s.CurSentencePos)) s.StudyCursor = k;
  const int32_t k = s.StudyCursor;
  const TSentenceRecord* sentence = LessonSentence(k);
  if (k < 1 || k > StudySentenceCount() || !sentence) return;
  if (Entry(k).FirstItem1 == 0 || sentence->Kind > 15 || sentence->Length < 1) return;
  VekButton_2_T->Click();
  ImgStart_2Click();
}

void TForm1::Pop_Set_EXClick() {
  const int32_t x = MenuTag / kTagStride, y = MenuTag % kTagStride + StudyState().LayerScrollY[0];
  if (EditSentenceExerciseAt(x, y) == TExerciseEditResult::NotSaved) ChiShowMessage(rtl::Gbk("练习定制保存失败"));
}

bool TForm1::SaveSentenceExercises() { return vizu::SaveSentenceExercises(); }

void TForm1::PbEnglish_1MouseMove(int layer, int X, int Y) {
  const int32_t y = Y + StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  bool inside = false;
  for (int32_t n = 1; n <= LayerItemCount(layer) && !inside; ++n) inside = TextItemHolds(*TextItem(layer, n), X, y);
  (layer == 1 ? PbEnglish_1 : PbChinese_1)->setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// ---- reading options ----

void TForm1::Vek_Reading_Mode_1Click() { ToggleListReading(false); }

void TForm1::ToggleListReading(bool operationPage) {
  auto& s = StudyState();
  auto& u = UserSettings();
  if (operationPage) VekImageButton_Stop->Click();
  else Vek_Stop_1->Click();
  u.ReadingMode1 = u.ReadingMode1 ? 0 : 1;
  UpdateOpButtons1();
  SetPlayEnd(u.ReadingMode1 ? s.NextBoundaryPos : s.PlayRangeEnd);
  SetPlayMute(false);
  s.RepeatCount = 0;
}

void TForm1::Vek_Reading_Ring_1Click() {
  UserSettings().ReadingRing1 = UserSettings().ReadingRing1 ? 0 : 1;
  UpdateOpButtons1();
}

void TForm1::PaintBox_Reading_Count_1MouseDown(int X) {
  // Clamped here, not only when painted, so the play cycle never reads 0 or 10.
  auto& times = UserSettings().RepeatTimes;
  if (X <= 5) times = static_cast<uint8_t>(std::max(times - 1, 1));
  else if (X > 17) times = static_cast<uint8_t>(std::clamp(times + 1, 1, kMaxReadingCount));
}

void TForm1::PaintBox_Reading_Count_1Paint(vcl::TPaintBox& box) {
  auto& times = UserSettings().RepeatTimes;
  times = static_cast<uint8_t>(std::clamp<int>(times, 1, kMaxReadingCount));
  vcl::TCanvas& c = box.Canvas();
  // The box keeps what it drew: its soft edges would darken with every paint.
  c.Brush = vcl::TBrush{box.Color, vcl::bsSolid};
  c.FillRect(vcl::Rect(0, 0, box.width(), box.height()));
  if (!Image_Reading_Count_1->Picture().Empty()) c.Draw(0, 0, Image_Reading_Count_1->Picture());
  c.Font.Height = 11;
  c.Font.Color = vcl::clBlack;
  c.Brush.Style = vcl::bsClear;
  c.TextOut(10, 0, std::to_string(times));
}

namespace {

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

void TForm1::Vek_Reading_Mode_2Click() {
  auto& s = StudyState();
  Timer4.SetEnabled(false);
  Timer2.SetEnabled(false);
  s.PlayingFlag = false;
  SetPlayState(10);
  StopRecordingPlayback();
  StopAllPlayback();
  for (auto& chart : PageViewState().WavCharts) ClearWavChart(chart, 10);
  MemoHint_2->clear();
  LblScore_2->clear();
  // The play cycle reads the user settings, so the switch flips the one it reads.
  uint8_t& flag = UserSettings().ReadingMode2;
  flag = flag ? 0 : 1;
  UpdateOpButtons2();
}

void TForm1::Vek_Reading_RingClick(int mode) {
  uint8_t* flag = ReadingRingOf(*this, mode);
  if (!flag) return;
  *flag = *flag ? 0 : 1;
  RefreshModeButtons(mode);
}

}  // namespace vizu
