// Whole-text follow-reading (mode 7) and recitation (mode 8). Mode 7
// plays each sentence and records the learner after it; mode 8 records the whole
// text in one take while it is covered, scored online in chunks as the learner
// pauses, or, over the lesson's music, cuts the take into the sentences' parts and
// mixes each with its part of the music. The message hub ends each sentence; the run
// goes on to its next sentence here, and these handlers start, compare, replay and
// stop the runs, follow the text and start a run at the sentence clicked.
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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
#include "foundation/UiMap.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/LessonText.h"
#include "mainwindow/MakeControl.h"
#include "mainwindow/StudyPage.h"
#include "mainwindow/WholeTextModes.h"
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
struct TWholeTextModes::TWholeTextViews {
  // The panes and the scrollbar are bound by reference here, so InitWholeText must have made
  // PBDisplay_7 and PbDisplay_8 before this is built.
  explicit TWholeTextViews(TWholeTextModes& f) : Reading(*f.PBDisplay_7), Reciting(*f.PbDisplay_8), Bar(f.page_.TextScrollBar()) {}
  TPaintBoxPane Reading, Reciting;
  TVekPageScrollbar Bar;
};

namespace {

constexpr int32_t kMusicTakeSegment = 3;  // the one take of a recitation over the music
constexpr int32_t kReciteTakeSegment = 4;  // the one take of a plain recitation

// How far before a sentence a silent turn starts, so the learner hears the ring first.
constexpr int32_t kSilentLead = 20000;

// The learner's chart is entry 1 of the page view's charts. SetUpWholeTextSentence clears the same
// entry directly.
TWavChartState& LearnerChart() { return PageViewState().WavCharts[1]; }

// The axis follows the current sentence's span, so CurSentencePos and NextBoundaryPos must already
// be set for the new sentence when this is called.
double SentenceAxis() {
  const TStudyState& s = StudyState();
  return SentenceAxisSeconds(s.CurSentencePos, s.NextBoundaryPos, AudioSettings().PlayerRateFactor);
}

// A mode's run ends: nothing plays or waits for the learner any more.
void StopTheRun(TStudyState& s) {
  // The state is moved to stopped before playback is halted. A CurSentencePos of -1 means that no
  // sentence is current. A recording in progress is not finished here; the Stop handlers do that
  // themselves.
  s.PlayingFlag = false;
  s.PausedByUser = true;
  SetPlayState(10);
  s.CurSentencePos = -1;
  StopRecordingPlayback();
  StopAllPlayback();
}

// This looks the lesson up without a check, so callers make sure first that a lesson is open.
const TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// An empty result means either that no lesson is open or that the open one has no second track.
// Mode 8 chooses between its two kinds of recitation by this answer.
std::optional<TAudioSpan> LessonMusic() {
  return LessonIsOpen() ? SecondTrack(OpenLesson()) : std::nullopt;
}

// The count is capped at kSentenceEntrySlots, so every number from 1 to EntryCount() is a valid
// argument for EntryAt. With no lesson open it is 0 and loops over the entries do nothing.
int32_t EntryCount() {
  if (!LessonIsOpen()) return 0;
  return std::min<int32_t>(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).EntryCount,
                           kSentenceEntrySlots);
}

// Entries are numbered from 1 but stored from 0, so entry 1 is element 0. The number is not
// checked here.
TSentenceEntry& EntryAt(int32_t n) { return StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)]; }

// The voice form's online scores as the recitation pane paints them.
class TVoiceFormScores : public IReadAlongScores {
 public:
  // Unlike the sentence entries, the score table is indexed by the sentence number itself, with
  // kScoreTableSize still a valid index. A missing voice form or a number outside the table gives
  // an empty score.
  TReadAlongScore ReadAlongScoreOf(int32_t sentence) override {
    if (!Form3 || sentence < 1 || sentence > kScoreTableSize) return {};
    const TSentenceScore& e = Form3->ScoreTable[static_cast<size_t>(sentence)];
    return TReadAlongScore{e.SentenceId, e.BestSum, e.WordCount, e.FirstLine};
  }
  // The pointer leads into the voice form's own list, so it holds only as long as the form does.
  // Form3 is looked up again on each call.
  const rtl::TStringList* ReadAlongLines() override { return Form3 ? &Form3->AlignLines : nullptr; }
};

// Scope is built from a reference to Scores, so Scores must stay declared first: members are built
// in this order and destroyed in reverse.
struct TInstalledScores {
  TVoiceFormScores Scores;
  rtl::TInstallScope<IReadAlongScores> Scope{Scores};
};

// The parent widget owns the button and deletes it, as usual in Qt. The caption is a narrow
// literal that goes through rtl::Gbk.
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

// The views are built on first use, because their constructor dereferences paint boxes that exist
// only after InitWholeText. The same object is then returned each time, which keeps the pane
// addresses stable for the comparison in PaintWholeText.
TWholeTextModes::TWholeTextViews& TWholeTextModes::WholeTextViews() {
  if (!wholeTextViews_) wholeTextViews_ = std::make_shared<TWholeTextViews>(*this);
  return *wholeTextViews_;
}

