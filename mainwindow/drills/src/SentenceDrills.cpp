// The main window: the three one-sentence drills (listen and identify, dictation,
// sentence ordering) share one round. The review picker plays a sentence, the
// learner answers on the mode's pane, a right answer is ticked, counted and the
// sentence played once more; the hub arms Timer4 when that replay ends, and the next
// sentence follows 4 s later. This unit holds what the three modes share: entering,
// Start, Stop, the replay, the language and voice switches, deleting the learner's
// recording and the scoring of a right answer.
#include <QLabel>
#include <QLineEdit>

#include "book/BokInfos.h"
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
#include "foundation/SystemMsg.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "DrillViews.h"
#include "study/DrillAnswers.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Side of the square tick box in pixels. The check mark's points are worked out from it, so its
// shape follows a change of size.
constexpr int kTickSize = 40;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The range matters to the callers: mode - 3 indexes pages_, and the mode itself indexes
// Vek_UserVoice and Vek_DeletWav.
bool IsDrill(int mode) { return mode >= 3 && mode <= 5; }

// What the hint line asks for before Start, and while a sentence waits for its answer.
const char* EntryHint(int mode) {
  // Modes 3 and 4 are named, and any other value gets the ordering text, so the caller must pass a
  // drill mode.
  switch (mode) {
    case 3: return "请点击“开始”按钮开始听辨句子。";
    case 4: return "请点击“开始”按钮开始听写填空。";
    default: return "请点击“开始”按钮开始拼句练习。";
  }
}

// The three drills draw the learner's voice into this one chart state, so a replay in one mode
// clears what another left there.
TWavChartState& LearnerChart() { return PageViewState().WavCharts[1]; }

// With no lesson open the count is 0, so the scans below find nothing and DrillEntry gives null.
// The cap keeps n - 1 inside SentenceEntries when a lesson has more sentences than the record has
// slots.
int32_t DrillEntryCount() {
  if (!LessonIsOpen()) return 0;
  return std::min<int32_t>(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).EntryCount,
                           kSentenceEntrySlots);
}

// Sentence numbers start at 1: with 12 entries, 1 to 12 give a pointer, while 0 and 13 give null,
// which callers have to test. The pointer leads into the shared study record, so a count made
// through it changes the record itself.
TSentenceEntry* DrillEntry(int32_t n) {
  auto& entries = StudyRecordState().SentenceEntries;
  return n >= 1 && n <= DrillEntryCount() ? &entries[static_cast<size_t>(n - 1)] : nullptr;
}

// Follow-reading's rule with the mode's exercise kind (2 identification, 3 dictation,
// 4 ordering): a playable sentence with English text, of the kind when the lesson
// marks that kind at all.
bool DrillSentenceUsable(int mode, int32_t n) {
  const TSentenceEntry* entry = DrillEntry(n);
  const TSentenceRecord* sentence = LessonSentence(n);
  if (!entry || entry->FirstItem1 == 0 || !sentence || sentence->Kind >= 16 || sentence->Length <= 0) return false;
  // Mode 3 gives kind 2, which is read at index 1 of the summary. When the summary has nothing for
  // the kind, the sentence's own mark is not asked, and an unmarked lesson can still be drilled.
  const int kind = mode - 1;
  const auto& lesson = LessonState();
  if (lesson.ExerciseSummary()[static_cast<size_t>(kind - 1)] &&
      !lesson.SentenceExercises().Records[static_cast<size_t>(n - 1)].KindOn(kind))
    return false;
  // A sentence that passed the checks above but has no English text is still refused, since the
  // learner would have nothing to pick, fill in or put in order.
  std::string english;
  GetSentenceItemsText(entry->FirstItem1, 1, english);
  return !english.empty();
}

bool AnyDrillSentence(int mode) {
  // Stops at the first usable sentence. EnterDrillMode relies on the false result to refuse a mode
  // that has nothing to play.
  for (int32_t n = 1; n <= DrillEntryCount(); ++n)
    if (DrillSentenceUsable(mode, n)) return true;
  return false;
}

}  // namespace

// The views are built on first use and then kept, so later calls return the same object.
TSentenceDrills::TDrillViews& TSentenceDrills::DrillViews() {
  if (!drillViews_) drillViews_ = std::make_unique<TDrillViews>(*this);
  return *drillViews_;
}

// Defaulted here and not in the class, because deleting drillViews_ needs the complete
// TDrillViews, which this unit has.
TSentenceDrills::~TSentenceDrills() = default;

