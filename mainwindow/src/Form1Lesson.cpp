// The main window: entering a study mode and loading the lesson.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>
#include <vector>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/SkinPictures.h"
#include "foundation/SystemMsg.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Streams.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// The page view keeps pointers to the panes it draws in: these live as long as the window.
struct TForm1::TLessonViews {
  // The adapters are bound by dereferencing the widgets, so the panes, the scrollbar and the zoom
  // pictures named here must exist before the first call of LessonViews().
  explicit TLessonViews(TForm1& f)
      : Chinese1(*f.Reading().PbChinese_1),
        English1(*f.Reading().PbEnglish_1),
        MainOp(*f.PaintBox_Main_Op),
        Display9(*f.PageTests().PbDisplay_9),
        Display10(*f.PageTests().PbDisplay_10),
        OperationBar(*f.OpBar().VekScrollbar_Operation),
        EditMainOp(*f.Edit_Main_Op),
        MemoMainOp(*f.Memo_Main_Op),
        RecordZoom{TChartImageControl(*f.PageLesson().ImgZoomReset1D_Record), TChartImageControl(*f.PageLesson().ImgZoomReset1U_Record),
                   TChartImageControl(*f.PageLesson().ImgZoomOut1D_Record),   TChartImageControl(*f.PageLesson().ImgZoomOut1U_Record),
                   TChartImageControl(*f.PageLesson().ImgZoomIn1D_Record),    TChartImageControl(*f.PageLesson().ImgZoomIn1U_Record)} {}
  TPaintBoxPane Chinese1, English1, MainOp, Display9, Display10;
  TVekPageScrollbar OperationBar;
  TLineEditText EditMainOp;
  TMemoText MemoMainOp;
  // Reset down and up, zoom out down and up, zoom in down and up.
  std::array<TChartImageControl, 6> RecordZoom;
};

namespace {

int32_t UserId() { return ProgramState().LoginAccount.UserID; }

// Reads the record at CurLessonIndex with no check of its own, so it is meant for code that runs
// after a load has succeeded; a failed load sets that index to 0.
TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// A null widget is skipped, so a row of the tab table may name a control that was not created.
void SetShown(QWidget* w, bool shown) {
  if (w) w->setVisible(shown);
}

}  // namespace

// Gives the page view the same four adapters that EnterModeNow attaches for a page lesson, so the
// operation page can be attached again without entering the lesson anew.
void TForm1::AttachOperationPage() {
  TLessonViews& views = LessonViews();
  AttachPageView(&views.MainOp, &views.OperationBar, &views.EditMainOp, &views.MemoMainOp);
}

// Ties chart 1 to the recording panel's picture. The six zoom pictures are passed by position, so
// their order in RecordZoom must stay the order of these arguments.
void TForm1::BindRecordChart() {
  auto& zoom = LessonViews().RecordZoom;
  InitWavChart(PageViewState().WavCharts[1], PageLesson().Chart_Record->View, 0x0000FF, &zoom[0], &zoom[1], &zoom[2], &zoom[3],
               &zoom[4], &zoom[5]);
}

// Builds the adapters on first use and hands out the same set from then on. Building a second set
// would leave the page view with pointers into the one thrown away.
TForm1::TLessonViews& TForm1::LessonViews() {
  if (!lessonViews_) lessonViews_ = std::make_shared<TLessonViews>(*this);
  return *lessonViews_;
}

// Derives the zoom from the operation panel's width and the open lesson's page width, and leaves
// the old zoom when no lesson is open. The qualified call is needed: inside the class the bare
// name would find this method instead of the free function.
void TForm1::FitPageZoom() {
  if (!LessonIsOpen()) return;
  StudyState().PageZoom = vizu::FitPageZoom(Panel_Operation->width(), LessonState().PageWidth.Size);
}

