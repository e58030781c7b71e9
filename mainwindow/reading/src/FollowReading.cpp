// sentence follow-reading (mode 2). The learner hears a sentence,
// reads it after the model, hears the take while it is scored online, sees the score
// animated and hears the model once more. The message hub runs the cycle on the voice
// engine's messages; these handlers start, stop and steer it, paint the sentence in
// its score colours and keep the scores.
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>

#include "book/BokInfos.h"
#include "book/DictationText.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/StudyPage.h"
#include "study/Account.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr TPageColor kModelWaveColor = 0x00C08040, kLearnerWaveColor = 0x004080FF;
constexpr TPageColor kSentenceColor = 0x003030FF;
constexpr TPageColor kSpokenColor = 0x00A00000;  // the part of the sentence heard so far
constexpr int kSentenceTextLeft = 10, kSentenceTextTop = 70;
constexpr int kModeCounterOfFollowReading = 2;  // the study entry's counter of mode 2

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

TWavChartState& ModelChart() { return PageViewState().WavCharts[0]; }
TWavChartState& LearnerChart() { return PageViewState().WavCharts[1]; }

TSentenceEntry* StudyEntry(int32_t n) {
  auto& entries = StudyRecordState().SentenceEntries;
  return n >= 1 && n <= static_cast<int32_t>(entries.size()) ? &entries[static_cast<size_t>(n - 1)] : nullptr;
}

// The sentence's face at the text size chosen, transparent over the box.
void SetSentenceFont(TPageCanvas& canvas, TPageColor colour) {
  canvas.Font.Name = "SimSun";
  canvas.Font.Height = StudyState().PageZoom * 18 / 4;
  canvas.Font.Style = 1;
  canvas.Font.Color = colour;
  canvas.BrushClear = true;
}

// The sentence slider's distance from the panel's right edge, the width of the zoom
// pictures' column beside the charts.
constexpr int kSliderRight = 36;

// Scales a place on a chart of length units to the sentence cur..next.
int32_t ChartToAudio(int32_t cur, int32_t next, int32_t length, int32_t place) {
  return cur + static_cast<int32_t>(static_cast<double>(next - cur) / length * place);
}

}  // namespace

// The zoom pictures of the two charts, seen by the chart controllers while the window lives.
struct TReadingModes::TMode2Charts {
  std::vector<TChartImageControl> Images;
};