// Widgets are made first, then captions and charts, and the handlers last, since they are attached
// through the widget pointers. The positions given here are provisional; LayoutWholeTextPanels
// places nearly all of them again for the real panel size.
void TWholeTextModes::InitWholeText() {
  QWidget* panel7 = pages_[1].Panel;
  QWidget* panel8 = pages_[2].Panel;
  // Panel 7's size is also used for the widgets placed in panel 8.
  const int width = panel7->width(), height = panel7->height();
  // The text over the lesson's recording options (mode 7), over the chart (mode 8), in a
  // white viewport: text wider than the viewport scrolls sideways in it, so what lies past
  // its edges is scrolled out of sight, not cut off.
  auto viewport = [](QWidget* panel, const char* name, QWidget*& outer, QWidget*& inner) {
    outer = Make<QWidget>(panel, name, 10, 10, panel->width() - 20, panel->height() - 80);
    outer->setAutoFillBackground(true);
    QPalette page = outer->palette();
    page.setColor(QPalette::Window, Qt::white);
    outer->setPalette(page);
    outer->setProperty(kMapViewportProperty, true);
    // The inner panel's name is the outer one's with one more underscore, so "Panel_7_" holds
    // "Panel_7__", matching the member names.
    inner = Make<QWidget>(outer, (std::string(name) + "_").c_str(), 0, 0, outer->width(), outer->height());
    return inner;
  };
  // The viewport call fills in Panel_7_ and Panel_7__ and returns the inner one, which becomes the
  // paint box's parent.
  PBDisplay_7 = Make<vcl::TPaintBox>(viewport(panel7, "Panel_7_", Panel_7_, Panel_7__), "PBDisplay_7", 0, 0, width - 20, height - 80);
  auto option = [height](QWidget* panel, const char* name, int left) {
    auto* button = Make<TVekButton>(panel, name, left, height - 50, 100, 34);
    LoadVekButtonFaces(*button, "button_white");
    return button;
  };
  Vek_RecLead_7 = option(panel7, "Vek_RecLead_7", 10);
  Vek_SongLead_7 = option(panel7, "Vek_SongLead_7", 120);
  Vek_SongMusic_7 = option(panel7, "Vek_SongMusic_7", 230);
  PbDisplay_8 = Make<vcl::TPaintBox>(viewport(panel8, "Panel_8_", Panel_8_, Panel_8__), "PbDisplay_8", 0, 0, width - 20, height - 260);
  PnlWavChart_8 = Make<QWidget>(panel8, "PnlWavChart_8", 10, height - 240, width - 20, 180);
  Vek_Compare_8 = option(panel8, "Vek_Compare_8", 10);
  ImgEnglish_7 = MakeLanguageSwitch(panel7, "ImgEnglish_7", true, width - 76, height - 50);
  ImgChinese_7 = MakeLanguageSwitch(panel7, "ImgChinese_7", false, width - 40, height - 50);
  ImgEnglish_8 = MakeLanguageSwitch(panel8, "ImgEnglish_8", true, width - 76, height - 50);
  ImgChinese_8 = MakeLanguageSwitch(panel8, "ImgChinese_8", false, width - 40, height - 50);

  // At 50 ms the reading progress is repainted up to twenty times a second while the timer is
  // enabled.
  Timer7.SetInterval(50);
  // The scores are installed for as long as this object is held, so it is kept in a member and not
  // in a local.
  readAlongScores_ = std::make_shared<TInstalledScores>();
  // Mode 7: the run's buttons in a row over the text, the learner's chart under it.
  WavChart_7 = new TWavChartBox(pages_[1].Panel);
  WavChart_7->setObjectName(QStringLiteral("WavChart_7"));
  page_.MakeLearnerZoomImages(7, WavChart_7);
  Vek_Start_7 = MakeButton(pages_[1].Panel, "Vek_Start_7", "开始", 10, 8);
  Vek_Compare_7 = MakeButton(pages_[1].Panel, "Vek_Compare_7", "对比", 120, 8);
  Vek_Play_7 = MakeButton(pages_[1].Panel, "Vek_Play_7", "回放", 230, 8);
  Vek_Stop_7 = MakeButton(pages_[1].Panel, "Vek_Stop_7", "停止", 340, 8);
  for (auto [button, caption] : {std::pair{Vek_RecLead_7, "跟读原声"}, {Vek_SongLead_7, "原声伴唱"}, {Vek_SongMusic_7, "伴奏录音"}}) {
    button->SetCaption(rtl::Gbk(caption));
    button->SetShowCaption(true);
  }
  // Mode 8: the chart in its panel, the run's buttons over the text.
  WavChart_8 = new TWavChartBox(PnlWavChart_8);
  WavChart_8->setObjectName(QStringLiteral("WavChart_8"));
  page_.MakeLearnerZoomImages(8, WavChart_8);
  Vek_Compare_8->SetCaption(rtl::Gbk("对比"));
  Vek_Compare_8->SetShowCaption(true);
  // option() made this button for the bottom row; in mode 8 it belongs with the run's buttons over
  // the text.
  Vek_Compare_8->move(340, 8);
  Vek_Start_8 = MakeButton(pages_[2].Panel, "Vek_Start_8", "背诵", 10, 8);
  Vek_Play_8 = MakeButton(pages_[2].Panel, "Vek_Play_8", "回放", 120, 8);
  Vek_Stop_8 = MakeButton(pages_[2].Panel, "Vek_Stop_8", "停止", 230, 8);

  // Binds a button to a handler that takes no sender. Buttons whose handler must know which one
  // was clicked are wired separately below.
  auto on = [this](TVekButton* button, void (TWholeTextModes::*handler)()) {
    button->OnClick = [this, handler](QObject*) { (this->*handler)(); };
  };
  // The plain tab and the music tab of a mode lead to the same handler, and the image tab does
  // too.
  for (TVekButton* tab : {pages_[1].Tab, pages_[1].MusicTab}) on(tab, &TWholeTextModes::Image_7HClick);
  for (TVekButton* tab : {pages_[2].Tab, pages_[2].MusicTab}) on(tab, &TWholeTextModes::Image_8HClick);
  pages_[1].ImageTab->OnClick = [this](QObject*) { Image_7HClick(); };
  pages_[2].ImageTab->OnClick = [this](QObject*) { Image_8HClick(); };
  on(Vek_Start_7, &TWholeTextModes::ImgStart_7Click);
  on(Vek_Compare_7, &TWholeTextModes::ImgCompare_7Click);
  on(Vek_Play_7, &TWholeTextModes::ImgPlayUserWav_7Click);
  on(Vek_Stop_7, &TWholeTextModes::ImgStop_7Click);
  on(ImgEnglish_7, &TWholeTextModes::ImgEnglish_7Click);
  on(ImgChinese_7, &TWholeTextModes::ImgChinese_7Click);
  // The three options share one handler, which tells them apart by the sender, so the sender is
  // passed on here.
  for (TVekButton* lead : {Vek_RecLead_7, Vek_SongLead_7, Vek_SongMusic_7})
    lead->OnClick = [this](QObject* sender) { ImgRecordLeadN_7Click(sender); };
  on(Vek_Start_8, &TWholeTextModes::ImgStart_8Click);
  on(Vek_Compare_8, &TWholeTextModes::ImgCompare_8Click);
  on(Vek_Play_8, &TWholeTextModes::ImgPlayUserWav_8Click);
  on(Vek_Stop_8, &TWholeTextModes::ImgStop_8Click);
  on(ImgEnglish_8, &TWholeTextModes::ImgEnglish_8Click);
  on(ImgChinese_8, &TWholeTextModes::ImgChinese_8Click);
  PBDisplay_7->OnPaint = [this](QObject*) { PBDisplay_7Paint(); };
  PbDisplay_8->OnPaint = [this](QObject*) { PbDisplay_8Paint(); };
  PBDisplay_7->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PBDisplay_7MouseDown(button, x, y);
  };
  PbDisplay_8->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PbDisplay_8MouseDown(button, x, y);
  };
  Timer7.SetOnTimer([this](rtl::TTimer*) { Timer7Timer(); });

  // Wraps a handler as a plain callable, so that the page's own mode buttons run the same code as
  // the panel's buttons and the two cannot drift apart.
  auto m = [this](void (TWholeTextModes::*handler)()) { return std::function<void()>([this, handler] { (this->*handler)(); }); };
  page_.ModeButtons(7).Play = m(&TWholeTextModes::ImgStart_7Click);
  page_.ModeButtons(7).Stop = m(&TWholeTextModes::ImgStop_7Click);
  page_.ModeButtons(7).Circle = m(&TWholeTextModes::ImgPlayUserWav_7Click);
  page_.ModeButtons(7).English = m(&TWholeTextModes::ImgEnglish_7Click);
  page_.ModeButtons(7).Chinese = m(&TWholeTextModes::ImgChinese_7Click);
  page_.ModeButtons(8).Play = m(&TWholeTextModes::ImgStart_8Click);
  page_.ModeButtons(8).Stop = m(&TWholeTextModes::ImgStop_8Click);
  page_.ModeButtons(8).Circle = m(&TWholeTextModes::ImgPlayUserWav_8Click);
  page_.ModeButtons(8).English = m(&TWholeTextModes::ImgEnglish_8Click);
  page_.ModeButtons(8).Chinese = m(&TWholeTextModes::ImgChinese_8Click);
}

