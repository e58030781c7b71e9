// The operation page of page lessons (the printed page, played and clicked) and the
// whole-lesson overlay, in which the page lesson is studied in the sentence modes over
// a darkened picture of the window.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ExercisePage.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlendBitmaps.h"
#include "foundation/SkinPictures.h"
#include "foundation/SystemMsg.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "book/WavChartBox.h"
#include "foundation/StretchedPicture.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "mainwindow/MakeControl.h"

namespace vizu {

namespace {

// Turns clicks, buttons and typed answers on the printed page into playback, recording and
// usage-log calls, and carries the study area into an overlay and back. The constructor makes the
// controls with both timers off; InitMode12 then attaches the handlers and builds the overlay. A
// clicked sentence and the play button both lead to Timer14, whose ticks move the lit sentence
// along with the sound. They meet in StudyState: the handlers set PlayBasePos and PlayingFlag,
// while the tick compares the position with NextBoundaryPos and moves CurSentencePos.
constexpr vcl::TColor kHeardColor = 0x2F2FDF;
constexpr int kSnapshotAlpha = 150;

// A negative count becomes 0 and one above kLessonTableSlots is cut to it, so lesson data cannot
// push an item number past that limit.
int32_t PageItemCount() { return std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots); }

// Items are numbered from 1. Null comes back for 0, for a number past the count and for a slot
// that holds no group, so callers test the pointer.
const TExerciseGroup* PageItem(int32_t i) {
  return i >= 1 && i <= PageItemCount() ? LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get() : nullptr;
}

// Needs an open lesson; callers check LessonIsOpen() first.
const TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// update() only queues the paint. Where the page must be drawn before the next statement runs, the
// code calls repaint() instead.
void Repaint(QWidget* w) {
  if (w) w->update();
}

TVekButton* MakeFacedButton(QWidget* parent, const char* name, const char* faces, int left, int top) {
  auto* button = Make<TVekButton>(parent, name, left, top, 32, 32);
  LoadVekButtonFaces(*button, faces);
  return button;
}

}  // namespace

// The recording panel must already have its width, since the chart and zoom pictures are placed
// from it once, here. Timer15 gets no handler here, and InitMode12 sets Timer14's interval.
TPageLesson::TPageLesson(IStudyPage& page, IPageLessonWindow& window, const TPageLessonPanels& panels)
    : page_(page), window_(window), panels_(panels) {
  Timer14.SetEnabled(false);
  Timer15.SetEnabled(false);
  Timer14.SetOnTimer([this](rtl::TTimer*) { Timer14Timer(); });
  VekButton_play_12 = MakeFacedButton(panels_.OperationBottom, "VekButton_play_12", "play", 8, 14);
  VekButton_stop_12 = MakeFacedButton(panels_.OperationBottom, "VekButton_stop_12", "stop", 44, 14);
  VekButton_play_12->hide();
  VekButton_stop_12->hide();
  QWidget* record = panels_.Record;
  Label_Record = Make<QLabel>(record, "Label_Record", 10, 6, 200, 16);
  VekButton_Record_Start = MakeFacedButton(record, "VekButton_Record_Start", "record", 10, 100);
  VekButton_Record_Play = MakeFacedButton(record, "VekButton_Record_Play", "play", 46, 100);
  VekButton_Record_Stop = MakeFacedButton(record, "VekButton_Record_Stop", "stop", 82, 100);
  const int width = record->width();
  // With a panel 600 wide the chart runs from 130 to 550 and the zoom pictures start at 556, clear
  // of it.
  Chart_Record = Make<TWavChartBox>(record, "Chart_Record", 130, 6, width - 180, 128);
  const TZoomPicture recordZooms[] = {
      {&ImgZoomReset1D_Record, "ImgZoomReset1D_Record", "skin/zoomreset_over.png", 0, 0},
      {&ImgZoomReset1U_Record, "ImgZoomReset1U_Record", "skin/zoomreset_default.png", 0, 0},
      {&ImgZoomOut1D_Record, "ImgZoomOut1D_Record", "skin/zoomout_over.png", 0, 1},
      {&ImgZoomOut1U_Record, "ImgZoomOut1U_Record", "skin/zoomout_default.png", 0, 1},
      {&ImgZoomIn1D_Record, "ImgZoomIn1D_Record", "skin/zoomin_over.png", 0, 2},
      {&ImgZoomIn1U_Record, "ImgZoomIn1U_Record", "skin/zoomin_default.png", 0, 2},
  };
  // Both pictures of a zoom pair share one place; rows 0, 1 and 2 land at 6, 46 and 86 from the
  // top.
  for (const TZoomPicture& z : recordZooms) *z.image = MakeZoomPicture(record, z, width - 44, 6 + z.row * 40);
}