void TReadingModes::InitMode2() {
  Panel_Operation_Bottom_2 = new QWidget(pages_[1].Panel);
  Panel_Operation_Bottom_2->setObjectName(QStringLiteral("Panel_Operation_Bottom_2"));
  Panel_Operation_Bottom_2->hide();
  auto button = [&](TVekButton*& b, const char* name, intptr_t tag) {
    b = new TVekButton(Panel_Operation_Bottom_2);
    b->setObjectName(QString::fromUtf8(name));
    b->Tag = tag;
  };
  button(Vek_Start_2, "Vek_Start_2", 3);
  button(Vek_Next_2, "Vek_Next_2", 0);
  button(Vek_Stop_2, "Vek_Stop_2", 0);
  button(Vek_AutoFollow_2, "Vek_AutoFollow_2", 0);
  LblScore_2 = new QLabel(pages_[1].Panel);
  LblScore_2->setObjectName(QStringLiteral("LblScore_2"));
  LblScore_2->setGeometry(MemoHint_2->x(), MemoHint_2->y() + MemoHint_2->height() + 4, MemoHint_2->width(), 20);
  LblScore_2->raise();
  ImageFollowHint = new vcl::TImage(pages_[1].Panel);
  ImageFollowHint->setObjectName(QStringLiteral("ImageFollowHint"));
  ImageFollowHint->hide();
  VekScrollbar_CurFollowSent = new TVekScrollbar(pages_[1].Panel);
  VekScrollbar_CurFollowSent->setObjectName(QStringLiteral("VekScrollbar_CurFollowSent"));
  // The sentence slider stands beside the sentence, as tall as it.
  VekScrollbar_CurFollowSent->SetKind(sbVertical);
  LoadVekScrollbarParts(*VekScrollbar_CurFollowSent, "vscroll", PbSentenDisp_2->height());
  VekScrollbar_CurFollowSent->move(pages_[1].Panel->width() - kSliderRight, PbSentenDisp_2->y());

  for (TVekButton* tab : {pages_[1].Tab, pages_[1].MusicTab}) tab->OnClick = [this](QObject*) { Image_2HClick(); };
  pages_[1].ImageTab->OnClick = [this](QObject*) { Image_2HClick(); };
  Vek_Start_2->OnClick = [this](QObject* sender) { ImgStart_2Click(sender); };
  Vek_Next_2->OnClick = [this](QObject* sender) { ImgStart_2Click(sender); };
  Vek_Stop_2->OnClick = [this](QObject*) { ImgStop_2Click(); };
  Vek_Compare_2->OnClick = [this](QObject*) { ImgCompare_2Click(); };
  Vek_AutoFollow_2->OnClick = [this](QObject*) { ImgAutoFollow_2Click(); };
  for (TVekButton* lead : {Vek_RecLead_2, Vek_SongLead_2, Vek_SongMusic_2})
    lead->OnClick = [this](QObject* sender) { ImgRecordLead_2Click(sender); };
  for (auto [option, caption] : {std::pair{Vek_Compare_2, "回放录音"}, {Vek_RecLead_2, "边听边录"},
                                 {Vek_SongLead_2, "原唱跟唱"}, {Vek_SongMusic_2, "伴奏跟唱"}}) {
    option->SetCaption(rtl::Gbk(caption));
    option->SetShowCaption(true);
    option->SetCaptionPositionx(22);
    option->SetCaptionPositiony(9);
  }
  VekScrollbar_CurFollowSent->OnChange = [this](QObject*) { VekScrollbar_CurFollowSentChange(); };
  PbSentenDisp_2->OnPaint = [this](QObject*) { PbSentenDisp_2Paint(); };

  // The pressed picture hides and its twin shows through; the release may reach either.
  const struct {
    vcl::TImage *up, *down;
    void (TReadingModes::*press)();
    void (TReadingModes::*release)();
  } plays[] = {{ImgZoomPlay1U_2, ImgZoomPlay1D_2, &TReadingModes::ImgZoomPlay1U_2MouseDown, &TReadingModes::ImgZoomPlay1U_2MouseUp},
               {ImgZoomPlay2U_2, ImgZoomPlay2D_2, &TReadingModes::ImgZoomPlay2U_2MouseDown, &TReadingModes::ImgZoomPlay2U_2MouseUp}};
  for (const auto& play : plays) {
    play.up->OnMouseDown = [this, press = play.press](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
      if (b == Qt::LeftButton) (this->*press)();
    };
    for (vcl::TImage* image : {play.up, play.down})
      image->OnMouseUp = [this, release = play.release](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int,
                                                        int) {
        if (b == Qt::LeftButton) (this->*release)();
      };
  }

  Timer2.SetInterval(50);  // the colouring follows the voice closely
  mode2Charts_ = std::make_shared<TMode2Charts>();
  for (vcl::TImage* image : {ImgZoomReset1D_2, ImgZoomReset1U_2, ImgZoomOut1D_2, ImgZoomOut1U_2, ImgZoomIn1D_2,
                             ImgZoomIn1U_2, ImgZoomReset2D_2, ImgZoomReset2U_2, ImgZoomOut2D_2, ImgZoomOut2U_2,
                             ImgZoomIn2D_2, ImgZoomIn2U_2})
    mode2Charts_->Images.emplace_back(*image);
}

void TReadingModes::Vek_Reading_Mode_2Click() {
  auto& s = StudyState();
  page_.NextStepTimer().SetEnabled(false);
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

// ---- which sentences mode 2 takes ----

int32_t TReadingModes::FollowSentenceCount() const {
  if (!LessonIsOpen()) return 0;
  return std::min<int32_t>(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).EntryCount,
                           kSentenceEntrySlots);
}