// The array must come in mode order: modes[0] is identification, modes[1] dictation, modes[2]
// ordering. The tabs, panels and ticks already exist; the hints, charts, voice buttons and text
// panes are made here on those panels. The handlers hold a bare this, so the object has to outlive
// the events that the widgets deliver.
TSentenceDrills::TSentenceDrills(IStudyPage& page, const std::array<TModePage, 3>& modes)
    : page_(page), pages_(modes), VekScrollbar_Operation(&page.TextScrollBar()) {
  QWidget* const Panel_3 = modes[0].Panel;
  QWidget* const Panel_4 = modes[1].Panel;
  QWidget* const Panel_5 = modes[2].Panel;
  struct TPage {
    int mode;
    QWidget* panel;
    QLabel** hint;
    TWavChartBox** chart;
    vcl::TPaintBox* tick;
  };
  // The rows hold the addresses of the member pointers, so the loop below fills LblHint_3,
  // WavChart_3 and the rest through them. The tick is a plain pointer because it is already made.
  const TPage pages[] = {{3, Panel_3, &LblHint_3, &WavChart_3, pages_[0].Tick},
                         {4, Panel_4, &LblHint_4, &WavChart_4, pages_[1].Tick},
                         {5, Panel_5, &LblHint_5, &WavChart_5, pages_[2].Tick}};
  for (const TPage& p : pages) {
    const std::string m = std::to_string(p.mode);
    *p.hint = new QLabel(p.panel);
    (*p.hint)->setObjectName(QString::fromStdString("LblHint_" + m));
    *p.chart = new TWavChartBox(p.panel);
    (*p.chart)->setObjectName(QString::fromStdString("WavChart_" + m));
    page_.MakeLearnerZoomImages(p.mode, *p.chart);
    // The tick: a green check mark on the pane's white.
    p.tick->resize(kTickSize, kTickSize);
    p.tick->Color = vcl::clWhite;
    // Copied out of the row because the paint handler runs long after the table has gone.
    vcl::TPaintBox* tick = p.tick;
    tick->OnPaint = [tick](QObject*) {
      vcl::TCanvas& canvas = tick->Canvas();
      canvas.Pen.Color = 0x0000A000;
      canvas.Pen.Width = 5;
      // With a box of 40 the stroke runs from (6, 20) down to (16, 32) and up to (34, 6), which
      // leaves room at the edges for the pen's width of 5.
      canvas.MoveTo(6, kTickSize / 2);
      canvas.LineTo(kTickSize / 2 - 4, kTickSize - 8);
      canvas.LineTo(kTickSize - 6, 6);
    };
    auto button = [&](const std::string& name, const char* caption) {
      auto* b = new TVekButton(p.panel);
      b->setObjectName(QString::fromStdString(name));
      b->resize(100, 34);
      LoadVekButtonFaces(*b, "button_white");
      b->SetCaption(rtl::Gbk(caption));
      b->SetShowCaption(true);
      KeepCaptionCentred(b);
      return b;
    };
    // These two arrays are indexed by the mode number itself, 3 to 5, unlike pages_, which starts
    // at 0.
    Vek_UserVoice[static_cast<size_t>(p.mode)] = button("Vek_UserVoice_" + m, "自己的声音");
    Vek_DeletWav[static_cast<size_t>(p.mode)] = button("Vek_DeletWav_" + m, "删除录音");
  }
  PbDisplay_3 = new vcl::TPaintBox(Panel_3);
  PbDisplay_3->setObjectName(QStringLiteral("PbDisplay_3"));
  PbDisplay_3->Color = vcl::clWhite;
  PbDisplay_4 = new vcl::TPaintBox(Panel_4);
  PbDisplay_4->setObjectName(QStringLiteral("PbDisplay_4"));
  PbDisplay_4->Color = vcl::clWhite;
  // The edit lies on the sentence, where the painter puts it over the gap.
  EditFill_4 = new QLineEdit(PbDisplay_4);
  EditFill_4->setObjectName(QStringLiteral("EditFill_4"));
  EditFill_4->hide();
  PbDisplay_5 = new vcl::TPaintBox(Panel_5);
  PbDisplay_5->setObjectName(QStringLiteral("PbDisplay_5"));
  PbDisplay_5->Color = vcl::clWhite;
  // The word that follows the mouse in a drag. It is a child of the panel and not of PbDisplay_5,
  // so the mouse handlers add the pane's position to the mouse's.
  LblWord_5 = new QLabel(Panel_5);
  LblWord_5->setObjectName(QStringLiteral("LblWord_5"));
  // It must start hidden: the ordering handlers take a visible label as the sign that a drag is
  // under way.
  LblWord_5->hide();
  PbDisplay_3->OnPaint = [this](QObject*) { PbDisplay_3Paint(); };
  PbDisplay_3->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    PbDisplay_3MouseDown(b, x, y);
  };
  PbDisplay_4->OnPaint = [this](QObject*) { PbDisplay_4Paint(); };
  PbDisplay_5->OnPaint = [this](QObject*) { PbDisplay_5Paint(); };
  PbDisplay_5->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    PbDisplay_5MouseDown(b, x, y);
  };
  PbDisplay_5->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { PbDisplay_5MouseMove(x, y); };
  PbDisplay_5->OnMouseUp = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    PbDisplay_5MouseUp(b, x, y);
  };
  InitDictationKeys();
  // The shared text bar scrolls mode 3's text as well as the other pages'.
  VekScrollbar_Operation->OnChange = [this, before = VekScrollbar_Operation->OnChange](QObject* sender) {
    // The assignment replaces the bar's handler, so the earlier one was captured and runs first;
    // without this call the other pages would stop following the bar.
    if (before) before(sender);
    if (StudyState().StudyMode == 3) PbDisplay_3->update();
  };

  using TMember = void (TSentenceDrills::*)();
  // One row per mode holds the member functions for its controls, so the loop below can bind the
  // three modes alike.
  struct TBinding {
    int mode;
    TMember enter, start, stop, replay, language, voice, erase;
  };
  using D = TSentenceDrills;
  const TBinding bindings[] = {
      {3, &D::Image_3HClick, &D::ImgStart_3Click, &D::ImgStop_3Click, &D::ImgRePlay_3Click, &D::ImgChinese_3Click,
       &D::ImgVizuVoice_3Click, &D::ImgDeletWav_3Click},
      {4, &D::Image_4HClick, &D::ImgStart_4Click, &D::ImgStop_4Click, &D::ImgRePlay_4Click, &D::ImgChinese_4Click,
       &D::ImgVizuVoice_4Click, &D::ImgDeletWav_4Click},
      {5, &D::Image_5HClick, &D::ImgStart_5Click, &D::ImgStop_5Click, &D::ImgReplay_5Click, &D::ImgChinese_5Click,
       &D::ImgVizuVoice_5Click, &D::ImgDeletWav_5Click},
  };
  // Turns a member function into a click handler that ignores the sender. The pointer f is
  // captured by value, as the table it came from ends with the constructor.
  auto call = [this](TMember f) { return [this, f](QObject*) { (this->*f)(); }; };
  for (const TBinding& b : bindings) {
    const TModePage& mode = modes[static_cast<size_t>(b.mode - 3)];
    mode.Tab->OnClick = call(b.enter);
    mode.ImageTab->OnClick = call(b.enter);
    Vek_UserVoice[static_cast<size_t>(b.mode)]->OnClick = call(b.voice);
    Vek_DeletWav[static_cast<size_t>(b.mode)]->OnClick = call(b.erase);
    // The operation bar: Play and NextSent are bound to Start by the window.
    TModeButtons& bar = page_.ModeButtons(b.mode);
    bar.Stop = [this, f = b.stop] { (this->*f)(); };
    bar.Circle = [this, f = b.replay] { (this->*f)(); };
    // Both language buttons get the same toggle, so pressing either one flips the layer whichever
    // is showing.
    bar.English = bar.Chinese = [this, f = b.language] { (this->*f)(); };
  }
}

