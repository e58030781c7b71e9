// The main window: whole-text follow-reading (mode 7) and recitation (mode 8). Mode 7
// plays each sentence and records the learner after it; mode 8 records the whole
// text in one take while it is covered, scored online in chunks as the learner
// pauses, or, over the lesson's music, cuts the take into the sentences' parts and
// mixes each with its part of the music. The message hub runs the sentence cycle;
// these handlers start, compare, replay and stop the runs and follow the text.
#include <initializer_list>
#include <tuple>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "MakeControl.h"
#include "mainwindow/Form1.h"
#include "mainwindow/StudyCharts.h"
#include "study/SongTake.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// The page view keeps pointers to the panes it draws in: these live as long as the window.
struct TForm1::TWholeTextViews {
  // Binds to the form's own widgets by reference, so it can be built only once they exist and must
  // not outlive them.
  explicit TWholeTextViews(TForm1& f) : Reading(*f.PBDisplay_7), Reciting(*f.PbDisplay_8), Bar(*f.VekScrollbar_Operation) {}
  TPaintBoxPane Reading, Reciting;
  TVekPageScrollbar Bar;
};

namespace {

constexpr int32_t kMusicTakeSegment = 3;  // the one take of a recitation over the music
constexpr int32_t kReciteTakeSegment = 4;  // the one take of a plain recitation

TWavChartState& LearnerChart() { return PageViewState().WavCharts[1]; }

const TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// Has a value when the open lesson carries a second track. Mode 8 takes its whole course from
// this: with music, one take to be cut up and mixed; without it, a take that is scored.
std::optional<TAudioSpan> LessonMusic() {
  return LessonIsOpen() ? SecondTrack(OpenLesson()) : std::nullopt;
}

// The number of sentence entries that can be used, held to the table's slots; 0 without a lesson,
// so loops over it simply do not run.
int32_t EntryCount() {
  if (!LessonIsOpen()) return 0;
  return std::min<int32_t>(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).EntryCount,
                           kSentenceEntrySlots);
}

// Numbers start at 1 and are not checked. Loop up to EntryCount, or test it first.
TSentenceEntry& EntryAt(int32_t n) { return StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)]; }

// The voice form's online scores as the recitation pane paints them.
class TVoiceFormScores : public IReadAlongScores {
 public:
  // The score table is indexed by the sentence number itself, without the usual minus one, so the
  // last valid number is kScoreTableSize. A number outside the table or a missing voice form gives
  // an empty score.
  TReadAlongScore ReadAlongScoreOf(int32_t sentence) override {
    if (!Form3 || sentence < 1 || sentence > kScoreTableSize) return {};
    const TSentenceScore& e = Form3->ScoreTable[static_cast<size_t>(sentence)];
    return TReadAlongScore{e.SentenceId, e.BestSum, e.WordCount, e.FirstLine};
  }
  const rtl::TStringList* ReadAlongLines() override { return Form3 ? &Form3->AlignLines : nullptr; }
};

// Scope refers to Scores, so the order of the members matters: Scores is built first and destroyed
// last, and the installed object stays valid for as long as the scope does.
struct TInstalledScores {
  TVoiceFormScores Scores;
  rtl::TInstallScope<IReadAlongScores> Scope{Scores};
};

TVekButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top) {
  auto* button = new TVekButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  LoadVekButtonFaces(*button, "button_white");
  button->setGeometry(left, top, 100, 34);
  button->SetCaption(rtl::Gbk(caption));
  button->SetShowCaption(true);
  KeepCaptionCentred(button);
  return button;
}

}  // namespace

// Built at the first use and then kept, so the page view's pointers to the panes stay good from
// one mode entry to the next.
TForm1::TWholeTextViews& TForm1::WholeTextViews() {
  if (!wholeTextViews_) wholeTextViews_ = std::make_shared<TWholeTextViews>(*this);
  return *wholeTextViews_;
}