bool TReadingModes::FollowSentenceEligible(int32_t n) const {
  if (n < 1 || n > FollowSentenceCount()) return false;
  const TSentenceEntry* entry = StudyEntry(n);
  const TSentenceRecord* sentence = LessonSentence(n);
  if (!entry || entry->FirstItem1 == 0 || !sentence || sentence->Kind >= 16 || sentence->Length <= 0) return false;
  // Follow-reading is the first exercise kind.
  const auto& lesson = LessonState();
  return !lesson.ExerciseSummary()[0] || lesson.SentenceExercises().Records[static_cast<size_t>(n - 1)].KindOn(1);
}

int32_t TReadingModes::NearestFollowSentence(int32_t n, bool forwards) const {
  const int32_t count = FollowSentenceCount();
  for (int32_t step = 0; step < count; ++step) {
    if (n > count) n = 1;
    if (n < 1) n = count;
    if (FollowSentenceEligible(n)) return n;
    n += forwards ? 1 : -1;
  }
  return 0;
}

void TReadingModes::ShowBestScoreLabel() {
  const TSentenceEntry* entry = StudyEntry(StudyState().CurStudyEntry);
  const QString best = entry && entry->Score > 0 ? QString::number(entry->Score) : Q("-");
  LblScore_2->setText(Q("本句录音得分：-  最高得分：") + best);
}

void TReadingModes::ShowUnscoredTakeLabel() {
  ShowBestScoreLabel();
  // Scores come from the service: offline a take is never scored, and the learner is told
  // why beside the score it did not get, until the next sentence.
  if (AccountState().OfflineMode) LblScore_2->setText(LblScore_2->text() + Q("  录音评分需要连接网络。"));
}

void TReadingModes::FollowTakeHeldElsewhere() {
  ImgStop_2Click();
  LblScore_2->setText(vcl::ToQString(TakeHeldElsewhereText()));
}

// ---- entering the mode, choosing and playing a sentence ----

void TReadingModes::Image_2HClick() {
  auto& s = StudyState();
  page_.ResetStudyPanels();
  s.StudyMode = 2;
  for (TVekButton* tab : {pages_[1].Tab, pages_[1].MusicTab}) {
    tab->SetActiveLight(false);
    tab->setEnabled(false);
  }
  page_.PrepareModeEntry();
  UpdateOpButtons2();
  const int32_t count = FollowSentenceCount();
  VekScrollbar_CurFollowSent->Tag = 1;
  VekScrollbar_CurFollowSent->SetMin(1);
  VekScrollbar_CurFollowSent->SetMax(std::max(count, 1));
  PbSentenDisp_2->hide();
  if (s.StudyCursor > count || s.StudyCursor < 1) s.StudyCursor = 1;
  if (const int32_t first = NearestFollowSentence(s.StudyCursor, true)) s.StudyCursor = first;
  s.CurStudyEntry = s.StudyCursor;
  VekScrollbar_CurFollowSent->SetPosition(s.StudyCursor);
  VekScrollbar_CurFollowSent->Tag = 0;
  if (const TSentenceEntry* entry = StudyEntry(s.CurStudyEntry)) {
    GetSentenceItemsText(entry->FirstItem1, 1, s.CurSentenceTexts[0]);
    GetSentenceItemsText(entry->FirstItem2, 2, s.CurSentenceTexts[1]);
    s.CurRecordSlot = entry->RecordSlot;
  }
  PbSentenDisp_2->show();
  MemoHint_2->setText(Q("请点击“开始”按钮。"));
  LblScore_2->clear();
  auto& images = mode2Charts_->Images;
  InitWavChart(ModelChart(), WavChart1_2->View, kModelWaveColor, &images[0], &images[1], &images[2], &images[3],
               &images[4], &images[5]);
  InitWavChart(LearnerChart(), WavChart2_2->View, kLearnerWaveColor, &images[6], &images[7], &images[8], &images[9],
               &images[10], &images[11]);
  pages_[1].Panel->show();
  pages_[1].Panel->raise();
  page_.RaiseRoomPage();
  page_.UpdateModeTabs();
  s.HintKind = 2;
  page_.DisplayHint();
}