// The run's buttons stay over the text; the lesson's recording options and the language
// switches keep to the panel's bottom row, the learner's chart just above them.
void TWholeTextModes::LayoutWholeTextPanels(int width, int height) {
  // A resize can only be laid out once the charts exist; before that the call does nothing.
  if (!WavChart_8) return;
  // A row with nothing shown gives its room to the chart.
  auto rowTop = [height](std::initializer_list<QWidget*> row) {
    for (QWidget* w : row)
      if (!w->isHidden()) return height - 44;
    // For a height of 600 a row with a visible button starts at 556, and an empty one at 600.
    // Everything above is measured from this value, so the chart and the text move down by 44.
    return height;
  };
  const int bottomRow7 = rowTop({Vek_RecLead_7, Vek_SongLead_7, Vek_SongMusic_7, ImgEnglish_7, ImgChinese_7});
  const int bottomRow8 = rowTop({ImgEnglish_8, ImgChinese_8});
  // The options a lesson offers close up from the left.
  int left = 10;
  // A hidden option is moved too but takes no room. With buttons 100 wide they stand at 10, 120
  // and 230; if the second is hidden, the third closes up to 120.
  for (TVekButton* option : {Vek_RecLead_7, Vek_SongLead_7, Vek_SongMusic_7}) {
    option->move(left, bottomRow7);
    if (!option->isHidden()) left += option->width() + 10;
  }
  for (auto [english, chinese, row] : {std::tuple{ImgEnglish_7, ImgChinese_7, bottomRow7},
                                       std::tuple{ImgEnglish_8, ImgChinese_8, bottomRow8}}) {
    english->move(width - 76, row + 2);
    chinese->move(width - 40, row + 2);
  }
  // The run's buttons in a row over the text, the upload button last; a panel too narrow
  // for the row takes the rest on a second one, and the text starts below it.
  auto topRow = [this, width](int mode, std::initializer_list<TVekButton*> row) {
    std::vector<TVekButton*> buttons(row);
    // The upload button belongs to the window and may be missing for a mode, so it joins the row
    // only when there is one.
    TVekButton* upload = window_.UploadButton(mode);
    if (upload) buttons.push_back(upload);
    int left = 10, top = 8;
    for (TVekButton* button : buttons) {
      if (button->isHidden()) continue;
      // With a width of 400 and four buttons of 100 by 34, three stand at 10, 120 and 230. The
      // fourth would end at 440, past 390, so it starts a second row at top 52. The test for left
      // > 10 keeps a button wider than the panel from wrapping when it is already first in its
      // row.
      if (left > 10 && left + button->width() > width - 10) {
        left = 10;
        top += button->height() + 10;
      }
      // This narrows the gap before the upload button from 10 to 6, after the wrapping test was
      // made with the full gap.
      if (button == upload && left > 10) left -= 4;  // it keeps closer to the run it sends
      button->move(left, top);
      left += button->width() + (button == upload ? 0 : 10);
    }
    // The last row's top plus a button height of 34 and a gap of 8: the text starts at 50 below
    // one row and at 94 below two.
    return top + 42;
  };
  const int textTop7 = topRow(7, {Vek_Start_7, Vek_Compare_7, Vek_Play_7, Vek_Stop_7});
  const int textTop8 = topRow(8, {Vek_Start_8, Vek_Play_8, Vek_Stop_8, Vek_Compare_8});
  // The chart is 130 high and ends 10 above the bottom row. With that row at 556 it covers 416 to
  // 546.
  WavChart_7->setGeometry(10, bottomRow7 - 140, width - 20, 130);
  // The viewport's height is the text's; where the text lies across it is the study
  // layout's, which centres it or moves it sideways.
  auto placeText = [](QWidget* outer, QWidget* inner, vcl::TPaintBox* box, int top, int bottom, int width) {
    // Only the viewport gets a new width. The inner panel and the paint box keep theirs and just
    // follow its height.
    outer->setGeometry(10, top, width - 20, bottom - top);
    inner->resize(inner->width(), outer->height());
    box->resize(box->width(), outer->height());
  };
  placeText(Panel_7_, Panel_7__, PBDisplay_7, textTop7, WavChart_7->y() - 10, width);
  PnlWavChart_8->setGeometry(10, bottomRow8 - 190, width - 20, 180);
  WavChart_8->setGeometry(PnlWavChart_8->rect());
  // The text takes the chart's room while a lesson without one hides it.
  const int textBottom = PnlWavChart_8->y() - 10 + (PnlWavChart_8->isVisibleTo(pages_[2].Panel) ? 0 : PnlWavChart_8->height());
  placeText(Panel_8_, Panel_8__, PbDisplay_8, textTop8, textBottom, width);
}