// Creates the controls of modes 7 and 8 and wires them together with the tabs, the panes and the
// operation bar. The charts have to exist before the layout runs: LayoutWholeTextPanels returns
// early while WavChart_8 is null.
void TForm1::InitMode78() {
  Timer7.SetInterval(50);
  // Held by the form, so the online scores stay installed after this method returns.
  readAlongScores_ = std::make_shared<TInstalledScores>();
  // Mode 7: the run's buttons in a row over the text, the learner's chart under it.
  WavChart_7 = new TWavChartBox(Panel_7);
  WavChart_7->setObjectName(QStringLiteral("WavChart_7"));
  Charts().MakeLearnerZoomImages(7, WavChart_7);
  Vek_Start_7 = MakeButton(Panel_7, "Vek_Start_7", "开始", 10, 8);
  Vek_Compare_7 = MakeButton(Panel_7, "Vek_Compare_7", "对比", 120, 8);
  Vek_Play_7 = MakeButton(Panel_7, "Vek_Play_7", "回放", 230, 8);
  Vek_Stop_7 = MakeButton(Panel_7, "Vek_Stop_7", "停止", 340, 8);
  for (auto [button, caption] : {std::pair{Vek_RecLead_7, "跟读原声"}, {Vek_SongLead_7, "原声伴唱"}, {Vek_SongMusic_7, "伴奏录音"}}) {
    button->SetCaption(rtl::Gbk(caption));
    button->SetShowCaption(true);
  }
  // Mode 8: the chart in its panel, the run's buttons over the text.
  WavChart_8 = new TWavChartBox(PnlWavChart_8);
  WavChart_8->setObjectName(QStringLiteral("WavChart_8"));
  Charts().MakeLearnerZoomImages(8, WavChart_8);
  Vek_Compare_8->SetCaption(rtl::Gbk("对比"));
  Vek_Compare_8->SetShowCaption(true);
  Vek_Compare_8->move(340, 8);
  Vek_Start_8 = MakeButton(Panel_8, "Vek_Start_8", "背诵", 10, 8);
  Vek_Play_8 = MakeButton(Panel_8, "Vek_Play_8", "回放", 120, 8);
  Vek_Stop_8 = MakeButton(Panel_8, "Vek_Stop_8", "停止", 230, 8);

  auto on = [this](TVekButton* button, void (TForm1::*handler)()) {
    button->OnClick = [this, handler](QObject*) { (this->*handler)(); };
  };
  for (TVekButton* tab : {VekButton_7_T, VekButton_7A_T}) on(tab, &TForm1::Image_7HClick);
  for (TVekButton* tab : {VekButton_8_T, VekButton_8A_T}) on(tab, &TForm1::Image_8HClick);
  VekImageButton_T[7]->OnClick = [this](QObject*) { Image_7HClick(); };
  VekImageButton_T[8]->OnClick = [this](QObject*) { Image_8HClick(); };
  on(Vek_Start_7, &TForm1::ImgStart_7Click);
  on(Vek_Compare_7, &TForm1::ImgCompare_7Click);
  on(Vek_Play_7, &TForm1::ImgPlayUserWav_7Click);
  on(Vek_Stop_7, &TForm1::ImgStop_7Click);
  on(ImgEnglish_7, &TForm1::ImgEnglish_7Click);
  on(ImgChinese_7, &TForm1::ImgChinese_7Click);
  // The three options share a handler that tells them apart by the sender.
  for (TVekButton* lead : {Vek_RecLead_7, Vek_SongLead_7, Vek_SongMusic_7})
    lead->OnClick = [this](QObject* sender) { ImgRecordLeadN_7Click(sender); };
  on(Vek_Start_8, &TForm1::ImgStart_8Click);
  on(Vek_Compare_8, &TForm1::ImgCompare_8Click);
  on(Vek_Play_8, &TForm1::ImgPlayUserWav_8Click);
  on(Vek_Stop_8, &TForm1::ImgStop_8Click);
  on(ImgEnglish_8, &TForm1::ImgEnglish_8Click);
  on(ImgChinese_8, &TForm1::ImgChinese_8Click);
  PBDisplay_7->OnPaint = [this](QObject*) { PBDisplay_7Paint(); };
  PbDisplay_8->OnPaint = [this](QObject*) { PbDisplay_8Paint(); };
  PBDisplay_7->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PBDisplay_7MouseDown(button, x, y);
  };
  PbDisplay_8->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PbDisplay_8MouseDown(button, x, y);
  };
  Timer7.SetOnTimer([this](rtl::TTimer*) { Timer7Timer(); });

  auto m = [this](void (TForm1::*handler)()) { return std::function<void()>([this, handler] { (this->*handler)(); }); };
  ModeButtons[7].Stop = m(&TForm1::ImgStop_7Click);
  // The bar's circle button replays the learner's recording in these two modes, whereas in modes
  // 1, 12 and 14 it switches the loop.
  ModeButtons[7].Circle = m(&TForm1::ImgPlayUserWav_7Click);
  ModeButtons[7].English = m(&TForm1::ImgEnglish_7Click);
  ModeButtons[7].Chinese = m(&TForm1::ImgChinese_7Click);
  ModeButtons[8].Stop = m(&TForm1::ImgStop_8Click);
  ModeButtons[8].Circle = m(&TForm1::ImgPlayUserWav_8Click);
  ModeButtons[8].English = m(&TForm1::ImgEnglish_8Click);
  ModeButtons[8].Chinese = m(&TForm1::ImgChinese_8Click);
}