void TReadingModes::ImgStart_2Click(QObject* Sender) {
  auto& s = StudyState();
  page_.NextStepTimer().SetEnabled(false);
  s.PlayState = 10;
  StopRecordingPlayback();
  StopAllPlayback();
  window_.HideScorePanel();
  rtl::ProcessMessages();
  if (s.AutoSpeed2) window_.SlowestSpeed();
  int32_t cursor = 0;
  if (Sender == Vek_Start_2) {
    // While a run plays Start steps back; otherwise it plays the sentence at the cursor.
    cursor = s.PlayingFlag ? NearestFollowSentence(s.StudyCursor - 1, false)
                           : NearestFollowSentence(std::max(s.StudyCursor, 1), true);
  } else if (Sender == Vek_Next_2) {
    cursor = NearestFollowSentence(s.StudyCursor + 1, true);
  } else {
    cursor = NearestFollowSentence(std::max(s.StudyCursor, 1), true);
  }
  if (cursor < 1 || cursor > FollowSentenceCount()) return;
  s.StudyCursor = cursor;
  s.PlayingFlag = true;
  spokenPosition2_ = -1;
  PrepareStudySentence();
  VekScrollbar_CurFollowSent->Tag = 1;
  VekScrollbar_CurFollowSent->SetPosition(s.StudyCursor);
  VekScrollbar_CurFollowSent->Tag = 0;
  UpdateOpButtons2();
  Timer2.SetEnabled(true);
  PbSentenDisp_2->show();
  PbSentenDisp_2->update();
  MemoHint_2->setText(Q("正在播放原声"));
  ShowBestScoreLabel();
}

// A stop plays nothing afterwards: the next Start plays the sentence at the cursor.
void TReadingModes::ImgStop_2Click() {
  auto& s = StudyState();
  page_.NextStepTimer().SetEnabled(false);
  s.PlayingFlag = false;
  UpdateOpButtons2();
  Timer2.SetEnabled(false);
  s.PlayState = 10;
  StopAllPlayback();
  StopRecordingPlayback();
  // Nothing heard after Stop may take the sentence's slot from the learner's take.
  CancelRecording();
  s.LearnerWaveFeed = 0;
  spokenPosition2_ = -1;
  window_.HideScorePanel();
  ClearWavChart(ModelChart(), 10);
  ClearWavChart(LearnerChart(), 10);
  MemoHint_2->clear();
  LblScore_2->clear();
}

void TReadingModes::ImgCompare_2Click() {
  auto& s = StudyState();
  if (s.CurStudyEntry < 1 || !s.PlayingFlag || GetWavChartSampleCount(ModelChart()) <= 0 ||
      !RecordingExists(s.CurRecordSlot))
    return;
  page_.NextStepTimer().SetEnabled(false);
  Timer2.SetEnabled(false);
  Vek_Compare_2->setEnabled(false);
  s.PlayState = 10;
  StopAllPlayback();
  StopRecordingPlayback();
  window_.HideScorePanel();
  rtl::ProcessMessages();
  MemoHint_2->setText(Q("正在播用户录音"));
  PbSentenDisp_2->update();
  s.PlayState = 2;
  UpdateOpButtons2();
  Timer2.SetEnabled(true);
  ClearWavChart(LearnerChart(), VoiceState().ScoreSegmentDuration);
  PlayRecording(s.CurRecordSlot);
}

void TReadingModes::ImgAutoFollow_2Click() {
  auto& u = UserSettings();
  u.AutoFollow2 = !u.AutoFollow2;
  if (!u.AutoFollow2) StudyState().AutoSpeed2 = 0;
  UpdateOpButtons2();
  UpdateWavChartButtons(ModelChart());
  UpdateWavChartButtons(LearnerChart());
}

void TReadingModes::VekAutoSpeed_2Click() {
  auto& s = StudyState();
  s.AutoSpeed2 = s.AutoSpeed2 ? 0 : 1;
  UpdateOpButtons2();
  for (auto& chart : PageViewState().WavCharts) UpdateWavChartButtons(chart);
}