// ---- entering, starting and stopping ----

QWidget* TSentenceDrills::StudyPanel(int mode) const { return pages_[static_cast<size_t>(mode - 3)].Panel; }

QLabel* TSentenceDrills::DrillHint(int mode) const { return mode == 3 ? LblHint_3 : mode == 4 ? LblHint_4 : LblHint_5; }

vcl::TPaintBox* TSentenceDrills::DrillTick(int mode) const {
  return mode == 3 ? pages_[0].Tick : mode == 4 ? pages_[1].Tick : pages_[2].Tick;
}

// The drills' panels follow the room the layout gives them: the text under the hint, the
// learner's chart and voice buttons along the bottom.
void TSentenceDrills::LayoutDrillPanels(int width, int height) {
  // For a height of 600 the bottom row starts at 500: the text runs from 40 to 490, the chart from
  // 500 to 590, with gaps of 10. For a width of 800 the chart ends at 570, and the two buttons of
  // 100 lie at 580 and 690. The offset of 28 centres their height of 34 on the chart's 90.
  const int bottomRow = height - 100;
  for (int mode = 3; mode <= 5; ++mode) {
    const auto at = static_cast<size_t>(mode);
    QWidget* hint = mode == 3 ? LblHint_3 : mode == 4 ? LblHint_4 : LblHint_5;
    hint->setGeometry(10, 8, width - 80, 24);
    QWidget* text = mode == 3 ? PbDisplay_3 : mode == 4 ? PbDisplay_4 : PbDisplay_5;
    text->setGeometry(10, 40, width - 20, bottomRow - 50);
    TWavChartBox* chart = mode == 3 ? WavChart_3 : mode == 4 ? WavChart_4 : WavChart_5;
    chart->setGeometry(10, bottomRow, width - 240, 90);
    Vek_UserVoice[at]->move(width - 220, bottomRow + 28);
    Vek_DeletWav[at]->move(width - 110, bottomRow + 28);
  }
  // Dictation's tick follows its sentence (its painter places it).
  pages_[0].Tick->move(width - 90, 44);
  pages_[2].Tick->move(width - 90, 44);
}