// Reads the lesson at CurLessonIndex with its study records. Each failing path returns false with
// CurLessonIndex at 0, and the lesson column tests for that 0 to decide whether to leave the
// lesson page. The argument is not used.
bool TForm1::EnterCurBok_LoadFile(int) {
  auto& s = StudyState();
  std::string path;
  GetLessonBookFile(s.CurLessonIndex, path);
  // With no book file there is nothing to load, but the player is still reopened before the entry
  // is given up.
  if (path.empty()) {
    ReopenPlayer();
    s.CurLessonIndex = 0;
    return false;
  }
  s.CurBookFile = path;
  // Decides who may hold the file: if the player already has this very path open, it must close it
  // around the load; otherwise the lesson is read first and the player is pointed at the file
  // afterwards.
  const bool playersFile = Form3 && Form3->Player && Form3->Player->Filename == path;
  if (!playersFile) {
    if (!ReportLessonLoad(LoadLessonData(s.CurLessonIndex), s.CurLessonIndex)) {
      SetPlayFile(s.CurBookFile);
      s.CurLessonIndex = 0;
      return false;
    }
    LoadLessonStudy();
    SetPlayFile(s.CurBookFile);
  } else {
    // The player has the book open: it lets go of it while the lesson is read.
    Form3->Player->Close();
    // The player was closed just above, so both outcomes reopen it; a return without that would
    // leave the window with a closed player.
    if (!ReportLessonLoad(LoadLessonData(s.CurLessonIndex), s.CurLessonIndex)) {
      ReopenPlayer();
      s.CurLessonIndex = 0;
      return false;
    }
    ReopenPlayer();
    LoadLessonStudy();
  }
  AddDebugLine("Load ok");

  auto& records = StudyRecordState();
  const TStudyBlock& block = LessonState().BokInfos->GetStudyBlock(s.CurLessonIndex);
  // The stored count is capped by the array's size. A block that claims 120 entries over an array
  // of 100 gives a span of 100, so nothing past the end is touched.
  const size_t count = std::min<size_t>(block.EntryCount, records.SentenceEntries.size());
  const std::span<TSentenceEntry> entries(records.SentenceEntries.data(), count);
  // The span refers to the study records themselves, so slots emptied here are emptied in
  // SentenceEntries and not in a copy.
  if (const int32_t dropped = DropLostRecordSlots(entries, HasRecordSegment); dropped > 0)
    rtl::Log("lesson " + std::to_string(OpenLesson().LessonId) + ": " + std::to_string(dropped) +
             " recording slots emptied: their segments are gone or named twice");
  // Taken after the lost slots were dropped, so over these count entries the loaded copy starts
  // out equal to the cleaned ones. SentenceEntriesLoaded must have room for count entries.
  std::copy(entries.begin(), entries.end(), records.SentenceEntriesLoaded.begin());

  Lesson().TakeWordList();
  return true;
}

namespace {

// Who shows which tab, per kind of lesson: a data table, as the design gives it.
enum class TShow : uint8_t { Shown, Hidden, Unchanged, KindBelow2, KindBelow3, Kind3, Kind4 };
// One row gives a group of controls that follow the same rule, with one rule for each sort of
// lesson: plain, test and music.
struct TTabRow {
  std::vector<QWidget*> controls;
  TShow plain, test, music;
};

// Turns a rule into a visibility. False means the control is to be left as it is, and shown is
// then not written. For kind 2, KindBelow2 gives hidden and KindBelow3 gives shown.
bool Apply(TShow rule, int32_t kind, bool& shown) {
  switch (rule) {
    case TShow::Shown: shown = true; return true;
    case TShow::Hidden: shown = false; return true;
    case TShow::Unchanged: return false;
    case TShow::KindBelow2: shown = kind < 2; return true;
    case TShow::KindBelow3: shown = kind < 3; return true;
    case TShow::Kind3: shown = kind == 3; return true;
    case TShow::Kind4: shown = kind == 4; return true;
  }
  // Reached only by a value outside the enumerators, which then counts as Unchanged.
  return false;
}

}  // namespace