// Recording with the model and recording over the accompaniment exclude each other.
void TReadingModes::ImgRecordLead_2Click(QObject* Sender) {
  auto& u = UserSettings();
  auto& s = StudyState();
  if (Sender == Vek_SongMusic_2) {
    s.SongMusic2 = !s.SongMusic2;
    if (s.SongMusic2) u.RecLead2 = 0;
  } else {
    u.RecLead2 = !u.RecLead2;
    if (u.RecLead2) s.SongMusic2 = 0;
  }
  UpdateOpButtons2();
}

void TReadingModes::ImgChinese_2Click() {
  auto& layer = StudyState().ShowLayers[1];
  layer = !layer;
  UpdateOpButtons2();
  PbSentenDisp_2->update();
}

void TReadingModes::ImgEnglish_2Click() {
  auto& layer = StudyState().ShowLayers[0];
  layer = !layer;
  UpdateOpButtons2();  // mode 2 always shows English
  PbSentenDisp_2->update();
}

void TReadingModes::VekScrollbar_CurFollowSentChange() {
  if (VekScrollbar_CurFollowSent->Tag) return;
  auto& s = StudyState();
  const int32_t position = VekScrollbar_CurFollowSent->Position();
  if (s.StudyMode == 2 && s.PlayingFlag) {
    s.StudyCursor = position - 1;
    VekScrollbar_CurFollowSent->Tag = 1;
    Vek_Next_2->Click();
    VekScrollbar_CurFollowSent->Tag = 0;
  } else {
    s.StudyCursor = position;
  }
}

// ---- the chosen part of a chart ----

void TReadingModes::ImgZoomPlay1U_2MouseDown() { ImgZoomPlay1U_2->SetVisible(false); }
void TReadingModes::ImgZoomPlay2U_2MouseDown() { ImgZoomPlay2U_2->SetVisible(false); }

void TReadingModes::ImgZoomPlay1U_2MouseUp() {
  if (ImgZoomPlay1U_2->Visible()) return;  // no press of ours
  PlayChosenPart2(false);
  ImgZoomPlay1U_2->SetVisible(true);
}

void TReadingModes::ImgZoomPlay2U_2MouseUp() {
  if (ImgZoomPlay2U_2->Visible()) return;
  PlayChosenPart2(true);
  ImgZoomPlay2U_2->SetVisible(true);
}

void TReadingModes::PlayChosenPart2(bool learner) {
  auto& s = StudyState();
  TWavChartState& chart = learner ? LearnerChart() : ModelChart();
  const int32_t length = GetWavChartSampleCount(chart);
  // An empty chart has no part to choose.
  if (length <= 0) return;
  const bool selection = chart.SelStart != 0 || chart.SelEnd != length;
  if (learner) {
    MemoHint_2->setText(Q("正在播用户录音"));
    if (selection) {
      s.PlayState = 6;
    } else {
      Timer2.SetEnabled(true);
      s.PlayState = 2;
    }
    PlayRecordingPart(s.CurRecordSlot, chart.SelStart, chart.SelEnd);
    return;
  }
  if (s.CurSentencePos <= 0) return;
  s.PlayState = 10;
  StopAllPlayback();
  MemoHint_2->setText(Q("正在播放原声"));
  if (selection) {
    s.PlayState = 5;
  } else {
    Timer2.SetEnabled(true);
    s.PlayState = 0;
  }
  s.LearnerWaveFeed = 0;
  chart.Cursor = chart.SelStart;
  s.PlayRangeStart = ChartToAudio(s.CurSentencePos, s.NextBoundaryPos, length, chart.SelStart);
  s.PlayRangeEnd = ChartToAudio(s.CurSentencePos, s.NextBoundaryPos, length, chart.SelEnd);
  PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
}

// ---- layout ----