// The flag lives in shared memory, so a callback holding its own copy of the pointer can still
// read false after the members are gone.
TPageLesson::~TPageLesson() { *alive_ = false; }

// The handlers stored in page_ and in the controls capture this, so they must not be called once
// the object is destroyed. Needs the constructor's buttons and the panels' sizes.
void TPageLesson::InitMode12() {
  Timer14.SetInterval(200);
  VekButton_play_12->OnClick = [this](QObject*) { VekButton_play_12Click(); };
  VekButton_stop_12->OnClick = [this](QObject*) { VekButton_stop_12Click(); };
  auto m = [this](void (TPageLesson::*f)()) { return std::function<void()>([this, f] { (this->*f)(); }); };
  for (size_t mode : {12u, 14u}) {
    // Play and Pause share one handler because it toggles: the same click starts the lesson or
    // pauses it.
    page_.ModeButtons(static_cast<int>(mode)).Play = page_.ModeButtons(static_cast<int>(mode)).Pause = m(&TPageLesson::VekButton_play_12Click);
    page_.ModeButtons(static_cast<int>(mode)).Stop = m(&TPageLesson::VekButton_stop_12Click);
    page_.ModeButtons(static_cast<int>(mode)).Circle = m(&TPageLesson::Vek_Circle_12Click);
  }

  QObject::connect(panels_.Edit, &QLineEdit::returnPressed, panels_.Edit, [this] { Edit_Main_OpKeyDown(); });
  // textEdited fires for the user's edits only, not for setText() or clear(), so the handler can
  // rewrite the field without calling itself.
  QObject::connect(panels_.Edit, &QLineEdit::textEdited, panels_.Edit, [this] { Edit_Main_OpKeyUp(); });

  // The whole-lesson button sits at the page's bottom left, over the page.
  VekButton_Study_All =
      Make<TVekButton>(panels_.MainOp, "VekButton_Study_All", 8, panels_.MainOp->height() - 44, 32, 32);
  LoadVekButtonFaces(*VekButton_Study_All, "book");
  VekButton_Study_All->OnClick = [this](QObject*) { VekButton_Study_AllClick(); };

  // The overlay covers the whole work area; its frame keeps 50 / 30 pixels free around it.
  Panel_OP_Hide = Make<QWidget>(panels_.Work, "Panel_OP_Hide", 0, 0, panels_.Work->width(), panels_.Work->height());
  Panel_OP_Hide->hide();
  PaintBox_OP_Hide = Make<vcl::TPaintBox>(Panel_OP_Hide, "PaintBox_OP_Hide", 0, 0, panels_.Work->window()->width(), panels_.Work->window()->height());
  // The snapshot stays empty until the overlay is first opened, and until then nothing is drawn.
  PaintBox_OP_Hide->OnPaint = [this](QObject*) {
    if (!WindowSnapshot.Empty()) PaintBox_OP_Hide->Canvas().Draw(0, 0, WindowSnapshot);
  };
  Panel_OP = Make<QWidget>(panels_.Work, "Panel_OP", 50, 30, panels_.Work->width() - 100, panels_.Work->height() - 60);
  Panel_OP->hide();
  constexpr int kEdge = 6, kTop = 36;
  // The sizes given to the frame's parts here are provisional; layoutFrame below sets the real
  // ones.
  PaintBox_OP_Top = Make<vcl::TPaintBox>(Panel_OP, "PaintBox_OP_Top", 0, 0, Panel_OP->width(), kTop);
  PaintBox_OP_Left = Make<vcl::TPaintBox>(Panel_OP, "PaintBox_OP_Left", 0, kTop, kEdge, 10);
  PaintBox_OP_Right = Make<vcl::TPaintBox>(Panel_OP, "PaintBox_OP_Right", 0, kTop, kEdge, 10);
  PaintBox_OP_Bottom = Make<vcl::TPaintBox>(Panel_OP, "PaintBox_OP_Bottom", 0, 0, Panel_OP->width(), kEdge);
  Panel_OP_ = Make<QWidget>(Panel_OP, "Panel_OP_", kEdge, kTop, 10, 10);
  PaintBox_OP_Close = Make<vcl::TPaintBox>(PaintBox_OP_Top, "PaintBox_OP_Close", 0, 7, 20, 20);
  PaintBox_OP_Close->OnPaint = [this](QObject*) { PaintCloseCross(*PaintBox_OP_Close, vcl::clWhite); };
  PaintBox_OP_Close->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    PaintBox_OP_CloseClick();
  };
  VekButton_Full = Make<TVekButton>(PaintBox_OP_Top, "VekButton_Full", 0, 7, 20, 20);
  LoadVekButtonFaces(*VekButton_Full, "max");
  VekButton_Full->OnClick = [this](QObject*) { VekButton_FullClick(); };
  // The frame follows the panel's size; the edges are the dictionary panel's pictures.
  auto layoutFrame = [this] {
    // For a panel of 900 by 600 the side strips are 558 high (600 - 36 - 6) and the inner room is
    // 888 by 558.
    const int w = Panel_OP->width(), h = Panel_OP->height();
    PaintBox_OP_Top->setGeometry(0, 0, w, kTop);
    PaintBox_OP_Left->setGeometry(0, kTop, kEdge, h - kTop - kEdge);
    PaintBox_OP_Right->setGeometry(w - kEdge, kTop, kEdge, h - kTop - kEdge);
    PaintBox_OP_Bottom->setGeometry(0, h - kEdge, w, kEdge);
    Panel_OP_->setGeometry(kEdge, kTop, w - 2 * kEdge, h - kTop - kEdge);
  };
  layoutFrame();
  // The top strip's paint also lays out the frame, so code that resizes Panel_OP has to get this
  // strip painted. The lambda's copy needs only this, kTop and kEdge being constants, and stays
  // valid after InitMode12 returns.
  PaintBox_OP_Top->OnPaint = [this, layoutFrame](QObject*) {
    layoutFrame();
    PaintBox_OP_TopPaint();
  };
  PaintBox_OP_Left->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_OP_Left->Canvas(), *PaintBox_OP_Left, panels_.FrameLeft->Picture(), 0, 0, true);
  };
  PaintBox_OP_Right->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_OP_Right->Canvas(), *PaintBox_OP_Right, panels_.FrameRight->Picture(), 0, 0, true);
  };
  PaintBox_OP_Bottom->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_OP_Bottom->Canvas(), *PaintBox_OP_Bottom, panels_.FrameBottom->Picture(), 50, 50,
                          false);
  };
}