// The run's buttons stay over the text; the lesson's recording options and the language
// switches keep to the panel's bottom row, the learner's chart just above them.
void TForm1::LayoutWholeTextPanels(int width, int height) {
  if (!WavChart_8) return;
  // A row with nothing shown gives its room to the chart.
  auto rowTop = [height](std::initializer_list<QWidget*> row) {
    for (QWidget* w : row)
      if (!w->isHidden()) return height - 44;
    return height;
  };
  const int bottomRow7 = rowTop({Vek_RecLead_7, Vek_SongLead_7, Vek_SongMusic_7, ImgEnglish_7, ImgChinese_7});
  const int bottomRow8 = rowTop({ImgEnglish_8, ImgChinese_8});
  // The options a lesson offers close up from the left.
  int left = 10;
  for (TVekButton* option : {Vek_RecLead_7, Vek_SongLead_7, Vek_SongMusic_7}) {
    option->move(left, bottomRow7);
    // A hidden option is moved too but takes no width, so the next one lands on the same place.
    // With widths of 100, the first two shown sit at 10 and 120.
    if (!option->isHidden()) left += option->width() + 10;
  }
  for (auto [english, chinese, row] : {std::tuple{ImgEnglish_7, ImgChinese_7, bottomRow7},
                                       std::tuple{ImgEnglish_8, ImgChinese_8, bottomRow8}}) {
    english->move(width - 76, row + 2);
    chinese->move(width - 40, row + 2);
  }
  // At a height of 600 with the row shown, the row is at 556, the chart runs from 416 to 546 and
  // the text from 50 to 406, which leaves 10 pixels between them. Without the row the chart moves
  // down to 460.
  WavChart_7->setGeometry(10, bottomRow7 - 140, width - 20, 130);
  PBDisplay_7->setGeometry(10, 50, width - 20, WavChart_7->y() - 60);
  PnlWavChart_8->setGeometry(10, bottomRow8 - 190, width - 20, 180);
  WavChart_8->setGeometry(PnlWavChart_8->rect());
  // The text takes the chart's room while a lesson without one hides it.
  const int textBottom = PnlWavChart_8->y() - 10 + (PnlWavChart_8->isVisibleTo(Panel_8) ? 0 : PnlWavChart_8->height());
  // At a height of 600 with the row shown, the chart panel starts at 366 and the text ends at 356.
  // With the chart hidden its 180 pixels are added and the text ends at 536.
  PbDisplay_8->setGeometry(10, 50, width - 20, textBottom - 50);
}

// ---- entering ----

void TForm1::EnterWholeText(int mode) {
  TStudyState& s = StudyState();
  ResetStudyPanels();
  s.StudyMode = static_cast<uint8_t>(mode);
  for (TVekButton* tab : mode == 7 ? std::array{VekButton_7_T, VekButton_7A_T} : std::array{VekButton_8_T, VekButton_8A_T}) {
    tab->SetActiveLight(true);
    tab->setEnabled(false);
  }
  PrepareModeEntry();
  // Mode 8 needs its list of sentences to read along before the panel is shown and painted.
  if (mode == 8) BuildReadAlongList();
  QWidget* panel = mode == 7 ? Panel_7 : Panel_8;
  vcl::TPaintBox* box = mode == 7 ? PBDisplay_7 : PbDisplay_8;
  panel->show();
  panel->raise();
  RaiseRoomPage();
  RefreshModeButtons(mode);
  box->Font.Name = "Times New Roman";
  box->Font.Height = s.TextFontHeight;
  Charts().BindLearnerChart(mode, mode == 7 ? WavChart_7 : WavChart_8);
  ArrangeWholeTextPane(mode);
  UpdateModeTabs();
  box->show();
  box->update();
  s.HintKind = static_cast<int16_t>(mode);
  DisplayHint();
}