void TSentenceDrills::UpdateDrillButtons(int mode) {
  if (mode == 3) UpdateOpButtons3();
  else if (mode == 4) UpdateOpButtons4();
  else UpdateOpButtons5();
  const bool own = UserSettings().UserVoice345 != 0;
  // The light is off while the learner's own voice is chosen, just as the tab of the entered mode
  // has its light turned off.
  Vek_UserVoice[static_cast<size_t>(mode)]->SetActiveLight(!own);
}

void TSentenceDrills::Image_3HClick() { EnterDrillMode(3); }
void TSentenceDrills::Image_4HClick() { EnterDrillMode(4); }
void TSentenceDrills::Image_5HClick() { EnterDrillMode(5); }

void TSentenceDrills::EnterDrillMode(int mode) {
  // Tested before anything is changed, so a refused entry leaves the current mode and its panel as
  // they were.
  if (!AnyDrillSentence(mode)) return;
  auto& s = StudyState();
  page_.ResetStudyPanels();
  s.StudyMode = static_cast<uint8_t>(mode);
  TVekButton* tab = pages_[static_cast<size_t>(mode - 3)].Tab;
  tab->SetActiveLight(false);
  tab->setEnabled(false);
  page_.PrepareModeEntry();
  UpdateDrillButtons(mode);
  TWavChartBox* chart = mode == 3 ? WavChart_3 : mode == 4 ? WavChart_4 : WavChart_5;
  page_.BindLearnerChart(mode, chart);
  // A right answer given before the mode was left may have left its tick showing.
  DrillTick(mode)->hide();
  DrillHint(mode)->setText(Q(EntryHint(mode)));
  QWidget* panel = StudyPanel(mode);
  panel->show();
  panel->raise();
  page_.RaiseRoomPage();
  if (mode == 3) ArrangeIdentifyText();
  s.HintKind = static_cast<int16_t>(mode);
  page_.DisplayHint();
  page_.UpdateModeTabs();
}

void TSentenceDrills::ImgStart_3Click() { StartDrill(3, true); }
void TSentenceDrills::ImgStart_4Click() { StartDrill(4, true); }
void TSentenceDrills::ImgStart_5Click() { StartDrill(5, true); }

// The timer passes the current mode, which need not be a drill any more; StartDrill's first test
// then ends the call without picking a sentence.
void TSentenceDrills::DrillTimer4Timer() { StartDrill(StudyState().StudyMode, false); }