// The strokes keep a fifth of the box free at each side: in a 20 by 20 box they run from (4,4) to
// (16,16) and from (16,4) to (4,16).
void TPageLesson::PaintCloseCross(vcl::TPaintBox& box, vcl::TColor color) {
  vcl::TCanvas& c = box.Canvas();
  const int w = box.width(), h = box.height();
  c.Pen.Color = color;
  c.Pen.Width = 2;
  c.MoveTo(w / 5, h / 5);
  c.LineTo(w - w / 5, h - h / 5);
  c.MoveTo(w - w / 5, h / 5);
  c.LineTo(w / 5, h - h / 5);
}

// Clearing TimedStep is what makes StudyScriptRunning() false. Sound and the recording panel are
// left alone, so callers stop or close those themselves.
void TPageLesson::StopStudyScript() {
  OperationPanelState().TimedStep = 0;
  ScriptElapsed = 0;
  Timer15.SetEnabled(false);
}

// Without an open lesson the line is still written, with lesson id 0.
void TPageLesson::LogPageStep() {
  LogUsageAction(ProgramState().LoginAccount.UserID, BookListState().OpenBookList.Header.ListId,
                 LessonIsOpen() ? OpenLesson().LessonId : 0, StudyState().StudyMode, -1);
}

// ---- the page ----

void TPageLesson::PlayClickedPageRange(vcl::TPaintBox* Page) {
  TStudyState& s = StudyState();
  SetPlayState(10);
  StopAllPlayback();
  SetPlayState(0);
  window_.DimReaderPlay();
  VekButton_play_12->SetActiveLight(false);
  // Timer14 adds the player's position to this base, so it has to be the start of the range being
  // played.
  s.PlayBasePos = static_cast<int32_t>(s.PlayRangeStart);
  Page->repaint();
  HighlightPageSentence(s.CurSentencePos, static_cast<TPageColor>(kHeardColor));
  PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
  s.PausedByUser = false;
  s.PlayingFlag = true;
  window_.EnableReaderStop(true);
  VekButton_stop_12->setEnabled(true);
  Timer14.SetEnabled(true);
}

