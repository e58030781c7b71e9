// The main window: the routines every study mode shares (the reset before a mode
// is entered, the mode tabs, the operation buttons per mode, progress and study
// time), the score overlay and the ring tone.
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <utility>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Services.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

constexpr int kScoreShownTicks = 30;   // 3 s of overlay at 100 ms a tick
constexpr int kScoreWaitTicks = 10;    // while no score came, the overlay starts over after this
constexpr int kScoreHiddenTag = 60;
constexpr int kScoreWaitLimit = 100;   // 10 s: a score not there by then is not coming    // a Tag past the end: the overlay's animation is over

bool LessonHasSentences(const TLessonRecord& lesson) { return lesson.SentenceCount > 0; }

// Whether the lesson's first sentence has a Chinese text; nullopt when it is missing.
std::optional<bool> FirstSentenceHasChinese() {
  const TSentenceRecord* first = LessonSentence(1);
  if (!first) return std::nullopt;
  return !LessonString(first->ChineseTextIndex).empty();
}

void SetShown(QWidget* w, bool shown) {
  if (w) w->setVisible(shown);
}

}  // namespace

void TForm1::InitStudy() {
  Vek_List_T = new TVekButton(Panel_Operation_Bottom);
  Vek_List_T->setObjectName(QStringLiteral("Vek_List_T"));
  Vek_List_T->setGeometry(Panel_Operation_Bottom->width() - 110, 14, 100, 34);
  Timer8.SetOnTimer([this](rtl::TTimer*) { Timer8Timer(); });
  Timer_Show_Score.SetOnTimer([this](rtl::TTimer*) { Timer_Show_ScoreTimer(); });
  // The modes' own timers and buttons.
  Timer4.SetOnTimer([this](rtl::TTimer*) { Timer4Timer(); });
}

// ---- entering a mode ----

void TForm1::ResetStudyPanels() {
  auto& s = StudyState();
  s.PlayingFlag = false;
  s.PausedByUser = true;
  s.LearnerWaveFeed = 0;
  s.PlayState = 10;
  HideScorePanel();
  StopAllPlayback();
  StopRecordingPlayback();
  const int mode = s.StudyMode;
  if (mode >= 1 && mode <= 8 && !SongLessonLayers) {
    auto& saved = UserSettings().SavedLayersByMode;
    saved[SavedEnglishLayerAt(mode)] = s.ShowLayers[0];
    if (LessonIsOpen() && FirstSentenceHasChinese().value_or(false)) saved[SavedChineseLayerAt(mode)] = s.ShowLayers[1];
  }
  SaveLessonStudy();
  for (int k = 1; k <= 10; ++k) StudyPanel(k)->hide();
  Panel_Word->hide();
  for (rtl::TTimer* t : {&Reading().Timer1, &Reading().Timer2, &WholeText().Timer3, &Timer4, &PageTests().Timer5, &WordDrill().Timer6, &WholeText().Timer7})
    t->SetEnabled(false);
  for (TVekButton* tab : {VekButton_1_T, VekButton_12_T, VekButton_1A_T, VekButton_2_T, VekButton_2A_T,
                          VekButton_3_T, VekButton_4_T, VekButton_5_T, VekButton_6_T, VekButton_7_T,
                          VekButton_7A_T, VekButton_8_T, VekButton_8A_T, VekButton_9_T, VekButton_10_T,
                          VekButton_9A_T, VekButton_10A_T, VekButton_11_T}) {
    tab->SetActiveLight(true);
    tab->setEnabled(true);
  }
  for (QWidget* marks : {PaintBox_Right_3, PaintBox_Right_4, PaintBox_Right_5}) marks->hide();
  if (Panel_Record->parentWidget() != Panel_Main_Op) Panel_Record->setParent(Panel_Main_Op);
  Panel_Record->hide();
  for (int k = 1; k <= 11; ++k) VekImageButton_T[k]->setEnabled(true);
  VekImageButton_T_1->SetPictureOff(VekImageButton_T_1_->PictureOff());
  VekImageButton_T_2->SetPictureOff(VekImageButton_T_2_->PictureOff());
  VekImageButton_T_1->setEnabled(true);
  VekImageButton_T_2->setEnabled(true);
}