void TWholeTextModes::ShowRecitationChart(bool shown) {
  // The heights below are changed by a difference, so a second call with the same value must not
  // reach them, or the text would grow or shrink twice.
  if (PnlWavChart_8->isVisibleTo(pages_[2].Panel) == shown) return;
  const int h = shown ? -PnlWavChart_8->height() : PnlWavChart_8->height();
  // The three are nested, and the outer ones clip the inner, so all must change by the same
  // amount. The difference is the chart panel's height, taken away to make room for it or added
  // once it goes.
  for (QWidget* w : {Panel_8_, Panel_8__, static_cast<QWidget*>(PbDisplay_8)}) w->resize(w->width(), w->height() + h);
  PnlWavChart_8->setVisible(shown);
}

// ---- entering ----

void TWholeTextModes::EnterWholeText(int mode) {
  // Enters mode 7 or 8. The old panels are reset before StudyMode changes, and the pane is
  // arranged only after the panel is up and the font is set.
  TStudyState& s = StudyState();
  page_.ResetStudyPanels();
  s.StudyMode = static_cast<uint8_t>(mode);
  for (TVekButton* tab : mode == 7 ? std::array{pages_[1].Tab, pages_[1].MusicTab} : std::array{pages_[2].Tab, pages_[2].MusicTab}) {
    tab->SetActiveLight(true);
    // The tab of the mode now open is lit and disabled, so it cannot be clicked again to enter the
    // same mode a second time.
    tab->setEnabled(false);
  }
  page_.PrepareModeEntry();
  // Only recitation is scored against a read-along list, so mode 7 does without it.
  if (mode == 8) BuildReadAlongList();
  QWidget* panel = mode == 7 ? pages_[1].Panel : pages_[2].Panel;
  vcl::TPaintBox* box = mode == 7 ? PBDisplay_7 : PbDisplay_8;
  panel->show();
  panel->raise();
  page_.RaiseRoomPage();
  RefreshModeButtons(mode);
  box->Font.Name = "Times New Roman";
  box->Font.Height = s.TextFontHeight;
  page_.BindLearnerChart(mode, mode == 7 ? WavChart_7 : WavChart_8);
  ArrangeWholeTextPane(mode);
  page_.UpdateModeTabs();
  box->show();
  box->update();
  s.HintKind = static_cast<int16_t>(mode);
  page_.DisplayHint();
}

// Both layers on the one pane; the shown one is painted.
void TWholeTextModes::ArrangeWholeTextPane(int mode) {
  // Both modes share one scrollbar but have a pane each. Handing over the mode's pane is what lets
  // PaintWholeText recognise it as the one the layout belongs to.
  TPaintBoxPane& pane = mode == 7 ? WholeTextViews().Reading : WholeTextViews().Reciting;
  ArrangeTextPanes(pane, pane, WholeTextViews().Bar);
  UpdateTextScrollbar(StudyState().ShowLayers[1] ? 2 : 1);
}

void TWholeTextModes::Image_7HClick() {
  if (LessonIsOpen()) EnterWholeText(7);
}

// With no section chosen, a single sentence whose operation has type 5 and a target above 0 is
// enough to refuse the mode for the whole lesson. The refusal comes before EnterWholeText, so the
// current mode stays as it was.
void TWholeTextModes::Image_8HClick() {
  if (!LessonIsOpen()) return;
  if (StudyState().ShownSection == 0) {
    // The count is capped at the table's size, so a lesson with more sentences is checked only up
    // to there.
    const int32_t count = std::min<int32_t>(OpenLesson().SentenceCount, kLessonTableSlots);
    for (int32_t k = 1; k <= count; ++k) {
      const TOperationRecord op = OperationOf(k);
      if (op.Type() != 5 || op.Target() <= 0) continue;
      // A lesson recited by paragraphs is recited from its sections.
      ChiShowMessage(rtl::Gbk("请进入“全面学习”进行段落背诵。"));
      window_.HideModePopups();
      return;
    }
  }
  EnterWholeText(8);
}