// Both layers on the one pane; the shown one is painted.
void TForm1::ArrangeWholeTextPane(int mode) {
  TPaintBoxPane& pane = mode == 7 ? WholeTextViews().Reading : WholeTextViews().Reciting;
  // The same pane stands for both language layers, since modes 7 and 8 show one at a time. The
  // scrollbar is then fitted to the layer that is shown.
  ArrangeTextPanes(pane, pane, WholeTextViews().Bar);
  UpdateTextScrollbar(StudyState().ShowLayers[1] ? 2 : 1);
}

void TForm1::Image_7HClick() {
  if (LessonIsOpen()) EnterWholeText(7);
}

void TForm1::Image_8HClick() {
  if (!LessonIsOpen()) return;
  // The check applies to the whole lesson only; once a section is shown, recitation goes ahead.
  if (StudyState().ShownSection == 0) {
    const int32_t count = std::min<int32_t>(OpenLesson().SentenceCount, kLessonTableSlots);
    for (int32_t k = 1; k <= count; ++k) {
      const TOperationRecord op = OperationOf(k);
      // One sentence whose operation has type 5 and a target is enough to refuse the whole-lesson
      // recitation.
      if (op.Type() != 5 || op.Target() <= 0) continue;
      // A lesson recited by paragraphs is recited from its sections.
      ChiShowMessage(rtl::Gbk("请进入“全面学习”进行段落背诵。"));
      Panel_Operation_Right_1->hide();
      Panel_Operation_Right_2->hide();
      return;
    }
  }
  EnterWholeText(8);
}

// ---- the runs' starts ----

int32_t TForm1::LoadWholeTextSentence(int mode, bool bySentenceRecord) {
  TStudyState& s = StudyState();
  const int32_t count = EntryCount();
  for (int32_t k = 1; k <= count; ++k) {
    const TSentenceEntry& e = EntryAt(k);
    const TTextItem* item = e.FirstItem1 != 0 ? TextItem(1, e.FirstItem1) : nullptr;
    if (!item) continue;
    int32_t start = item->Start, length = item->Length;
    // The bounds come from the sentence record instead of the text item, which a plain recitation
    // asks for; the item must still exist.
    if (bySentenceRecord) {
      const TSentenceRecord* record = LessonSentence(k);
      if (!record) continue;
      start = record->Start;
      length = record->Length;
    }
    if (length <= 0) continue;
    s.CurStudyEntry = k;
    // Each entry has separate recording slots for reading and recitation, so the two modes do not
    // overwrite each other's takes.
    s.CurRecordSlot = mode == 7 ? e.ReadSlot : e.ReciteSlot;
    s.CurSentencePos = start;
    s.PlayBasePos = start;
    s.NextBoundaryPos = start + length;
    s.CharTimeUnit = GetCurrentSentenceCharTime();
    return k;
  }
  return 0;
}