// HandlePageClick both classifies the click and leaves its details in the shared states, which the
// cases then read. The cases that act stop the timed script first, so its steps cannot go on
// beside the new action. Other results only repaint the page.
void TPageLesson::PaintBox_Main_OpMouseDown(Qt::MouseButton Button, int X, int Y) {
  TStudyState& s = StudyState();
  auto& op = OperationPanelState();
  if (Button == Qt::RightButton) {
    if (CancelPageDrag()) Repaint(panels_.Page);
    return;
  }
  if (Button != Qt::LeftButton) return;
  switch (HandlePageClick(X, Y)) {
    case kPageClickPlayRange:
      StopStudyScript();
      CloseRecordPanel();
      PlayClickedPageRange(panels_.Page);
      window_.UpdateOpButtonsList();
      LogPageStep();
      break;
    case kPageClickSectionShown:
      StopStudyScript();
      Timer14.SetEnabled(false);
      SetPageZoom(s.PageZoom);
      page_.TextScrollBar().SetPosition(0);
      window_.ClickFirstModeTab();
      panels_.Record->hide();
      LogPageStep();
      CloseRecordPanel();
      break;
    case kPageClickSubmitted:
      StopStudyScript();
      CloseRecordPanel();
      Timer14.SetEnabled(false);
      if (!op.ResultString.empty()) PostStudyResult(op.ResultString);
      LogPageStep();
      break;
    case kPageClickStopPlaying:
      StopStudyScript();
      Timer14.SetEnabled(false);
      // Cleared before UpdateOpButtonsList, which sets the buttons from the play state.
      s.PlayingFlag = false;
      StopAllPlayback();
      window_.UpdateOpButtonsList();
      VekButton_play_12->SetActiveLight(true);
      VekButton_stop_12->setEnabled(false);
      Repaint(panels_.Page);
      CloseRecordPanel();
      LogPageStep();
      break;
    case kPageClickStartRecording:
      StopStudyScript();
      StopAllPlayback();
      Timer14.SetEnabled(false);
      // All three values are taken over before the panel opens, so that it works on the clicked
      // item and not on that of an earlier take.
      RecordingSegment = op.RecordSegment;
      RecordingItem = op.RecordAnswerItem;
      RecordPanelItem = op.RecordOperation;
      OpenRecordPanel();
      LogPageStep();
      break;
    case kPageClickStopRecording:
      StopStudyScript();
      StopAllPlayback();
      Timer14.SetEnabled(false);
      CloseRecordPanel();
      LogPageStep();
      break;
    default:
      break;
  }
  Repaint(panels_.Page);
}

// Runs on each tick while the page plays. Short of the boundary it only draws progress within the
// sentence; at or past it, the light moves on to the sentence found at the current position.
void TPageLesson::Timer14Timer() {
  TStudyState& s = StudyState();
  GetPlayPosition();
  // PlayPosition counts from the start of the played range: base 12000 and position 800 give 12800
  // in the lesson's sound.
  const int32_t cur = s.PlayBasePos + VoiceState().PlayPosition;
  if (cur >= s.NextBoundaryPos) {
    // The old sentence goes back to black while CurSentencePos still names it; the lookup on the
    // next line may change that.
    HighlightPageSentence(s.CurSentencePos, static_cast<TPageColor>(vcl::clBlack));
    LocateSentenceAtPosition(cur);
    // With no sentence at this position nothing is lit, and CharTimeUnit keeps its earlier value.
    if (s.CurSentencePos > 0) {
      s.CharTimeUnit = GetCurrentSentenceCharTime();
      HighlightPageSentence(s.CurSentencePos, static_cast<TPageColor>(kHeardColor));
    }
  } else {
    PaintPageSentenceProgress(cur);
  }
  // In this reading mode playback is made to end at the current sentence's boundary, and the
  // repeat range becomes that sentence. Mode 14 shares the page's buttons but is left out here.
  if (s.StudyMode == 12 && UserSettings().ReadingMode1 && s.CurSentencePos > 0) {
    SetPlayEnd(s.NextBoundaryPos);
    s.RepeatStart = static_cast<int32_t>(s.CurSentencePos);
    s.RepeatEnd = static_cast<int32_t>(s.NextBoundaryPos);
  }
}