// ---- the runs' starts ----

int32_t TWholeTextModes::LoadWholeTextSentence(int mode, bool bySentenceRecord) {
  // Finds the first entry that has a text item and a positive length, makes it the current
  // sentence and returns its number. When none qualifies it returns 0 and leaves the study state
  // untouched, so callers can use it as a test before they start a run.
  TStudyState& s = StudyState();
  const int32_t count = EntryCount();
  for (int32_t k = 1; k <= count; ++k) {
    const TSentenceEntry& e = EntryAt(k);
    const TTextItem* item = e.FirstItem1 != 0 ? TextItem(1, e.FirstItem1) : nullptr;
    if (!item) continue;
    int32_t start = item->Start, length = item->Length;
    // The span then comes from the sentence record and not from the text item, but the entry must
    // still have a text item to be considered.
    if (bySentenceRecord) {
      const TSentenceRecord* record = LessonSentence(k);
      if (!record) continue;
      start = record->Start;
      length = record->Length;
    }
    if (length <= 0) continue;
    s.CurStudyEntry = k;
    s.CurRecordSlot = mode == 7 ? e.ReadSlot : e.ReciteSlot;
    s.CurSentencePos = start;
    s.PlayBasePos = start;
    // An entry starting at 1000 with a length of 500 is current from 1000 up to the boundary 1500.
    s.NextBoundaryPos = start + length;
    // The time per character is asked for only after the new bounds are in place, as it concerns
    // the current sentence.
    s.CharTimeUnit = GetCurrentSentenceCharTime();
    return k;
  }
  return 0;
}