void TForm1::PrepareModeEntry() {
  auto& s = StudyState();
  const int mode = s.StudyMode;
  TakeSavedModeLayers(mode);
  // A song lesson sings along with its English words alone, its language switches hidden:
  // the lesson's own view, so the learner's choice is neither taken nor changed by it and
  // the next lesson shows the languages the learner chose.
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  SongLessonLayers = (mode == 1 || mode == 2 || mode == 7 || mode == 8) && LessonTabKind(lesson) == TLessonTabKind::Music;
  if (SongLessonLayers) {
    s.ShowLayers[0] = 1;
    s.ShowLayers[1] = 0;
  }
  if (LessonHasSentences(lesson)) {
    const std::optional<bool> chinese = FirstSentenceHasChinese();
    if (!chinese) return;
    if (!*chinese) {
      s.ShowLayers[1] = 0;
      s.ShowLayers[0] = 1;
    }
  } else {
    s.ShowLayers[1] = 0;
    s.ShowLayers[0] = 1;
  }
  // Mode 3 shows exactly one language.
  if (mode == 3) s.ShowLayers[0] = s.ShowLayers[1] ? 0 : 1;
  s.ShowLayers[2] = 0;
  s.ShowLayers[3] = 0;
  s.PlayingFlag = false;
  s.CurItemIndex = 1;
  s.CurSentencePos = -1;
  const TAudioSpan audio = LessonAudio(lesson);
  s.PlayBasePos = audio.Start;
  s.PlayRangeStart = audio.Start;
  s.PlayRangeEnd = audio.Start + audio.Length;
  LayoutStudyPanes();
  Panel_Operation_Right_1->hide();
  Panel_Operation_Right_2->hide();
}

void TForm1::UpdateModeTabs() {
  const int mode = StudyState().StudyMode;
  VekImageButton_T[1]->setEnabled(mode != 1 && mode != 12 && mode != 14);
  for (int k = 2; k <= 11; ++k) VekImageButton_T[k]->setEnabled(mode != k);
  const bool firstGroup = mode == 2 || mode == 7 || mode == 8;
  const bool secondGroup = mode == 3 || mode == 4 || mode == 5 || mode == 10;
  VekImageButton_T_1->setEnabled(!firstGroup);
  VekImageButton_T_2->setEnabled(!secondGroup);
  // The group tab of the mode shown, disabled, wears that mode's tab.
  if (firstGroup) VekImageButton_T_1->SetPictureOff(VekImageButton_T[mode]->PictureOff());
  if (secondGroup) VekImageButton_T_2->SetPictureOff(VekImageButton_T[mode]->PictureOff());
  for (QWidget* w : {Panel_Operation_Right, Panel_Operation_Bottom, Panel_Operation_Right_1, Panel_Operation_Right_2})
    w->raise();
}

// ---- the operation buttons per mode ----

namespace {

void ApplyOpButtons(TForm1& f, const TOpButtons& b) {
  SetShown(f.VekImageButton_Play, b.Play);
  SetShown(f.VekImageButton_Pause, b.Pause);
  SetShown(f.VekImageButton_NextSent, b.NextSent);
  SetShown(f.VekImageButton_NextWord, b.NextWord);
  SetShown(f.VekImageButton_English, b.English);
  SetShown(f.VekImageButton_English_Off, b.EnglishOff);
  SetShown(f.VekImageButton_Chinese, b.Chinese);
  SetShown(f.VekImageButton_Chinese_Off, b.ChineseOff);
  SetShown(f.VekImageButton_Circle_No, b.CircleNo);
  SetShown(f.VekImageButton_Circle, b.Circle);
  SetShown(f.VekImageButton_Replay, b.Replay.has_value());
  if (b.Replay) f.VekImageButton_Replay->SetState(*b.Replay);
  SetShown(f.VekImageButton_Handle, b.Handle);
  SetShown(f.VekImageButton_Leading, b.Leading.has_value());
  if (b.Leading) f.VekImageButton_Leading->SetState(*b.Leading);
  f.VekImageButton_Config->setEnabled(b.Usable);
  f.VekImageButton_Stop->setEnabled(b.Usable);
  const int mode = StudyState().StudyMode;
  if (mode == 12) f.PageLesson().VekButton_play_12->SetActiveLight(!StudyState().PlayingFlag);
  f.RefreshOpButtons();
}

}  // namespace

void TForm1::UpdateOpButtonsList() {
  auto& s = StudyState();
  s.ShowLayers[1] = s.ListShowEnglish ? 0 : 1;
  s.ShowLayers[0] = s.ListShowEnglish ? 1 : 0;
  ApplyOpButtons(*this, ContinuousPlay(s.PlayingFlag, s.ListShowEnglish, !s.ListShowEnglish));
}

void TForm1::UpdateOpButtons9() {
  auto& s = StudyState();
  s.ShowLayers[0] = s.ShowLayers[1] ? 0 : 1;
  TOpButtons b;
  b.Play = true;
  b.English = true;
  b.Handle = true;
  ApplyOpButtons(*this, b);
}

void TForm1::UpdateOpButtons10() { UpdateOpButtons9(); }