void TPageLesson::VekButton_play_12Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  StopStudyScript();
  // An open recording panel may be playing a take, so it is closed and the sound stopped before
  // the lesson is toggled.
  if (panels_.Record->isVisible()) {
    CloseRecordPanel();
    SetPlayState(10);
    StopAllPlayback();
    SetPlayState(0);
  }
  window_.ToggleLessonPlay(VekButton_stop_12);
  window_.UpdateOpButtonsList();
  // Read after the toggle, so the cursor timer runs when the click started playback and rests when
  // it paused it.
  Timer14.SetEnabled(s.PlayingFlag);
  Repaint(panels_.Page);
}

// Unlike a pause this rewinds: the base returns to the start of the lesson's audio and the current
// item to 1, and the item selections are cleared.
void TPageLesson::VekButton_stop_12Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  CloseRecordPanel();
  s.PlayBasePos = LessonAudio(OpenLesson()).Start;
  Timer14.SetEnabled(false);
  s.CurItemIndex = 1;
  s.PlayingFlag = false;
  window_.UpdateOpButtonsList();
  ClearItemSelections(0);
  Repaint(panels_.Page);
  VekButton_stop_12->setEnabled(false);
  s.PausedByUser = true;
  StopAllPlayback();
}

// The page plays the lesson round again at its end while the loop is on (the hub reads it).
void TPageLesson::Vek_Circle_12Click() {
  UserSettings().LoopFlag1 = UserSettings().LoopFlag1 ? 0 : 1;
  window_.UpdateOpButtonsList();
}

// ---- the page's answer edit ----

void TPageLesson::Edit_Main_OpKeyDown() {
  auto& op = OperationPanelState();
  if (!LessonIsOpen()) return;
  if (op.CurAnswerItem == 0 && op.CurScoreItem >= 1) {
    CommitExerciseEdit();  // a homework item's points; nothing more
    return;
  }
  const int32_t count = PageItemCount();
  if (count < 1) return;
  // Worked out before the commit, so the step does not depend on what CommitExerciseEdit leaves in
  // CurAnswerItem.
  int32_t next = op.CurAnswerItem + 1;
  CommitExerciseEdit();
  if (next > count) next = 1;
  op.CurAnswerItem = next;
  // next is within 1..count here, so the index is valid; an item without a stored result shows an
  // empty edit.
  const auto& result = StudyRecordState().ExerciseResults[static_cast<size_t>(next - 1)];
  panels_.Edit->setText(QString::fromStdString(rtl::GbkToUtf8(result ? result->AnswerText() : std::string())));
  // Painted at once, so the page is up to date before the visibility of the edit and the memo is
  // tested.
  panels_.Page->repaint();
  if (panels_.Edit->isVisible()) {
    panels_.Edit->setFocus();
  } else if (panels_.Memo->isVisible()) {
    panels_.Memo->setFocus();
  } else if (const TExerciseGroup* g = PageItem(next); g && g->Kind() >= -1) {
    const int pos = page_.TextScrollBar().Position();
    // Scrolls the edit's place towards the middle of the page. With the edit 600 pixels below the
    // page's top and a page 400 high, (600 - 200) / 12 adds 33 to the position; an edit above the
    // middle gives a negative step.
    page_.TextScrollBar().SetPosition((panels_.Edit->y() - panels_.Page->y() - panels_.Page->height() / 2) / 12 +
                                        pos);
  }
}

// Applies only to items whose Kind is above 1, where Kind bounds the number of choices. Just the
// text's last character counts, so typing c after A leaves C.
void TPageLesson::Edit_Main_OpKeyUp() {
  const TExerciseGroup* g = PageItem(OperationPanelState().CurAnswerItem);
  if (!g || g->Kind() <= 1) return;
  const QString text = panels_.Edit->text();
  const QChar typed = text.isEmpty() ? QChar() : text.back().toUpper();
  for (int c = 1; c <= std::min<int>(g->Kind(), TExerciseGroup::kChoiceCount); ++c) {
    // A choice's code is its letter's place in the alphabet: 2 gives 64 + 2 = 66, the letter B.
    // Code 0 marks an unused choice.
    const int code = PeekI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c));
    if (code != 0 && typed == QChar(64 + code)) {
      panels_.Edit->setText(typed);
      return;
    }
  }
  // Reached when the last character matches no choice, or when the text is empty.
  panels_.Edit->clear();
}

// ---- the whole-lesson overlay ----