// Sets the window up for the lesson just loaded: the tab table first, then the stacking of the
// panels, then the study panels hidden and the tabs enabled. It reads the open lesson's record, so
// it must follow a successful load.
void TForm1::EnterCurBok_SetVisible() {
  auto& s = StudyState();
  const TLessonTabKind tabKind = LessonTabKind(OpenLesson());
  const int32_t kind = s.LessonKind;
  using enum TShow;
  // The kind matters only in the test column. A test lesson of kind 3 hides tabs 1 to 8, 9, 9A and
  // 10 and shows 10A alone of the mode tabs; kind 2 shows 9 alone, kind 4 shows 9A alone, and
  // kinds 0 and 1 show 1 to 10 without the A tabs.
  const std::vector<TTabRow> rows = {
      {{Lesson().VekButton_1_T, Lesson().VekButton_2_T, Lesson().VekButton_3_T, Lesson().VekButton_4_T, Lesson().VekButton_5_T, Lesson().VekButton_6_T, Lesson().VekButton_7_T,
        Lesson().VekButton_8_T},
       Shown, KindBelow2, Hidden},
      {{Lesson().VekButton_1A_T, Lesson().VekButton_2A_T, Lesson().VekButton_7A_T, Lesson().VekButton_8A_T}, Hidden, Hidden, Shown},
      {{Lesson().VekButton_12_T}, Unchanged, Hidden, Hidden},
      {{Lesson().VekButton_9_T}, Hidden, KindBelow3, Hidden},
      {{Lesson().VekButton_9A_T}, Hidden, Kind4, Hidden},
      {{Lesson().VekButton_10_T}, Hidden, KindBelow2, Hidden},
      {{Lesson().VekButton_10A_T}, Hidden, Kind3, Hidden},
      {{PageTests().Vek_Ans_9, PageTests().Vek_Ans_10}, Unchanged, KindBelow2, Unchanged},
      {{Reading().ImgEnglish_1, Reading().ImgChinese_1, Reading().ImgEnglish_2, Reading().ImgChinese_2, WholeText().ImgEnglish_7, WholeText().ImgChinese_7, WholeText().ImgEnglish_8,
        WholeText().ImgChinese_8},
       Shown, Shown, Hidden},
      {{Reading().Vek_RecLead_2, WholeText().Vek_RecLead_7}, Shown, Shown, Hidden},
      {{Reading().Vek_SongLead_2, Reading().Vek_SongMusic_2, WholeText().Vek_SongLead_7, WholeText().Vek_SongMusic_7}, Hidden, Hidden, Shown},
      {{WholeText().Vek_Compare_8}, Shown, Shown, Hidden},
  };
  for (const TTabRow& row : rows) {
    const TShow rule = tabKind == TLessonTabKind::Plain ? row.plain : tabKind == TLessonTabKind::Test ? row.test
                                                                                                       : row.music;
    bool shown = false;
    // An Unchanged row keeps the visibility its controls had from before this entry.
    if (!Apply(rule, kind, shown)) continue;
    for (QWidget* w : row.controls) SetShown(w, shown);
  }
  if (tabKind == TLessonTabKind::Test) PageTests().Vek_Handle_10->SetActiveLight(kind == 3);

  // Page 8's text takes the room of the wave chart when the chart goes, and gives it back.
  const bool chartShown = tabKind != TLessonTabKind::Music;
  WholeText().ShowRecitationChart(chartShown);

  Lesson().ShowWordTabs();
  Panel_Main->lower();
  // The start page is see-through: under the lesson page, not over it.
  Panel_Home->lower();
  // Hiding the ten study panels here lets the entry show just the one it picks, whichever mode the
  // last lesson was left in.
  for (int k = 1; k <= 10; ++k) StudyPanel(k)->hide();
  // The tab of the current page is kept disabled, so the one disabled by the last lesson must be
  // freed here; EnterModeNow then disables its own. VekButton_12_T is not in this list and keeps
  // its state.
  for (TVekButton* tab : {Lesson().VekButton_1_T, Lesson().VekButton_2_T, Lesson().VekButton_3_T, Lesson().VekButton_4_T, Lesson().VekButton_5_T, Lesson().VekButton_6_T,
                          Lesson().VekButton_7_T, Lesson().VekButton_8_T, Lesson().VekButton_9_T, Lesson().VekButton_10_T, Lesson().VekButton_11_T,
                          Lesson().VekButton_1A_T, Lesson().VekButton_2A_T, Lesson().VekButton_7A_T, Lesson().VekButton_8A_T, Lesson().VekButton_9A_T,
                          Lesson().VekButton_10A_T})
    tab->setEnabled(true);
  Panel_HomeWork->lower();
  // Must come after the table above, which would show these tabs again. This list does include
  // VekButton_12_T.
  if (s.EnglishUi && ClientSettings().ClientStyle != 7)
    for (TVekButton* tab : {Lesson().VekButton_1_T, Lesson().VekButton_2_T, Lesson().VekButton_3_T, Lesson().VekButton_4_T, Lesson().VekButton_5_T,
                            Lesson().VekButton_6_T, Lesson().VekButton_7_T, Lesson().VekButton_8_T, Lesson().VekButton_9_T, Lesson().VekButton_10_T,
                            Lesson().VekButton_11_T, Lesson().VekButton_12_T, Lesson().VekButton_1A_T, Lesson().VekButton_2A_T, Lesson().VekButton_7A_T,
                            Lesson().VekButton_8A_T, Lesson().VekButton_9A_T, Lesson().VekButton_10A_T})
      tab->hide();
}