// The load serves as a test that the lesson has a sentence to read. CurStudyEntry then goes back
// to 0, so that NextReadingSentence begins at the first entry instead of the one after it. The
// compare and replay handlers below follow the same pattern with another play state.
void TForm1::ImgStart_7Click() {
  TStudyState& s = StudyState();
  s.RecordingUploaded[1] = 0;
  if (LoadWholeTextSentence(7, false) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  // The state is set before NextReadingSentence, which takes the run up from there; set
  // afterwards, the first sentence would be handled under the old state.
  SetPlayState(1);
  s.CurStudyEntry = 0;
  NextReadingSentence(false);
  RefreshModeButtons(7);
  PBDisplay_7->update();
}

void TForm1::ImgCompare_7Click() {
  TStudyState& s = StudyState();
  if (LoadWholeTextSentence(7, false) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(4);
  s.CurStudyEntry = 0;
  NextReadingSentence(false);
  RefreshModeButtons(7);
  PBDisplay_7->update();
}

// Replays the learner's recordings: state 6 and the argument true set this run apart from the
// start and the comparison, which pass false.
void TForm1::ImgPlayUserWav_7Click() {
  TStudyState& s = StudyState();
  if (LoadWholeTextSentence(7, false) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(6);
  s.CurStudyEntry = 0;
  NextReadingSentence(true);
  RefreshModeButtons(7);
  PBDisplay_7->update();
}

// Clears the playing flag and sets state 10 before it finishes the recording and stops the sounds,
// so that their ends do not carry the sentence cycle on. A recording in progress is finished here,
// not thrown away.
void TForm1::ImgStop_7Click() {
  TStudyState& s = StudyState();
  s.PlayingFlag = false;
  s.PausedByUser = true;
  SetPlayState(10);
  s.LearnerWaveFeed = 0;
  if (IsRecording()) FinishRecording();
  StopRecordingPlayback();
  StopAllPlayback();
  Timer7.SetEnabled(false);
  s.CurSentencePos = -1;
  RefreshModeButtons(7);
  PBDisplay_7->update();
}

// Reading with the model and recording over the music exclude each other.
void TForm1::ImgRecordLeadN_7Click(QObject* Sender) {
  auto& u = UserSettings();
  auto& s = StudyState();
  // Turning one option on clears the other, while turning one off leaves the other as it was. With
  // RecLead7 at 1, a click on Vek_SongMusic_7 gives SongMusic7 1 and RecLead7 0. The other two
  // buttons both flip RecLead7.
  if (Sender == Vek_SongMusic_7) {
    s.SongMusic7 = !s.SongMusic7;
    if (s.SongMusic7) u.RecLead7 = 0;
  } else {
    u.RecLead7 = !u.RecLead7;
    if (u.RecLead7) s.SongMusic7 = 0;
  }
  RefreshModeButtons(7);
}

// Starts a recitation in one of two ways. Over music, the track plays while one take is recorded
// for its whole length; without music, one take is recorded and scored, and no sound is played.
// Both record the whole text into a single segment.
void TForm1::ImgStart_8Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen() || !Form3) return;
  s.RecordingUploaded[2] = 0;
  if (const std::optional<TAudioSpan> music = LessonMusic()) {
    // The parts of an earlier take are cleared first, or sentences not reached this time would
    // keep their old sound.
    for (int32_t k = 1; k <= EntryCount(); ++k) Form3->Recorder->ClearSegment(EntryAt(k).ReciteSlot);
    s.PlayingFlag = true;
    SetPlayState(7);
    s.CurSentencePos = -1;
    s.NextBoundaryPos = 0;
    s.PlayRangeStart = music->Start;
    s.PlayRangeEnd = music->Start + music->Length;
    s.PlayBasePos = music->Start;
    s.CurStudyEntry = 0;
    s.LearnerWaveFeed = 1;
    // A first value, which NoteReciteTakeStart replaces once it knows where in the music the take
    // began.
    ReciteMusicAtTake = music->Start;
    PlayWavRange(music->Start, music->Start + music->Length);
    // The limit is the music's length divided by the player's rate factor and by 2: a length of
    // 960000 with a factor of 4 gives 120000. The max keeps a factor of 0 from causing a division
    // by zero.
    StartRecordSegment(kMusicTakeSegment, music->Length / std::max(AudioSettings().PlayerRateFactor.load(), 1) / 2);
    RefreshModeButtons(8);
    Timer1.SetEnabled(true);
    PbDisplay_8->update();
    ScrollToCurrentSentence();
    return;
  }
  if (LoadWholeTextSentence(8, true) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(1);
  s.LearnerWaveFeed = 1;
  ClearWavChart(LearnerChart(), 10);
  // The old scores go before the new take starts, since a sentence stays covered only while it has
  // no score.
  Form3->ClearScores();
  const TAudioSpan audio = LessonAudio(OpenLesson());
  StartRecordSegment(kReciteTakeSegment, audio.Length / std::max(AudioSettings().PlayerRateFactor.load(), 1) / 2);
  ScrollToCurrentSentence();
  RefreshModeButtons(8);
  PbDisplay_8->update();
}

// Runs through the sentences in state 2, starting from the first entry as in mode 7.
void TForm1::ImgCompare_8Click() {
  TStudyState& s = StudyState();
  if (LoadWholeTextSentence(8, false) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(2);
  s.CurStudyEntry = 0;
  NextReadingSentence(false);
  RefreshModeButtons(8);
  PbDisplay_8->update();
}

void TForm1::ImgPlayUserWav_8Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen() || !Form3) return;
  if (const std::optional<TAudioSpan> music = LessonMusic()) {
    // The learner's recitation from the first sentence's part to the last one's.
    const int32_t count = EntryCount();
    TSegFile* index = Form3->Recorder->SegFile();
    // A part counts only when the recorder has an index, the slot is found and its end lies above
    // 0, so a cleared or empty slot is not taken for a recording.
    auto take = [&](int32_t k, int32_t& start, int32_t& end) {
      return index && index->GetSegment(EntryAt(k).ReciteSlot, start, end) && end > 0;
    };
    int32_t from = 0, to = 0;
    // Without a usable part the method leaves before it has changed any state.
    if (!SongTakeSpan(count, take, from, to)) return;
    s.PlayingFlag = true;
    s.PausedByUser = false;
    SetPlayState(8);
    // The music take's segment gets the span found, so that one playback covers the parts in a
    // row; it has to be set before PlayRecording reads it.
    Form3->Recorder->SetSegment(kMusicTakeSegment, from, to);
    PlayRecording(kMusicTakeSegment);
    s.CurSentencePos = -1;
    s.NextBoundaryPos = 0;
    s.PlayRangeStart = music->Start;
    s.PlayRangeEnd = music->Start + music->Length;
    s.CurStudyEntry = 1;
    Timer1.SetEnabled(true);
    PbDisplay_8->update();
    RefreshModeButtons(8);
    ScrollToCurrentSentence();
    return;
  }
  if (LoadWholeTextSentence(8, false) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(4);
  s.CurStudyEntry = 0;
  NextReadingSentence(true);
  RefreshModeButtons(8);
  PbDisplay_8->update();
}

void TForm1::ImgStop_8Click() { StopRecitation(true); }

// Ends whichever mode 8 run is going on. For a plain take it can have the unscored tail scored,
// and it stores the take's bounds under the first sentence's recitation segment. VoiceScoreDone8
// passes false because nothing is left to score by then.
void TForm1::StopRecitation(bool scoreTheRest) {
  TStudyState& s = StudyState();
  // Read before the state becomes 10, which would hide that a recitation was running.
  const bool reciting = GetPlayState() == 1 && !UserSettings().ReadingMode8;
  s.PlayingFlag = false;
  s.PausedByUser = true;
  SetPlayState(10);
  s.LearnerWaveFeed = 0;
  StopRecordingPlayback();
  StopAllPlayback();
  s.CurSentencePos = -1;
  if (Form3 && Form3->Recorder) {
    TAdvancedwavRec& recorder = *Form3->Recorder;
    // Read before RecState is overwritten in the next line, for the same reason.
    const bool plainTake = recorder.CurSegNo() == kReciteTakeSegment && recorder.RecState == 1;
    recorder.RecState = 3;
    if (plainTake) {
      // The part said since the last chunk is scored too, else the last sentences
      // would stay covered.
      if (reciting && scoreTheRest) Form3->ScoreRecordingTail(BookListState().OpenBookList.Header.ListId, OpenLesson().LessonId);
      // A segment given now becomes the recorder's current one: the take's bounds first.
      const int32_t start = recorder.SegStart(), end = recorder.SegEnd();
      // The whole take goes under the first entry, so a plain recitation is found again as one
      // piece.
      if (EntryCount() >= 1) recorder.SetSegment(TakeSegment(EntryAt(1), TTakeSlot::Recitation), start, end);
    }
  }
  RefreshModeButtons(8);
  PbDisplay_8->update();
}

// ---- language ----

// English and Chinese exclude each other; the pane shows the one chosen, or nothing.
void TForm1::SwitchWholeTextLanguage(int mode, bool english) {
  auto& layers = StudyState().ShowLayers;
  if (english) {
    layers[0] = layers[0] ? 0 : 1;
    layers[1] = 0;
  } else {
    layers[1] = layers[1] ? 0 : 1;
    // Recitation keeps English when Chinese goes.
    layers[0] = mode == 8 && !layers[1] ? layers[0] : 0;
  }
  RefreshModeButtons(mode);
  vcl::TPaintBox* box = mode == 7 ? PBDisplay_7 : PbDisplay_8;
  const int layer = layers[1] ? 2 : 1;
  // Neither language is on: the box is hidden, and the layout and scrollbar are left for the next
  // switch.
  if (!layers[static_cast<size_t>(layer - 1)]) {
    box->hide();
    return;
  }
  UpdateTextScrollbar(layer);
  box->show();
  box->update();
}

void TForm1::ImgEnglish_7Click() { SwitchWholeTextLanguage(7, true); }
void TForm1::ImgChinese_7Click() { SwitchWholeTextLanguage(7, false); }
void TForm1::ImgEnglish_8Click() { SwitchWholeTextLanguage(8, true); }
void TForm1::ImgChinese_8Click() { SwitchWholeTextLanguage(8, false); }

// ---- painting and following ----

void TForm1::PaintWholeText(int mode) {
  vcl::TPaintBox* box = mode == 7 ? PBDisplay_7 : PbDisplay_8;
  vcl::TCanvas& canvas = box->Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, box->width(), box->height()});
  TPaintBoxPane& pane = mode == 7 ? WholeTextViews().Reading : WholeTextViews().Reciting;
  if (PageViewState().TextPanes[0] != &pane) return;
  const int layer = StudyState().ShowLayers[1] ? 2 : 1;
  // A plain recitation keeps each sentence covered until it has its score.
  if (mode == 8 && !LessonMusic()) PaintHomeworkLayer(layer);
  else PaintTextLayer(layer);
}