// Start and Timer4 both bring the next sentence; only Start sets the run going.
void TSentenceDrills::StartDrill(int mode, bool byStart) {
  auto& s = StudyState();
  // The first test serves the timer, the second serves a Start that belongs to another mode than
  // the current one.
  if (!IsDrill(mode) || s.StudyMode != mode) return;
  if (byStart) s.PlayingFlag = true;
  // Start may be pressed during the wait after a right answer. Without this the timer would still
  // fire and skip the sentence just begun.
  page_.NextStepTimer().SetEnabled(false);
  // Comes before the switch, because the panes below are scrolled, cleared and repainted for the
  // sentence picked here.
  PickReviewSentence();
  DrillTick(mode)->hide();
  switch (mode) {
    case 3:
      ScrollToPlayedSentence();
      LblHint_3->setText(Q("请在下面字幕上点选您所听到的句子"));
      PbDisplay_3->update();
      break;
    case 4:
      EditFill_4->clear();
      EditFill_4->setEnabled(true);
      {
        // A wrong answer showed the word in red; the next one is typed in black again.
        QPalette palette = EditFill_4->palette();
        palette.setColor(QPalette::Text, Qt::black);
        EditFill_4->setPalette(palette);
      }
      LblHint_4->setText(Q("请在空白处填写所缺的单词"));
      PbDisplay_4->update();
      break;
    default:
      LblHint_5->setText(Q("请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。"));
      // PbDisplay_5Paint disabled the pane when it scored the last sentence and scores nothing
      // while it is disabled, so it is enabled before the repaint. When the run is off it stays
      // disabled and takes no mouse input.
      PbDisplay_5->setEnabled(s.PlayingFlag);
      PbDisplay_5->update();
      break;
  }
  UpdateDrillButtons(mode);
}

void TSentenceDrills::ImgStop_3Click() { StopDrill(3); }
void TSentenceDrills::ImgStop_4Click() { StopDrill(4); }
void TSentenceDrills::ImgStop_5Click() { StopDrill(5); }

// A stop always ends the run: a second Stop must not start answers with nothing played.
void TSentenceDrills::StopDrill(int mode) {
  // Stopped first, so that a wait already running cannot bring another sentence after the Stop.
  page_.NextStepTimer().SetEnabled(false);
  // While this is false PbDisplay_5Paint returns before it lays out or scores the pieces, and the
  // ordering mouse handlers move none.
  StudyState().PlayingFlag = false;
  StopAllPlayback();
  DrillHint(mode)->clear();
  UpdateDrillButtons(mode);
  StudyPanel(mode)->update();
}

// ---- the replay, the switches, deleting a recording ----

void TSentenceDrills::ImgRePlay_3Click() { ReplayDrillSentence(); }
void TSentenceDrills::ImgRePlay_4Click() { ReplayDrillSentence(); }
void TSentenceDrills::ImgReplay_5Click() { ReplayDrillSentence(); }

// Serves the replay button and also the ordering painter, which calls it after a right answer. The
// wait for the next sentence is cancelled here, so the sentence is heard to its end first.
void TSentenceDrills::ReplayDrillSentence() {
  auto& s = StudyState();
  page_.NextStepTimer().SetEnabled(false);
  StopAllPlayback();
  // Dictation is answered by typing, so the keyboard goes back to the edit after a click on the
  // bar.
  if (s.StudyMode == 4) EditFill_4->setFocus();
  if (UserSettings().UserVoice345) {
    const TSentenceEntry* entry = DrillEntry(s.CurStudyEntry);
    // Without an entry the slot falls back to 0.
    const int32_t slot = entry ? entry->RecordSlot : 0;
    RecordingExists(slot);
    ClearWavChart(LearnerChart(), VoiceState().ScoreSegmentDuration);
    PlayRecording(slot);
    return;
  }
  // The time the chart has to span: a range of 88000 lasts 2 s at a rate factor of 1 and 1 s at a
  // factor of 2. The lower bound of 1 keeps a factor of 0 from dividing by zero.
  const double seconds = (s.PlayRangeEnd - s.PlayRangeStart) /
                         (44000.0 * std::max(AudioSettings().PlayerRateFactor.load(), 1));
  ClearWavChart(LearnerChart(), seconds);
  PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
}

void TSentenceDrills::ImgChinese_3Click() { ToggleDrillLanguage(3); }
void TSentenceDrills::ImgChinese_4Click() { ToggleDrillLanguage(4); }
void TSentenceDrills::ImgChinese_5Click() { ToggleDrillLanguage(5); }

void TSentenceDrills::ToggleDrillLanguage(int mode) {
  auto& layers = StudyState().ShowLayers;
  layers[1] = !layers[1];
  // Both layers must change before UpdateDrillButtons, since UpdateOpButtons3 derives layer 1 from
  // layer 0. From {1, 0} the toggle gives {0, 1}; if layer 0 stayed 1, layer 1 would be set back
  // to 0 and the switch lost. Modes 4 and 5 flip layer 1 alone.
  if (mode == 3) {
    // Exactly one language is shown in mode 3.
    layers[0] = !layers[1];
    // The bar counts the layers from 1, so layers[1] is passed as 2.
    UpdateTextScrollbar(layers[1] ? 2 : 1);
  }
  UpdateDrillButtons(mode);
  StudyPanel(mode)->update();
}