// Counts nested entries, because EnterModeNow runs the message loop and a click may arrive in the
// middle. Held clicks are taken only when the outermost entry is done; by then the count is 0, so
// a lesson opened from there is an ordinary entry.
void TForm1::EnterMode(int Flag) {
  ++enteringLesson_;
  EnterModeNow(Flag);
  if (--enteringLesson_ == 0) TakeClicksAfterEntry();
}

// Keeps the lesson chosen while another is being entered. A later choice replaces an earlier one,
// so only the last is opened.
void TForm1::OpenLessonAfterEntry(int32_t lesson) {
  lessonAfterEntry_ = lesson;
  // A tab clicked before belongs to the lesson the learner has left.
  tabAfterEntry_ = nullptr;
  // The count lets TakeClicksAfterEntry see that newer clicks arrived while it was opening the
  // held lesson, in which case it drops its older tab.
  ++clicksDuringEntry_;
}

// Wraps the tabs' click handlers so that a click during an entry is remembered instead of run. It
// must be called after the handlers are set: a tab without one is passed over, and a handler
// assigned later would replace the wrapper.
void TForm1::HoldTabClicksDuringEntry() {
  const std::vector<TVekButton*> captions = Lesson().CaptionTabs();
  std::vector<vcl::TGraphicControl*> tabs(captions.begin(), captions.end());
  for (int k = 1; k <= 11; ++k) tabs.push_back(Lesson().VekImageButton_T[k]);
  for (vcl::TGraphicControl* tab : tabs) {
    if (!tab->OnClick) continue;
    // The old handler is moved into the closure before the new one is stored, so the wrapper calls
    // the original and not itself.
    tab->OnClick = [this, tab, click = std::move(tab->OnClick)](QObject* sender) {
      if (!EnteringLesson()) return click(sender);
      // Only the last tab is kept. A lesson chosen before it stays held too, and is opened first.
      tabAfterEntry_ = tab;
      ++clicksDuringEntry_;
    };
  }
}