void TPageLesson::VekButton_Study_AllClick() {
  if (!LessonIsOpen() || StudyScriptRunning()) return;
  // Grabbed before any overlay widget is shown, so the picture holds the work area as the user
  // last saw it.
  const QImage window = panels_.Work->grab().toImage();
  QImage black(window.size(), QImage::Format_RGB888);
  black.fill(Qt::black);
  WindowSnapshot.Assign(BlendBitmaps(black, window, kSnapshotAlpha));
  Timer14.SetEnabled(false);
  Panel_OP_Hide->setGeometry(panels_.Work->rect());
  PaintBox_OP_Hide->setGeometry(Panel_OP_Hide->rect());
  Panel_OP_Hide->show();
  Panel_OP_Hide->raise();
  SetPageZoom(StudyState().PageZoom);
  page_.TextScrollBar().SetPosition(0);
  // The overlay opens framed each time, even if it filled the window when it was closed.
  opFillsWindow_ = false;
  VekButton_Full->SetActiveLight(false);
  Panel_OP->setGeometry(50, 30, Panel_OP_Hide->width() - 100, Panel_OP_Hide->height() - 60);
  // The home position is saved only when the study area really moves; if it were already inside
  // the overlay, its geometry there would overwrite the one to return to.
  if (panels_.Operation->parentWidget() != Panel_OP_) {
    operationHome_ = panels_.Operation->geometry();
    panels_.Operation->setParent(Panel_OP_);
  }
  VekButton_Study_All->hide();
  Panel_OP->show();
  Panel_OP->raise();
  Repaint(PaintBox_OP_Top);
  panels_.Operation->setGeometry(Panel_OP_->rect());
  panels_.Operation->show();
  window_.ClickFirstModeTab();
  // Read before the hide, after which isVisible() would be false and the recording controls would
  // not be reset.
  const bool recording = panels_.Record->isVisible();
  panels_.Record->hide();
  LogPageStep();
  if (recording) {
    RecordingActive = 0;
    SetRecordButtons(false, false);
    Label_Record->clear();
    window_.AttachOperationPage();
  }
}

// Undoes the opening: followers and sound stop first, then the study area returns to its old
// parent and place, and the operation page comes to the front in mode 12.
void TPageLesson::PaintBox_OP_CloseClick() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  window_.StopModeFollowers();
  s.PlayingFlag = false;
  s.PausedByUser = true;
  Panel_OP->hide();
  Panel_OP_Hide->hide();
  StopAllPlayback();
  StopRecordingPlayback();
  if (s.ShownSection > 0) ShowLessonSection(0);
  // The study area goes back where it lives outside the overlay.
  if (panels_.Operation->parentWidget() == Panel_OP_) {
    // setParent() hides a widget in Qt, so the show() below is needed to bring the study area
    // back.
    panels_.Operation->setParent(panels_.Lessons);
    panels_.Operation->setGeometry(operationHome_);
    panels_.Operation->show();
  }
  SetPageZoom(s.PageZoom);
  window_.AttachOperationPage();
  for (int k = 1; k <= 10; ++k) window_.StudyPanel(k)->hide();
  VekButton_Study_All->show();
  panels_.MainOp->show();
  panels_.MainOp->raise();
  // Set before UpdateOpButtonsList, so the operation bar is refreshed with mode 12 already
  // current.
  s.StudyMode = 12;
  window_.UpdateOpButtonsList();
}

void TPageLesson::VekButton_FullClick() {
  if (opFillsWindow_) {
    opFillsWindow_ = false;
    VekButton_Full->SetActiveLight(false);
    Panel_OP->setGeometry(savedOpRect_);
  } else {
    // Saved before the geometry is overwritten; the rectangle has meaning only while
    // opFillsWindow_ is true.
    savedOpRect_ = Panel_OP->geometry();
    opFillsWindow_ = true;
    Panel_OP->setGeometry(panels_.Work->rect());
    VekButton_Full->SetActiveLight(true);
  }
  Repaint(PaintBox_OP_Top);
  panels_.Operation->setGeometry(Panel_OP_->rect());
}

void TPageLesson::PaintBox_OP_TopPaint() {
  PaintStretchedPicture(PaintBox_OP_Top->Canvas(), *PaintBox_OP_Top, panels_.FrameTop->Picture(), 100, 50, false);
  const int w = PaintBox_OP_Top->width();
  // The two boxes are placed from the strip's width on each paint, so they follow a resize: at
  // width 900 the close box is at 858 and the full-size button at 818.
  PaintBox_OP_Close->move(w - 42, 7);
  VekButton_Full->move(PaintBox_OP_Close->x() - 40, 7);
}

}  // namespace vizu