void TSentenceDrills::ImgVizuVoice_3Click() { ToggleDrillVoice(3); }
void TSentenceDrills::ImgVizuVoice_4Click() { ToggleDrillVoice(4); }
void TSentenceDrills::ImgVizuVoice_5Click() { ToggleDrillVoice(5); }

void TSentenceDrills::ToggleDrillVoice(int mode) {
  // A reference to the one setting that the three drills share, so the choice carries over between
  // modes. Playback under way is left alone, and the next replay uses the new voice.
  auto& own = UserSettings().UserVoice345;
  own = !own;
  UpdateDrillButtons(mode);
}

void TSentenceDrills::ImgDeletWav_3Click() { DeleteDrillRecording(3); }
void TSentenceDrills::ImgDeletWav_4Click() { DeleteDrillRecording(4); }
void TSentenceDrills::ImgDeletWav_5Click() { DeleteDrillRecording(5); }

void TSentenceDrills::DeleteDrillRecording(int mode) {
  page_.NextStepTimer().SetEnabled(false);
  // The sound is stopped before the segment is cleared, so the recording is not erased while it
  // plays. Deleting ends the run as Stop does, and Start is needed to go on.
  StopAllPlayback();
  StudyState().PlayingFlag = false;
  DrillHint(mode)->clear();
  // The entry, the voice form or its recorder may be missing; the clearing is then skipped, but
  // the run has ended all the same.
  if (const TSentenceEntry* entry = DrillEntry(StudyState().CurStudyEntry); entry && Form3 && Form3->Recorder)
    Form3->Recorder->ClearSegment(entry->RecordSlot);
  ++UserSettings().RecordingCount;
  UpdateDrillButtons(mode);
}

// ---- a right answer ----

void TSentenceDrills::ScoreDrillAnswer(int mode) {
  // Nothing here guards against a second call for the same sentence, so the caller must see to
  // that; the ordering painter does it by disabling its pane.
  auto& s = StudyState();
  if (TSentenceEntry* entry = DrillEntry(s.CurStudyEntry)) CountSentenceAttempt(*entry, mode, 0);
  // The points depend on the languages shown and the voice chosen at the moment of the answer, not
  // on those at the start of the sentence.
  page_.AddLessonProgress(DrillAnswerPoints(mode, s.ShowLayers, UserSettings().UserVoice345 != 0));
  page_.LogStudyAction(1);
  DrillTick(mode)->show();
  // In modes 3 and 5 the tick lies over the top right of the text pane and would be covered
  // without the raise. StartDrill hides it again.
  DrillTick(mode)->raise();
  DrillHint(mode)->setText(Q("正确"));
}

// ---- the operation bar ----

void TSentenceDrills::UpdateOpButtons3() {
  auto& s = StudyState();
  // Layer 0 decides, so one language is always left showing: {1, 1}, which dictation or ordering
  // may leave behind, becomes {1, 0}, and {0, 0} becomes {0, 1}. This changes the shared state and
  // not just the buttons.
  s.ShowLayers[1] = s.ShowLayers[0] ? 0 : 1;
  TOpButtons b = SentenceSteps(s.PlayingFlag);
  b.English = s.ShowLayers[0];
  b.Chinese = s.ShowLayers[1];
  // Set after SentenceSteps so that it overrides that choice; the drills' replay is bound to
  // Circle instead.
  b.Replay = false;
  page_.ShowOpButtons(b);
}

void TSentenceDrills::UpdateOpButtons4() {
  auto& s = StudyState();
  TOpButtons b = SentenceSteps(s.PlayingFlag);
  // Chinese and ChineseOff are always opposites, so the bar can show the state of the translation.
  // Layer 0 is neither read nor changed here, unlike in mode 3.
  b.Chinese = s.ShowLayers[1];
  b.ChineseOff = !s.ShowLayers[1];
  b.Replay = false;
  page_.ShowOpButtons(b);
}

// Ordering can share dictation's bar because that method reads the common study state and nothing
// that belongs to mode 4.
void TSentenceDrills::UpdateOpButtons5() { UpdateOpButtons4(); }

}  // namespace vizu