// Enters the lesson at CurLessonIndex: loads it, shows continuous play as mode 1, then turns to
// the operation page for a page lesson or to page 9 or 10 for a test lesson. The later branches
// overwrite StudyMode, HintKind and the tab states set in the common part.
void TForm1::EnterModeNow(int Flag) {
  auto& s = StudyState();
  // Stays 0 if the load fails, so no lesson counts as entered until the file has been read.
  s.EnteredLesson = 0;
  LogUsageAction(UserId(), 0, 0, 0, 0);
  if (!EnterCurBok_LoadFile(Flag)) return;
  Web().Panel_LocalBooks->hide();

  // The maker goes: left visible behind the lesson, it would show through the page's
  // bare parts (its own button shows it again).
  Panel_Maker->lower();
  Panel_Maker->hide();
  // The zoom needs the page width of the lesson just loaded, so it cannot be worked out before the
  // load.
  FitPageZoom();
  SetPageZoom(s.PageZoom);
  s.EnteredLesson = s.CurLessonIndex;
  const TLessonRecord& lesson = OpenLesson();
  s.EnteredLessonId = lesson.LessonId;
  EnterCurBok_SetVisible();
  if (Panel_Operation->parentWidget() != Panel_Lessons) {
    // Qt hides a widget when its parent changes, so the panel has to be shown again explicitly.
    Panel_Operation->setParent(Panel_Lessons);
    Panel_Operation->show();
  }
  s.ShownSection = 0;
  s.ShownHomeworkItem = 0;
  s.RecordingUploaded = {};  // a new lesson's recordings may all be uploaded

  Lesson().AddLessonProgress(0);
  LogUsageAction(UserId(), 0, 0, 0, 0);
  Lesson().UpdateAverageRecordScore();
  Lesson().ResetStudyPanels();
  s.StudyMode = 1;
  OpBar().LayoutStudyPanes();
  BuildLessonHomeworkItems();
  Panel_HomeWork->hide();
  HomeworkState().CurrentHomeworkQuestion = -1;

  // Continuous play and role play of a page lesson show one language at a time.
  if (s.PageLayoutMode) {
    // If both language layers are saved as on for mode 1, the Chinese one is switched off and the
    // English one stays; the same goes for mode 6. This changes the saved settings themselves.
    auto& saved = UserSettings().SavedLayersByMode;
    for (int mode : {1, 6})
      if (saved[SavedEnglishLayerAt(mode)] && saved[SavedChineseLayerAt(mode)]) saved[SavedChineseLayerAt(mode)] = 0;
  }
  Lesson().PrepareModeEntry();

  // The first sentence that can be practised, from where the learner was last.
  const TStudyBlock& block = LessonState().BokInfos->GetStudyBlock(s.CurLessonIndex);
  const auto& entries = StudyRecordState().SentenceEntries;
  // Sentences are numbered from 1 while the entries start at 0, so sentence 3 looks at entries[2].
  // The size test stands before the index, and a sentence qualifies only with a non-zero
  // FirstItem1 and a Kind below 16.
  s.StudyCursor = FirstPractisableSentence(block.NewFlag, lesson.SentenceCount, [&entries](int32_t k) {
    const TSentenceRecord* sentence = LessonSentence(k);
    return k <= static_cast<int32_t>(entries.size()) && entries[static_cast<size_t>(k - 1)].FirstItem1 != 0 &&
           sentence && sentence->Kind < 16;
  });

  Lesson().VekButton_1_T->setEnabled(false);
  Lesson().VekButton_1A_T->setEnabled(false);
  Lesson().VekImageButton_T[1]->setEnabled(false);
  for (vcl::TPaintBox* box : {Reading().PbEnglish_1, Reading().PbChinese_1}) {
    box->Font.Name = "Times New Roman";
    box->Font.Height = s.TextFontHeight;
  }
  Panel_1->show();
  Panel_1->raise();
  Reading().UpdateOpButtons1();
  Reading().Vek_Stop_1->setEnabled(false);
  TLessonViews& views = LessonViews();
  ArrangeTextPanes(views.Chinese1, views.English1, views.OperationBar);
  Chrome().PnlTool->setVisible(IsRoomPageShown());
  RaiseRoomPage();
  // Going through 1 makes the move to 0 a real change of position even when the bar already stood
  // at 0.
  Charts().VekScrollbar_Noise_1->SetPosition(1);
  Charts().VekScrollbar_Noise_1->SetPosition(0);
  for (TVekScrollbar* bar : {Charts().VekScrollbar_Noise, Charts().VekScrollbar_Speed_1, Charts().VekScrollbar_Speed_, Charts().VekScrollbar_Speed_Homework})
    bar->SetPosition(0);
  Lesson().VekButton_Return->show();
  Lesson().VekButton_Return->raise();
  // The return button was raised just above, so the room page has to be brought back over it.
  if (IsRoomPageShown()) RaiseRoomPage();
  s.HintKind = 1;
  DisplayHint();
  SyncClassroomBook();
  LessonColumn().ShowLessonList();

  // This branch lays out the operation page and returns, so the reading and test layout below does
  // not run for a page lesson.
  if (IsFlagSet(lesson.PageFlags, 1)) {
    // A page lesson: the operation pane with the page and its recording panel.
    CurTestQuestion = 0;
    s.PlayingFlag = false;
    s.PlayState = 1;
    OperationPanelState().CurAnswerItem = 1;
    for (TVekButton* tab : {Lesson().VekButton_9_T, Lesson().VekButton_10_T, Lesson().VekButton_9A_T, Lesson().VekButton_10A_T}) tab->hide();
    Edit_Main_Op->clear();
    Memo_Main_Op->clear();
    s.StudyMode = 12;
    s.ListShowEnglish = true;
    Panel_1->hide();  // the reader panes lie over the operation area
    BindRecordChart();
    Panel_Main_Op->raise();
    Panel_Main_Op->show();
    PageLesson().VekButton_TimeQuery->setVisible(TPageLesson::ScriptStepCount() > 0);
    // Clicks delivered here arrive in the middle of the entry; the wrapped tabs and the lesson
    // column hold them until EnterMode ends.
    rtl::ProcessMessages();
    OpBar().VekScrollbar_Operation->SetPosition(0);
    UpdateOpButtonsList();
    AttachPageView(&views.MainOp, &views.OperationBar, &views.EditMainOp, &views.MemoMainOp);
    // The box was painted while the messages ran, before this lesson's page was laid on it.
    PaintBox_Main_Op->update();
    Lesson().Button3->Tag = 7;
    Lesson().UpdateModeTabs();
    Lesson().VekImageButton_T[10]->hide();
    Lesson().VekImageButton_T[9]->hide();
    // Without image tabs 9 and 10 the group moves 75 to the left, from 320 to 245, and the
    // right-hand panel below becomes 75 narrower, 310 instead of 385. The two pairs of numbers
    // belong together.
    Lesson().VekImageButton_T_2_->move(245, Lesson().VekImageButton_T_2_->y());
    Lesson().VekImageButton_T[11]->setVisible(s.BookHasWords && s.LessonKind < 2);
    Panel_Operation_Right_2->resize(310, Panel_Operation_Right_2->height());
    return;
  }

  Panel_Main_Op->lower();
  Panel_Main_Op->hide();
  Lesson().VekImageButton_T[10]->show();
  Lesson().VekImageButton_T[9]->show();
  Lesson().VekImageButton_T_2_->move(320, Lesson().VekImageButton_T_2_->y());
  Lesson().VekImageButton_T[11]->hide();
  Panel_Operation_Right_2->resize(385, Panel_Operation_Right_2->height());
  rtl::ProcessMessages();
  if (IsFlagSet(lesson.Flags, 1)) {
    // A test lesson opens its test page: page 10 for kind 3, else page 9.
    Lesson().VekButton_1_T->setEnabled(true);
    const bool page10 = s.LessonKind == 3;
    // The page's tab exists in three forms, two captions and one picture. They are disabled
    // together, so whichever form is shown marks the current page.
    const std::array<QWidget*, 3> pageTabs = page10 ? std::array<QWidget*, 3>{Lesson().VekButton_10_T, Lesson().VekButton_10A_T,
                                                                                Lesson().VekImageButton_T[10]}
                                                    : std::array<QWidget*, 3>{Lesson().VekButton_9_T, Lesson().VekButton_9A_T,
                                                                                Lesson().VekImageButton_T[9]};
    for (QWidget* tab : pageTabs) tab->setEnabled(false);
    Lesson().VekImageButton_T[1]->setEnabled(true);
    s.StudyMode = page10 ? 10 : 9;
    s.PlayState = page10 ? 0 : 1;
    OperationPanelState().CurAnswerItem = 0;
    OperationPanelState().CurPenGroup = 0;
    TPaintBoxPane& display = page10 ? views.Display10 : views.Display9;
    UpdateExerciseScrollbar(display, views.OperationBar);
    QWidget* page = page10 ? Panel_10 : Panel_9;
    Panel_1->hide();  // continuous play's panes and bar would stand under the test page
    page->show();
    page->raise();
    if (page10) UpdateOpButtons10(); else UpdateOpButtons9();
    OpBar().VekScrollbar_Operation->SetPosition(0);
    s.HintKind = page10 ? 10 : 9;
    DisplayHint();
    const auto& items = LessonState().ExerciseItems;
    const int32_t itemCount = LessonState().ExerciseCounts.ItemCount();
    // PendingItemId counts from 1, so item 5 is items[4], and a null item leaves the bar at 0. The
    // position is the item's top less 40, in steps of 12, plus 3: a top of 400 gives 360 / 12 + 3
    // = 33.
    if (PendingItemId >= 1 && PendingItemId < itemCount && items[static_cast<size_t>(PendingItemId - 1)])
      OpBar().VekScrollbar_Operation->SetPosition((items[static_cast<size_t>(PendingItemId - 1)]->Top() - 40) / 12 + 3);
    // Cleared whether or not the item was found, so the next test lesson does not jump to an old
    // item.
    PendingItemId = 0;
    if (page10) {
      s.PlayingFlag = true;
      s.PlayState = 1;
      OperationPanelState().CurAnswerItem = 1;
      PageTests().EditFill_10->clear();
      PageTests().PbDisplay_10->update();
      UpdateOpButtons10();
    }
    Lesson().VekImageButton_T[10]->show();
    Lesson().VekImageButton_T[9]->show();
    Lesson().VekImageButton_T_2_->move(320, Lesson().VekImageButton_T_2_->y());
    Panel_Operation_Right_2->resize(385, Panel_Operation_Right_2->height());
    Lesson().VekImageButton_T[11]->hide();
  } else {
    // A reading lesson has no test tabs, so it goes back to the narrow layout, 245 and 310, that
    // the page lesson uses.
    Lesson().VekImageButton_T[10]->hide();
    Lesson().VekImageButton_T[9]->hide();
    Lesson().VekImageButton_T_2_->move(245, Lesson().VekImageButton_T_2_->y());
    Panel_Operation_Right_2->resize(310, Panel_Operation_Right_2->height());
    Lesson().VekImageButton_T[11]->setVisible(s.BookHasWords && s.LessonKind < 2);
  }

  CurTestQuestion = 0;
  if (PendingFullScreen) {
    // Cleared before the tool bar goes, so the request serves one entry.
    PendingFullScreen = false;
    ShowToolBar(false);
  }
  Lesson().Button3->Tag = 7;
  Lesson().UpdateModeTabs();
}

}  // namespace vizu