void TWholeTextModes::ImgStart_7Click() {
  TStudyState& s = StudyState();
  s.RecordingUploaded[1] = 0;
  // The call serves here as a check that there is something to play.
  if (LoadWholeTextSentence(7, false) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(1);
  // The entry goes back to 0 so that NextReadingSentence looks for the first playable sentence
  // itself and sets it up in full. The play state is set before that, as playback begins inside
  // the call.
  s.CurStudyEntry = 0;
  NextReadingSentence(false);
  RefreshModeButtons(7);
  PBDisplay_7->update();
}

// Runs through the sentences as ImgStart_7Click does, with the model's audio but under play state
// 4, and without resetting the upload mark.
void TWholeTextModes::ImgCompare_7Click() {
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

void TWholeTextModes::ImgPlayUserWav_7Click() {
  TStudyState& s = StudyState();
  if (LoadWholeTextSentence(7, false) == 0) return;
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(6);
  s.CurStudyEntry = 0;
  // True makes the run play the learner's recording of each sentence in place of the model's
  // audio. Which sentences are visited still depends on the model's text items.
  NextReadingSentence(true);
  RefreshModeButtons(7);
  PBDisplay_7->update();
}

// Besides halting playback this finishes a recording in progress and stops the progress timer.
// With PlayingFlag off, a click on a sentence is accepted again.
void TWholeTextModes::ImgStop_7Click() {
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
void TWholeTextModes::ImgRecordLeadN_7Click(QObject* Sender) {
  auto& u = UserSettings();
  auto& s = StudyState();
  // The other two buttons both switch RecLead7. Turning one choice on clears the other, while
  // turning it off leaves the other alone, so neither may be on.
  if (Sender == Vek_SongMusic_7) {
    s.SongMusic7 = !s.SongMusic7;
    if (s.SongMusic7) u.RecLead7 = 0;
  } else {
    u.RecLead7 = !u.RecLead7;
    if (u.RecLead7) s.SongMusic7 = 0;
  }
  RefreshModeButtons(7);
}

void TWholeTextModes::ImgStart_8Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen() || !Form3) return;
  s.RecordingUploaded[2] = 0;
  // With music the whole range plays while one take is recorded. Without it nothing is played; the
  // take is recorded alone and scored.
  if (const std::optional<TAudioSpan> music = LessonMusic()) {
    // Each sentence's old part is cleared first, so replay cannot join parts of an earlier
    // recitation to the new one.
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
    // A first value for where in the music the take begins; NoteReciteTakeStart replaces it with
    // one worked out from the play position.
    ReciteMusicAtTake = music->Start;
    PlayWavRange(music->Start, music->Start + music->Length);
    // The limit is the music's length divided by the rate factor and by 2: a length of 80000 with
    // a factor of 4 gives 10000. The factor is raised to at least 1 so that a zero cannot divide.
    StartRecordSegment(kMusicTakeSegment, music->Length / std::max(AudioSettings().PlayerRateFactor.load(), 1) / 2);
    RefreshModeButtons(8);
    window_.MusicFollowTimer().SetEnabled(true);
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
  // Old scores must go before the new take, because the pane keeps a sentence covered only until
  // it has its score.
  Form3->ClearScores();
  const TAudioSpan audio = LessonAudio(OpenLesson());
  // The take may last as long as the whole lesson's audio, not just the first sentence loaded
  // above.
  StartRecordSegment(kReciteTakeSegment, audio.Length / std::max(AudioSettings().PlayerRateFactor.load(), 1) / 2);
  ScrollToCurrentSentence();
  RefreshModeButtons(8);
  PbDisplay_8->update();
}

// Loading a sentence only tests that there is one; the run then starts from entry 0 with the
// model's audio, as in mode 7. NextReadingSentence picks the recitation slots by StudyMode.
void TWholeTextModes::ImgCompare_8Click() {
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

void TWholeTextModes::ImgPlayUserWav_8Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen() || !Form3) return;
  if (const std::optional<TAudioSpan> music = LessonMusic()) {
    // The learner's recitation from the first sentence's part to the last one's.
    const int32_t count = EntryCount();
    TSegFile* index = Form3->Recorder->SegFile();
    // A sentence counts as recorded only when its slot is found with an end above 0, so cleared or
    // unused slots do not stretch the span.
    auto take = [&](int32_t k, int32_t& start, int32_t& end) {
      return index && index->GetSegment(EntryAt(k).ReciteSlot, start, end) && end > 0;
    };
    int32_t from = 0, to = 0;
    // With no sentence recorded there is nothing to replay, and leaving here keeps the play state
    // unchanged.
    if (!SongTakeSpan(count, take, from, to)) return;
    s.PlayingFlag = true;
    s.PausedByUser = false;
    SetPlayState(8);
    // The parts are replayed as one stretch: the music take's segment is set to the span found and
    // then played once, with no stop between sentences.
    Form3->Recorder->SetSegment(kMusicTakeSegment, from, to);
    PlayRecording(kMusicTakeSegment);
    s.CurSentencePos = -1;
    s.NextBoundaryPos = 0;
    s.PlayRangeStart = music->Start;
    s.PlayRangeEnd = music->Start + music->Length;
    s.CurStudyEntry = 1;
    window_.MusicFollowTimer().SetEnabled(true);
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

void TWholeTextModes::ImgStop_8Click() { StopRecitation(true); }

// Also called by VoiceScoreDone8 once every sentence has its score; it passes false, as no tail is
// left to score.
void TWholeTextModes::StopRecitation(bool scoreTheRest) {
  TStudyState& s = StudyState();
  // This must be read before SetPlayState(10) below, which overwrites the state it depends on.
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
    // Whether a plain take was running is noted before RecState is set to 3; afterwards it could
    // no longer be told.
    const bool plainTake = recorder.CurSegNo() == kReciteTakeSegment && recorder.RecState == 1;
    recorder.RecState = 3;
    if (plainTake) {
      // The part said since the last chunk is scored too, else the last sentences
      // would stay covered.
      if (reciting && scoreTheRest) Form3->ScoreRecordingTail(BookListState().OpenBookList.Header.ListId, OpenLesson().LessonId);
      // A segment given now becomes the recorder's current one: the take's bounds first.
      const int32_t start = recorder.SegStart(), end = recorder.SegEnd();
      // The whole take is filed under the first sentence's recitation segment, with the bounds the
      // recorder had.
      if (EntryCount() >= 1) recorder.SetSegment(TakeSegment(EntryAt(1), TTakeSlot::Recitation), start, end);
    }
  }
  RefreshModeButtons(8);
  PbDisplay_8->update();
}

// ---- language ----

// English and Chinese exclude each other; the pane shows the one chosen, or nothing.
void TWholeTextModes::SwitchWholeTextLanguage(int mode, bool english) {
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
  // With both layers off this falls to layer 1, whose flag is then 0, so the box is hidden. When a
  // layer is on, the scrollbar is brought up to date for it before the box is shown.
  const int layer = layers[1] ? 2 : 1;
  if (!layers[static_cast<size_t>(layer - 1)]) {
    box->hide();
    return;
  }
  UpdateTextScrollbar(layer);
  box->show();
  box->update();
}

void TWholeTextModes::ImgEnglish_7Click() { SwitchWholeTextLanguage(7, true); }
void TWholeTextModes::ImgChinese_7Click() { SwitchWholeTextLanguage(7, false); }
void TWholeTextModes::ImgEnglish_8Click() { SwitchWholeTextLanguage(8, true); }
void TWholeTextModes::ImgChinese_8Click() { SwitchWholeTextLanguage(8, false); }

// ---- painting and following ----

void TWholeTextModes::PaintWholeText(int mode) {
  vcl::TPaintBox* box = mode == 7 ? PBDisplay_7 : PbDisplay_8;
  vcl::TCanvas& canvas = box->Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  // The background is cleared even if the text cannot be drawn, so no old picture is left behind.
  canvas.FillRect(vcl::TRect{0, 0, box->width(), box->height()});
  TPaintBoxPane& pane = mode == 7 ? WholeTextViews().Reading : WholeTextViews().Reciting;
  // The layout belongs to whichever pane was arranged last. If that is another mode's, its text
  // must not be painted here.
  if (PageViewState().TextPanes[0] != &pane) return;
  const int layer = StudyState().ShowLayers[1] ? 2 : 1;
  // A plain recitation keeps each sentence covered until it has its score.
  if (mode == 8 && !LessonMusic()) PaintHomeworkLayer(layer);
  else PaintTextLayer(layer);
}

void TWholeTextModes::PBDisplay_7Paint() { PaintWholeText(7); }
void TWholeTextModes::PbDisplay_8Paint() { PaintWholeText(8); }

void TWholeTextModes::Timer7Timer() {
  TStudyState& s = StudyState();
  // The timer may still tick after the learner has gone to another mode; such a tick paints
  // nothing.
  if (s.StudyMode != 7) return;
  const uint8_t state = GetPlayState();
  int32_t position = 0;
  // In state 3 progress follows the length recorded so far; in the other states listed it follows
  // the player. Both are offsets from PlayBasePos: a base of 12000 with 3000 done gives 15000.
  if (state == 3) {
    UpdateRecordPosition();
    position = s.PlayBasePos + VoiceState().RecordedLength;
  } else if (state == 1 || state == 4 || state == 5 || state == 6 || (state == 2 && UserSettings().ReadingMode7)) {
    GetPlayPosition();
    position = s.PlayBasePos + VoiceState().PlayPosition;
  } else {
    return;
  }
  // Progress is drawn over the English layer only.
  if (s.ShowLayers[0]) PaintReadingProgress(WholeTextViews().Reading, position);
}

// ---- recitation scores and the music ----

void TWholeTextModes::VoiceScoreDone8(TForm3* Sender) {
  if (!Sender) return;
  // Slots with a SentenceId of 0 are unused and skipped. The separate flag any keeps an empty
  // table from counting as fully scored and ending the recitation.
  bool any = false, all = true;
  for (int32_t k = 1; k <= kScoreTableSize; ++k) {
    const TSentenceScore& e = Sender->ScoreTable[static_cast<size_t>(k)];
    if (e.SentenceId == 0) continue;
    any = true;
    all = all && e.BestSum > 0;
  }
  // This comes before the scrolling below because stopping sets CurSentencePos to -1; the last
  // scored sentence then becomes current again and is brought into view.
  if (any && all) StopRecitation(false);
  const int32_t scored = Sender->LastScoreIndex;
  if (const TSentenceRecord* sentence = scored > 0 ? LessonSentence(scored) : nullptr) {
    StudyState().CurSentencePos = sentence->Start;
    ScrollToCurrentSentence();
  }
  PbDisplay_8->update();
}

void TWholeTextModes::NoteReciteTakeStart() {
  TStudyState& s = StudyState();
  GetPlayPosition();
  // The take begins with the buffer before the one the voice was heard in.
  const int32_t kept = 2 * static_cast<int32_t>(TAdvancedwavRec::kBufferBytes) * VoiceState().PositionScale / 4;
  // The result never lies before the music's start. With a range start of 1000, a play position of
  // 5000 and 8000 kept, the sum is -2000 and 1000 is used.
  ReciteMusicAtTake = std::max<int32_t>(s.PlayRangeStart, s.PlayRangeStart + VoiceState().PlayPosition - kept);
}

void TWholeTextModes::MixRecitationWithMusic() {
  if (!LessonIsOpen()) return;
  // The smaller of the two counts is used, so every sentence mixed has both a place in the lesson
  // and an entry slot.
  MixSongTakeWithMusic(OpenLesson(), std::min<int32_t>(OpenLesson().SentenceCount, EntryCount()), kMusicTakeSegment,
                       ReciteMusicAtTake);
}

// ---- whole-text picks ----

bool TWholeTextModes::PickWholeTextSentence(int X, int Y, int mode) {
  auto& s = StudyState();
  const int layer = s.ShowLayers[1] ? 2 : 1;
  // Items are placed in the layer's own coordinates, so the scroll offset is added: a click at 40
  // with the layer scrolled by 300 looks at 340.
  const int32_t y = Y + s.LayerScrollY[static_cast<size_t>(layer - 1)];
  const TTextItem* hit = nullptr;
  // The first item that holds the point wins. A click beside the text finds none and changes
  // nothing.
  for (int32_t n = 1; n <= LayerItemCount(layer) && !hit; ++n)
    if (TextItemHolds(*TextItem(layer, n), X, y)) hit = TextItem(layer, n);
  if (!hit) return false;
  // Mode 7 uses element 1 and mode 8 element 2, the same ones the Start handlers reset.
  s.RecordingUploaded[static_cast<size_t>(mode - 6)] = 0;
  // The sentence is found by the item's start, so a click on the Chinese layer leads to the same
  // sentence. A result below 1 is raised to 1.
  return SetUpWholeTextSentence(std::max<int32_t>(SentenceNumberAt(hit->Start), 1), mode, true);
}

// Starts at From and moves on to the first entry that has a text item and, if WithAudio is set, a
// positive length, so the sentence set up may be a later one. Past the last entry it returns
// false, having changed only DrillSentenceNo.
bool TWholeTextModes::SetUpWholeTextSentence(int32_t From, int mode, bool WithAudio) {
  auto& s = StudyState();
  DrillSentenceNo = From;
  const int32_t count = std::min<int32_t>(LessonState().BokInfos->GetLesson(s.CurLessonIndex).Study.EntryCount,
                                          StudySentenceCount());
  for (;; ++DrillSentenceNo) {
    if (DrillSentenceNo > count) return false;
    const int16_t first = EntryAt(DrillSentenceNo).FirstItem1;
    const TTextItem* it = TextItem(1, first);
    if (first > 0 && it && (!WithAudio || it->Length > 0)) break;
  }
  const TSentenceEntry& e = EntryAt(DrillSentenceNo);
  const TTextItem& item = *TextItem(1, e.FirstItem1);
  s.PlayingFlag = true;
  s.PausedByUser = false;
  SetPlayState(1);
  const int32_t factor = std::max<int32_t>(AudioSettings().RecorderRateFactor, 1);
  // The first divisor is a floating-point number, so nothing is cut off: a length of 88000 with a
  // factor of 2 gives 352, 4, 2 and at last 1.
  ClearWavChart(PageViewState().WavCharts[1], item.Length / 250.0 / 88 / 2 / factor);
  WholeTextSegment = mode == 7 ? e.ReadSlot : e.ReciteSlot;
  s.CurSentencePos = item.Start;
  s.PlayBasePos = item.Start;
  s.NextBoundaryPos = item.Start + item.Length;
  s.CharTimeUnit = GetCurrentSentenceCharTime();
  return true;
}

// Needs SetUpWholeTextSentence first, for the sentence number and its bounds. TakeSegment then
// gives the segment to record into, in place of the slot noted during setup.
void TWholeTextModes::RecordWholeTextSentence(int mode) {
  const auto& s = StudyState();
  WholeTextSegment = TakeSegment(EntryAt(DrillSentenceNo), mode == 7 ? TTakeSlot::Reading : TTakeSlot::Recitation);
  const int32_t factor = std::max<int32_t>(AudioSettings().RecorderRateFactor, 1);
  // A sentence spanning 40000 with a factor of 4 gives a limit of 5000.
  StartRecordSegment(WholeTextSegment, (s.NextBoundaryPos - s.CurSentencePos) / factor / 2);
}

void TWholeTextModes::PBDisplay_7MouseDown(Qt::MouseButton button, int X, int Y) {
  auto& s = StudyState();
  // Clicks count only while nothing runs, so a run must end or be stopped before another sentence
  // can be picked.
  if (s.PlayingFlag || button != Qt::LeftButton) return;
  if (!PickWholeTextSentence(X, Y, 7)) return;
  PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
  ScrollToCurrentSentence();
  Timer7.SetEnabled(true);
  UpdateOpButtons7();
  PBDisplay_7->update();
  ScrollToCurrentSentence();
}

void TWholeTextModes::PbDisplay_8MouseDown(Qt::MouseButton button, int X, int Y) {
  auto& s = StudyState();
  if (s.PlayingFlag || button != Qt::LeftButton || !LessonIsOpen()) return;
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  // A lesson with both of these flags above 0 does not start from a clicked sentence.
  if (lesson.Flags > 0 && lesson.PageFlags > 0) return;
  if (!PickWholeTextSentence(X, Y, 8)) return;
  // Recitation starts recording at once, whereas the same click in mode 7 plays the sentence
  // first.
  RecordWholeTextSentence(8);
  ScrollToCurrentSentence();
  UpdateOpButtons8();
  PbDisplay_8->update();
  ScrollToCurrentSentence();
}

// The recitation over the music has ended its one take: each sentence's part of it
// mixed with its part of the music.
void TWholeTextModes::EndRecitationOverMusic() {
  // The run is stopped before the mixing starts, so nothing is playing while the parts are made.
  StopTheRun(StudyState());
  MixRecitationWithMusic();
  window_.RefreshOperationBar();
  if (PbDisplay_8) PbDisplay_8->update();
}

// Moves the run on by one sentence: it finds the next entry with audio, makes it current and
// starts the playback asked for. Callers set CurStudyEntry to 0 to begin at the first sentence.
// When no entry is left, the run ends here.
void TWholeTextModes::NextReadingSentence(bool playRecording, bool recitationReading) {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  const int32_t count = LessonState().BokInfos->GetStudyBlock(s.CurLessonIndex).EntryCount;
  auto& entries = StudyRecordState().SentenceEntries;
  // The audio of entry n: its text item's, or in recitation's reading form its
  // sentence record's; none when it has no audio.
  auto audioOf = [&](int32_t n) -> std::optional<TAudioSpan> {
    // The lesson's count is not capped in this method, so a number past the entry table is turned
    // away here and counts as having no audio.
    if (n < 1 || n > static_cast<int32_t>(entries.size())) return std::nullopt;
    if (recitationReading) {
      const TSentenceRecord* record = LessonSentence(n);
      if (record && record->Length > 0) return TAudioSpan{record->Start, record->Length};
      return std::nullopt;
    }
    const int16_t item = entries[static_cast<size_t>(n - 1)].FirstItem1;
    const TTextItem* text = item != 0 ? TextItem(1, item) : nullptr;
    if (text && text->Length > 0) return TAudioSpan{text->Start, text->Length};
    return std::nullopt;
  };
  // The search uses the same test for audio as the lookup after it, so entries without audio are
  // passed over and do not end the run.
  s.CurStudyEntry = NextPlayableEntry(s.CurStudyEntry, count, [&](int32_t n) { return audioOf(n).has_value(); });
  const std::optional<TAudioSpan> audio = audioOf(s.CurStudyEntry);
  if (s.CurStudyEntry > count || !audio) {
    EndRun(recitationReading);
    return;
  }
  const TSentenceEntry& entry = entries[static_cast<size_t>(s.CurStudyEntry - 1)];
  const uint8_t mode = s.StudyMode;
  s.CurRecordSlot = mode == 8 ? entry.ReciteSlot : entry.ReadSlot;
  s.CurSentencePos = audio->Start;
  s.PlayBasePos = audio->Start;
  s.NextBoundaryPos = audio->Start + audio->Length;
  s.CharTimeUnit = GetCurrentSentenceCharTime();
  MarkCurrentSentence(true);
  if (recitationReading) {
    ClearWavChart(LearnerChart(), SentenceAxis());
    // The base moves back with the start, so positions stay true during the lead: after 20000
    // played, the position is exactly the sentence's start.
    s.PlayBasePos = audio->Start - kSilentLead;
    PlayWavRangeSilent(audio->Start - kSilentLead, s.NextBoundaryPos);
  } else if (!playRecording) {
    ClearWavChart(LearnerChart(), SentenceAxis());
    PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
  } else {
    // The answer is not used, so it does not decide whether the run goes on. The chart's axis
    // below comes from ScoreSegmentDuration and not from the model sentence's length.
    RecordingExists(s.CurRecordSlot);
    ClearWavChart(LearnerChart(), VoiceState().ScoreSegmentDuration);
    window_.AddDebugLine("RecordID " + std::to_string(s.CurRecordSlot));
    PlayRecording(s.CurRecordSlot);
  }
  ScrollToCurrentSentence();
  // The progress timer serves mode 7 only; its handler ignores other modes.
  if (mode == 7) Timer7.SetEnabled(true);
}

void TWholeTextModes::EndRun(bool recitationReading) {
  TStudyState& s = StudyState();
  const uint8_t mode = s.StudyMode;
  StopTheRun(s);
  if (mode == 7) Timer7.SetEnabled(false);
  window_.RefreshOperationBar();
  if (QWidget* pane = mode == 7 ? PBDisplay_7 : PbDisplay_8) pane->update();
  // A run in recitation's reading form ends quietly; the other runs also tell the window that the
  // homework run is over.
  if (recitationReading) return;
  window_.HomeworkRunEnded();
}

}  // namespace vizu