// The page's controls follow the panel the layout gives it: the charts and their zoom
// pictures take its width, the option buttons and the language switches keep to its bottom.
void TReadingModes::LayoutFollowReadingPanel(int width, int height) {
  PbSentenDisp_2->resize(width - kSliderRight - 10 - PbSentenDisp_2->x(), PbSentenDisp_2->height());
  for (QWidget* line : {static_cast<QWidget*>(MemoHint_2), static_cast<QWidget*>(LblScore_2)})
    line->resize(width - 20, line->height());
  // The two charts share what the option buttons leave below the first chart's top, at
  // most their design height each: on a low screen they shrink rather than lie under
  // the buttons. Each chart's zoom pictures keep to its own height.
  constexpr int kChartHeight = 170, kChartGap = 6, kZoomPitch = 40, kZoomSize = 32;
  const int top = WavChart1_2->y();
  const int chartHeight = std::clamp((height - 44 - kChartGap - top - kChartGap) / 2, 1, kChartHeight);
  WavChart1_2->setGeometry(WavChart1_2->x(), top, width - 60, chartHeight);
  WavChart2_2->setGeometry(WavChart2_2->x(), top + chartHeight + kChartGap, width - 60, chartHeight);
  const int pitch = std::min(kZoomPitch, std::max((chartHeight - kZoomSize) / 3, 0));
  for (QWidget* zoom : pages_[1].Panel->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ImgZoom")),
                                                              Qt::FindDirectChildrenOnly)) {
    const QString name = zoom->objectName();
    static const QString kinds[] = {QStringLiteral("Reset"), QStringLiteral("Out"), QStringLiteral("In"),
                                    QStringLiteral("Play")};
    int row = 0;
    for (int k = 0; k < 4; ++k)
      if (name.startsWith(QStringLiteral("ImgZoom") + kinds[k])) row = k;
    const bool second = name.contains(QStringLiteral("2U_2")) || name.contains(QStringLiteral("2D_2"));
    zoom->move(width - 44, (second ? WavChart2_2 : WavChart1_2)->y() + row * pitch);
  }
  VekScrollbar_CurFollowSent->move(width - kSliderRight, VekScrollbar_CurFollowSent->y());
  // The options a lesson offers close up from the left.
  int left = 10;
  for (TVekButton* option : {Vek_Compare_2, Vek_RecLead_2, Vek_SongLead_2, Vek_SongMusic_2}) {
    option->move(left, height - 44);
    if (!option->isHidden()) left += option->width() + 10;
  }
  ImgEnglish_2->move(width - 76, height - 42);
  ImgChinese_2->move(width - 40, height - 42);
}

// ---- painting the sentence ----

void TReadingModes::PbSentenDisp_2Paint() {
  const int left = PbSentenDisp_2->x();
  const int width = pages_[1].Panel->width() - kSliderRight - 10 - left - (left < 1 ? 60 : 0);
  if (PbSentenDisp_2->width() != width) PbSentenDisp_2->resize(width, PbSentenDisp_2->height());
  const auto& s = StudyState();
  // The box keeps what was drawn before: the sentence shown last goes first.
  vcl::TCanvas& target = PbSentenDisp_2->Canvas();
  target.Brush = vcl::TBrush{PbSentenDisp_2->Color, vcl::bsSolid};
  target.FillRect(vcl::TRect{0, 0, PbSentenDisp_2->width(), PbSentenDisp_2->height()});
  TQtPageCanvas canvas([this]() -> vcl::TCanvas& { return PbSentenDisp_2->Canvas(); });
  SetSentenceFont(canvas, kSentenceColor);
  if (!ImageFollowHint->Picture().Empty()) target.Draw(10, 10, ImageFollowHint->Picture());
  const TPageRect box{0, 0, PbSentenDisp_2->width(), PbSentenDisp_2->height()};
  int32_t x = kSentenceTextLeft, y = kSentenceTextTop;
  if (s.ShowLayers[0]) {
    const rtl::TStringList* lines = Form3 ? Form3->GetAlignLines(CurScoreIndex()) : nullptr;
    DrawDictationText(canvas, x, y, box, lines, -1, 1);
    // The part heard or spoken so far, over it, while the cycle follows the voice.
    if (Timer2.Enabled() && spokenPosition2_ >= 0) {
      int32_t px = kSentenceTextLeft, py = kSentenceTextTop;
      SetSentenceFont(canvas, kSpokenColor);
      DrawDictationText(canvas, px, py, box, nullptr, spokenPosition2_, 1);
    }
  }
  y += 30;
  if (s.ShowLayers[1]) {
    canvas.Font.Color = kSentenceColor;
    DrawDictationText(canvas, x, y, box, nullptr, -1, 2);
  }
}