void TForm1::RefreshOpButtons() {
  // Where a bar button stands depends on which of its neighbours are shown.
  VekPaintBox_Operation_BottomPaint();
  VekImageButton_Auto_Follow->SetState(!UserSettings().AutoFollow2);
  for (TVekImageButton* b :
       {VekImageButton_Auto_Follow, VekImageButton_Play, VekImageButton_Pause, VekImageButton_NextSent,
        VekImageButton_NextWord, VekImageButton_Circle_No, VekImageButton_Circle, VekImageButton_Replay,
        VekImageButton_English, VekImageButton_English_Off, VekImageButton_Chinese, VekImageButton_Chinese_Off,
        VekImageButton_Stop, VekImageButton_Config, VekImageButton_Handle})
    b->UpdateMouseOver();
}

void TForm1::ShowToolBar(bool Show) {
  Chrome().PnlTool->setVisible(Show && IsRoomPageShown());
  Vek_List_T->show();
}

// ---- progress, scores and study time ----

void TForm1::AddLessonProgress(int Points) {
  if (!LessonIsOpen()) return;
  const auto& s = StudyState();
  TStudyBlock& block = LessonState().BokInfos->GetStudyBlock(s.CurLessonIndex);
  // While a section is shown alone, the saved record still counts the whole lesson.
  const int32_t sentences = s.ShownSection > 0 ? LessonState().LessonRecordCopy.SentenceCount
                                               : LessonState().BokInfos->GetLesson(s.CurLessonIndex).SentenceCount;
  AddProgressPoints(block, Points, sentences);
  LblScore_CurBok_->setText(QString::fromStdString(ProgressText(block)));
  // Kept at once: a study ended by a crash, a power cut or a kill loses no point. A
  // hand-in that marks many items writes the record once.
  if (Points <= 0 || std::exchange(studySavePending_, true)) return;
  rtl::CallAfter([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;
    studySavePending_ = false;
    SaveLessonStudy();
  });
}

void TForm1::UpdateAverageRecordScore() {
  if (!LessonIsOpen()) return;
  TStudyBlock& block = LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex);
  const auto& entries = StudyRecordState().SentenceEntries;
  ComputeAverageRecordScore(block, std::span(entries.data(), std::min<size_t>(block.EntryCount, entries.size())));
  LblScore_Record_->setText(QString::fromUtf8("录音平均得分：") + QString::number(block.AverageScore));
}

void TForm1::AccumulateStudyTime() { vizu::AccumulateStudyTime(); }

bool TForm1::IsRoomPageShown() const { return vizu::IsRoomPageShown(Chrome().NavigationState); }

void TForm1::RaiseRoomPage() {
  Chrome().PnlTool->raise();
  // A learner logged out in the room must reach the name and password fields.
  if (Panel_LogIn->isVisibleTo(this)) Panel_LogIn->raise();
}

void TForm1::HideSidePanels() {
  Panel_Dict->hide();
  Panel_Noice_Control->hide();
}

// ---- the score overlay and the ring tone ----

void TForm1::HideScorePanel() {
  Timer_Show_Score.Tag = kScoreHiddenTag;
  Panel_Score->hide();
}

void TForm1::LoadScoreImages(int Score) {
  Score = ScorePictureNumber(Score);
  const std::string images = ProgramState().AppRootPath + "lib/Images/";
  const THintRange hints = ScoreHintRange(Score);
  const int hint = hints.First + rtl::Random(hints.Last - hints.First + 1);
  ScoreBigPicture = vcl::TPicture();
  ScoreSmallPicture = vcl::TPicture();
  ScoreHintPicture = vcl::TPicture();
  const std::string score = std::to_string(Score) + ".png";
  for (auto [picture, path] : {std::pair{&ScoreBigPicture, images + "score/big/" + score},
                               std::pair{&ScoreSmallPicture, images + "score/small/" + score},
                               std::pair{&ScoreHintPicture, images + "hint" + std::to_string(hint) + ".png"}})
    if (!picture->LoadFromFile(path)) rtl::Log("score picture " + path + " missing");
}

void TForm1::ShowScorePanel() {
  vcl::TPicture shot;
  shot.Assign(Panel_2->grab().toImage());
  ImageOP2->SetPicture(shot);
  const QRect page = Panel_2->geometry();
  Panel_Score->move(page.x() + (page.width() - Panel_Score->width()) / 2,
                    page.y() + (page.height() - Panel_Score->height()) / 2);
  Panel_Score->show();
  Panel_Score->raise();
  Timer_Show_Score.Tag = 0;
  ScoreWaitTicks = 0;
  Timer_Show_Score.SetEnabled(true);
}