void TForm1::PBDisplay_7Paint() { PaintWholeText(7); }
void TForm1::PbDisplay_8Paint() { PaintWholeText(8); }

// Marks how far the sentence has got. In state 3 the learner is recording and the recorded length
// moves the mark; in the playing states the play position does. State 2 counts only with
// ReadingMode7 on, and other states paint nothing.
void TForm1::Timer7Timer() {
  TStudyState& s = StudyState();
  if (s.StudyMode != 7) return;
  const uint8_t state = GetPlayState();
  int32_t position = 0;
  if (state == 3) {
    UpdateRecordPosition();
    position = s.PlayBasePos + VoiceState().RecordedLength;
  } else if (state == 1 || state == 4 || state == 5 || state == 6 || (state == 2 && UserSettings().ReadingMode7)) {
    GetPlayPosition();
    position = s.PlayBasePos + VoiceState().PlayPosition;
  } else {
    return;
  }
  // The progress is painted on the English layer; with Chinese shown the position is worked out
  // but not drawn.
  if (s.ShowLayers[0]) PaintReadingProgress(WholeTextViews().Reading, position);
}

// ---- recitation scores and the music ----

void TForm1::VoiceScoreDone8(TForm3* Sender) {
  if (!Sender) return;
  bool any = false, all = true;
  for (int32_t k = 1; k <= kScoreTableSize; ++k) {
    const TSentenceScore& e = Sender->ScoreTable[static_cast<size_t>(k)];
    // Slots without a sentence are passed over, so they neither count as present nor hold up the
    // end.
    if (e.SentenceId == 0) continue;
    any = true;
    all = all && e.BestSum > 0;
  }
  if (any && all) StopRecitation(false);
  const int32_t scored = Sender->LastScoreIndex;
  if (const TSentenceRecord* sentence = scored > 0 ? LessonSentence(scored) : nullptr) {
    StudyState().CurSentencePos = sentence->Start;
    ScrollToCurrentSentence();
  }
  PbDisplay_8->update();
}

// Works out which place in the music the take's first sample belongs to, so that the mix can line
// them up.
void TForm1::NoteReciteTakeStart() {
  TStudyState& s = StudyState();
  GetPlayPosition();
  // The take begins with the buffer before the one the voice was heard in.
  const int32_t kept = 2 * static_cast<int32_t>(TAdvancedwavRec::kBufferBytes) * VoiceState().PositionScale / 4;
  // If kept is 6400, a range start of 10000 and a play position of 9000 give 12600. At position
  // 2500 the sum would be 6100, before the music, so the range's start is used.
  ReciteMusicAtTake = std::max<int32_t>(s.PlayRangeStart, s.PlayRangeStart + VoiceState().PlayPosition - kept);
}

// Cuts and mixes the music take by sentence. The smaller of the lesson's sentence count and the
// usable entries is passed, so that neither table is read past its end.
void TForm1::MixRecitationWithMusic() {
  if (!LessonIsOpen()) return;
  MixSongTakeWithMusic(OpenLesson(), std::min<int32_t>(OpenLesson().SentenceCount, EntryCount()), kMusicTakeSegment,
                       ReciteMusicAtTake);
}

}  // namespace vizu