// ---- timers ----

void TReadingModes::Timer2Timer() {
  auto& s = StudyState();
  if (s.StudyMode != 2) return;
  const TVoiceState& v = VoiceState();
  const int32_t span = s.NextBoundaryPos - s.CurSentencePos;
  const int32_t target = v.RecordTargetLength;
  GetPlayPosition();
  int32_t position = v.PlayPosition;
  if (s.PlayState == 1 && !UserSettings().ReadingMode2) {
    UpdateRecordPosition();
    if (target <= 0) return;
    position = static_cast<int32_t>(static_cast<double>(span) / target * v.RecordedLength);
    if (v.RecordedLength > target) Timer2.SetEnabled(false);
  } else if (s.PlayState == 2) {
    if (target <= 0) return;
    position = static_cast<int32_t>(static_cast<double>(span) / target * v.PlayPosition);
  }
  spokenPosition2_ = position;
  if (s.ShowLayers[0]) PbSentenDisp_2->update();
}

// Goes on to the next sentence when the learner let the 4 s pass. Only a take under
// way or a score still awaited holds it back: a recorder armed for another try is no
// reason to wait.
void TReadingModes::FollowTimer4Timer() {
  auto& s = StudyState();
  const bool takeUnderWay = Form3 && Form3->Recorder && Form3->Recorder->RecState == 1;
  if (takeUnderWay || (Form3 && Form3->ScoreBusy)) {
    page_.NextStepTimer().SetEnabled(true);
    return;
  }
  // The wait for another try of the sentence left behind ends: no later sound is its take.
  CancelRecording();
  StopRecordingPlayback();
  StopAllPlayback();
  if (s.AutoSpeed2) window_.SlowestSpeed();
  const int32_t next = NearestFollowSentence(s.StudyCursor + 1, true);
  if (next < 1) return;
  s.StudyCursor = next;
  spokenPosition2_ = -1;
  PrepareStudySentence();
  VekScrollbar_CurFollowSent->Tag = 1;
  VekScrollbar_CurFollowSent->SetPosition(s.StudyCursor);
  VekScrollbar_CurFollowSent->Tag = 0;
  PbSentenDisp_2->update();
  MemoHint_2->setText(Q("正在播放原声"));
  Timer2.SetEnabled(true);
  ShowBestScoreLabel();
}



// ---- the score ----

void TReadingModes::VoiceScoreDone2(TForm3* Sender) {
  auto& s = StudyState();
  if (!Sender || s.CurStudyEntry < 0) return;
  const int32_t index = CurScoreIndex();
  if (Sender->ScoreFailed) {
    // No score for this sentence's take: none is shown and none counted.
    if (Sender->RequestedSentence != index) return;
    window_.ClearScorePictures();
    ShowUnscoredTakeLabel();
    return;
  }
  // The learner may have gone on meanwhile: a score of another sentence is not this one's.
  if (Sender->ScoredSentence != index) return;
  TSentenceEntry* entry = StudyEntry(index);
  if (!entry) return;
  s.LastScore = Sender->ScoreValue;
  // A take read along with the model is scored but never becomes the best.
  CountSentenceAttempt(*entry, kModeCounterOfFollowReading, UserSettings().RecLead2 ? 0 : s.LastScore);
  window_.LoadScoreImages(s.LastScore);
  page_.AddLessonProgress(1);
  page_.LogStudyAction(s.LastScore);
  window_.UpdateAverageRecordScore();
  LblScore_2->setText(Q("本句录音得分：") + QString::number(s.LastScore) + Q("  最高得分：") +
                      QString::number(entry->Score));
  PbSentenDisp_2->update();
}

}  // namespace vizu