void TForm1::Timer_Show_ScoreTimer() {
  ++Timer_Show_Score.Tag;
  ++ScoreWaitTicks;
  PaintBox_Score->update();
  // The animation waits for the score: it starts over until the reply came, but a
  // take refused or unanswered for 10 s ends it with no score.
  const bool pending = Form3 && Form3->ScoreReplyTime != Form3->ScoreRequestTime;
  if ((Form3 && Form3->ScoreFailed) || (pending && ScoreWaitTicks >= kScoreWaitLimit)) {
    EndScoreWithoutResult();
    return;
  }
  if (pending && Timer_Show_Score.Tag > kScoreWaitTicks) Timer_Show_Score.Tag = 0;
  if (Timer_Show_Score.Tag != kScoreShownTicks) return;
  Timer_Show_Score.SetEnabled(false);
  Panel_Score->hide();
  Reading().MemoHint_2->setText(QString::fromUtf8("正在播放原声"));
  auto& s = StudyState();
  s.PlayState = 3;
  PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
}

void TForm1::Timer8Timer() {
  if (Timer8.Tag == 1) PlayRinging();
  Timer8.Tag = 0;
  for (TWavChartState& chart : PageViewState().WavCharts)
    if (GetWavChartSampleCount(chart) > 0) UpdateWavChartButtons(chart);
  Timer8.SetEnabled(false);
}

void TForm1::PlayRinging() {
  if (XaudioPlayerThread) XaudioPlayerThread->PlayRinging(ProgramState().AppRootPath);
}

// ---- the study page as the modes ask it ----

namespace {

class TForm1StudyPage : public IStudyPage {
 public:
  explicit TForm1StudyPage(TForm1& form) : form_(form) {}
  void ResetStudyPanels() override { form_.ResetStudyPanels(); }
  void PrepareModeEntry() override { form_.PrepareModeEntry(); }
  void UpdateModeTabs() override { form_.UpdateModeTabs(); }
  void RaiseRoomPage() override { form_.RaiseRoomPage(); }
  void HideSidePanels() override { form_.HideSidePanels(); }
  void LayoutStudyPanes() override { form_.LayoutStudyPanes(); }
  void DisplayHint() override { form_.DisplayHint(); }
  void ShowOpButtons(const TOpButtons& buttons) override { ApplyOpButtons(form_, buttons); }
  TModeButtons& ModeButtons(int mode) override { return form_.ModeButtons[static_cast<size_t>(mode)]; }
  void LogStudyAction(int32_t score) override { form_.LogStudyAction(score); }
  void AddLessonProgress(int Points) override { form_.AddLessonProgress(Points); }
  TVekScrollbar& TextScrollBar() override { return *form_.VekScrollbar_Operation; }
  rtl::TTimer& NextStepTimer() override { return form_.Timer4; }
  void RepaintOperationBoxes() override {
    if (form_.Chrome().PaintBox_Operation_R->Tag == 0) form_.Chrome().PaintBox_Operation_R->update();
    form_.VekPaintBox_Operation_BottomPaint();
  }
  void LightAllModeTabs() override {
    for (TVekButton* tab : {form_.VekButton_1_T, form_.VekButton_2_T, form_.VekButton_3_T, form_.VekButton_4_T,
                            form_.VekButton_5_T, form_.VekButton_6_T, form_.VekButton_7_T, form_.VekButton_8_T,
                            form_.VekButton_9_T, form_.VekButton_10_T, form_.VekButton_1A_T, form_.VekButton_2A_T,
                            form_.VekButton_7A_T, form_.VekButton_8A_T, form_.VekButton_9A_T, form_.VekButton_10A_T})
      tab->SetActiveLight(true);
  }
  void MakeLearnerZoomImages(int mode, TWavChartBox* chart) override { form_.Charts().MakeLearnerZoomImages(mode, chart); }
  void BindLearnerChart(int mode, TWavChartBox* chart) override { form_.Charts().BindLearnerChart(mode, chart); }
  int WindowHeight() const override { return form_.height(); }

 private:
  TForm1& form_;
};

}  // namespace

IStudyPage& TForm1::StudyPage() {
  if (!studyPage_) studyPage_ = std::make_unique<TForm1StudyPage>(*this);
  return *studyPage_;
}

void TForm1::InitWordDrill() {
  wordDrill_ = std::make_unique<TWordDrill>(StudyPage(), *Panel_Word, *VekButton_11_T, *VekImageButton_T[11]);
}

void TForm1::InitDrills() {
  drills_ = std::make_unique<TSentenceDrills>(
      StudyPage(), std::array<TSentenceDrills::TModePage, 3>{{{Panel_3, VekButton_3_T, VekImageButton_T[3], PaintBox_Right_3},
                                                             {Panel_4, VekButton_4_T, VekImageButton_T[4], PaintBox_Right_4},
                                                             {Panel_5, VekButton_5_T, VekImageButton_T[5], PaintBox_Right_5}}});
}

}  // namespace vizu
