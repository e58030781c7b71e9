// The main window: the operation page of page lessons (the printed page, played and
// clicked) and the whole-lesson overlay, in which the page lesson is studied in the
// sentence modes over a darkened picture of the window.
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
#include "mainwindow/Form1.h"
#include "mainwindow/PageTests.h"
#include "foundation/StretchedPicture.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "mainwindow/MakeControl.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"

namespace vizu {

namespace {

constexpr vcl::TColor kHeardColor = 0x2F2FDF;
constexpr int kSnapshotAlpha = 150;

// Clamped to the table's size, so a bad count can neither go negative nor lead PageItem past the
// slots.
int32_t PageItemCount() { return std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots); }

// Item numbers start at 1. Zero and numbers past the count give null, and a slot within the count
// may be empty too, so the result has to be tested in each case.
const TExerciseGroup* PageItem(int32_t i) {
  return i >= 1 && i <= PageItemCount() ? LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get() : nullptr;
}

const TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

void Repaint(QWidget* w) {
  if (w) w->update();
}

}  // namespace

// Wires the page's buttons and answer edit, then builds the whole-lesson overlay hidden. The
// overlay has two layers: a full-size panel that paints the darkened snapshot, and above it the
// framed panel whose inner area Panel_OP_ takes over Panel_Operation while the overlay is open.
void TForm1::InitMode12() {
  Timer14.SetInterval(200);
  VekButton_play_12->OnClick = [this](QObject*) { VekButton_play_12Click(); };
  VekButton_stop_12->OnClick = [this](QObject*) { VekButton_stop_12Click(); };
  auto m = [this](void (TForm1::*f)()) { return std::function<void()>([this, f] { (this->*f)(); }); };
  // Modes 12 and 14 use the same handlers. Play and pause are one function because it toggles.
  for (size_t mode : {12u, 14u}) {
    ModeButtons[mode].Play = ModeButtons[mode].Pause = m(&TForm1::VekButton_play_12Click);
    ModeButtons[mode].Stop = m(&TForm1::VekButton_stop_12Click);
    ModeButtons[mode].Circle = m(&TForm1::Vek_Circle_12Click);
  }

  QObject::connect(Edit_Main_Op, &QLineEdit::returnPressed, this, [this] { Edit_Main_OpKeyDown(); });
  // textEdited reports the user's typing but not setText, so Edit_Main_OpKeyUp can rewrite the
  // text without calling itself again.
  QObject::connect(Edit_Main_Op, &QLineEdit::textEdited, this, [this] { Edit_Main_OpKeyUp(); });

  // The whole-lesson button sits at the page's bottom left, over the page.
  VekButton_Study_All =
      Make<TVekButton>(Panel_Main_Op, "VekButton_Study_All", 8, Panel_Main_Op->height() - 44, 32, 32);
  LoadVekButtonFaces(*VekButton_Study_All, "book");
  VekButton_Study_All->OnClick = [this](QObject*) { VekButton_Study_AllClick(); };

  // The overlay covers the whole work area; its frame keeps 50 / 30 pixels free around it.
  Panel_OP_Hide = Make<QWidget>(Work_Panel, "Panel_OP_Hide", 0, 0, Work_Panel->width(), Work_Panel->height());
  Panel_OP_Hide->hide();
  PaintBox_OP_Hide = Make<vcl::TPaintBox>(Panel_OP_Hide, "PaintBox_OP_Hide", 0, 0, width(), height());
  PaintBox_OP_Hide->OnPaint = [this](QObject*) {
    // Nothing is drawn until VekButton_Study_AllClick has taken a snapshot.
    if (!WindowSnapshot.Empty()) PaintBox_OP_Hide->Canvas().Draw(0, 0, WindowSnapshot);
  };
  Panel_OP = Make<QWidget>(Work_Panel, "Panel_OP", 50, 30, Work_Panel->width() - 100, Work_Panel->height() - 60);
  Panel_OP->hide();
  constexpr int kEdge = 6, kTop = 36;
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
    const int w = Panel_OP->width(), h = Panel_OP->height();
    PaintBox_OP_Top->setGeometry(0, 0, w, kTop);
    PaintBox_OP_Left->setGeometry(0, kTop, kEdge, h - kTop - kEdge);
    PaintBox_OP_Right->setGeometry(w - kEdge, kTop, kEdge, h - kTop - kEdge);
    PaintBox_OP_Bottom->setGeometry(0, h - kEdge, w, kEdge);
    // The inner area is what the edges leave. A panel of 900 by 600 gives a top edge 36 high, side
    // edges of 6 by 558, a bottom edge 6 high and an inner area of 888 by 558.
    Panel_OP_->setGeometry(kEdge, kTop, w - 2 * kEdge, h - kTop - kEdge);
  };
  layoutFrame();
  PaintBox_OP_Top->OnPaint = [this, layoutFrame](QObject*) {
    layoutFrame();
    PaintBox_OP_TopPaint();
  };
  PaintBox_OP_Left->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_OP_Left->Canvas(), *PaintBox_OP_Left, Image_Dict_L->Picture(), 0, 0, true);
  };
  PaintBox_OP_Right->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_OP_Right->Canvas(), *PaintBox_OP_Right, Image_Dict_R->Picture(), 0, 0, true);
  };
  PaintBox_OP_Bottom->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_OP_Bottom->Canvas(), *PaintBox_OP_Bottom, Image_Dict_B->Picture(), 50, 50,
                          false);
  };
}

// Draws the two diagonals with a margin of a fifth of the box. In a box of 20 by 20 they run from
// (4,4) to (16,16) and from (16,4) to (4,16).
void TForm1::PaintCloseCross(vcl::TPaintBox& box, vcl::TColor color) {
  vcl::TCanvas& c = box.Canvas();
  const int w = box.width(), h = box.height();
  c.Pen.Color = color;
  c.Pen.Width = 2;
  c.MoveTo(w / 5, h / 5);
  c.LineTo(w - w / 5, h - h / 5);
  c.MoveTo(w - w / 5, h / 5);
  c.LineTo(w / 5, h - h / 5);
}

void TForm1::HighlightPageSentence(int32_t position, vcl::TColor color) {
  vizu::HighlightPageSentence(position, static_cast<TPageColor>(color));
}

// Puts the timed script back to its first step with no time elapsed and stops its timer. The
// page's click and play handlers call it first, so that a running script does not go on beside the
// learner's own action.
void TForm1::StopStudyScript() {
  OperationPanelState().TimedStep = 0;
  ScriptElapsed = 0;
  Timer15.SetEnabled(false);
}

// Logs the step under the current study mode; with no lesson open the lesson id is 0.
// HandlePageClick's cases that move the study on call it once each.
void TForm1::LogPageStep() {
  LogUsageAction(ProgramState().LoginAccount.UserID, BookListState().OpenBookList.Header.ListId,
                 LessonIsOpen() ? OpenLesson().LessonId : 0, StudyState().StudyMode, -1);
}

// ---- the page ----

void TForm1::PlayClickedPageRange(vcl::TPaintBox* Page) {
  TStudyState& s = StudyState();
  // State 10 is in force while the old sound stops and state 0 is set before the new one starts.
  // Stopping after the change to 0 would make the end of the old sound look like part of the new
  // run.
  SetPlayState(10);
  StopAllPlayback();
  SetPlayState(0);
  Reading().Vek_Play_1->SetActiveLight(false);
  VekButton_play_12->SetActiveLight(false);
  s.PlayBasePos = static_cast<int32_t>(s.PlayRangeStart);
  // repaint draws before it returns, so the highlight that follows lands on the fresh page. A
  // queued update would draw the page later, over the highlight.
  Page->repaint();
  HighlightPageSentence(s.CurSentencePos, kHeardColor);
  PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
  s.PausedByUser = false;
  s.PlayingFlag = true;
  Reading().Vek_Stop_1->setEnabled(true);
  VekButton_stop_12->setEnabled(true);
  Timer14.SetEnabled(true);
}

// Hands a left click to HandlePageClick, which changes the page's state and returns what the
// window has to do about it. A right click can only cancel a drag. Except in the default case,
// each outcome stops the study script first, and the page is repainted at the end whatever the
// outcome was.
void TForm1::PaintBox_Main_OpMouseDown(Qt::MouseButton Button, int X, int Y) {
  TStudyState& s = StudyState();
  auto& op = OperationPanelState();
  if (Button == Qt::RightButton) {
    if (CancelPageDrag()) Repaint(PaintBox_Main_Op);
    return;
  }
  if (Button != Qt::LeftButton) return;
  switch (HandlePageClick(X, Y)) {
    case kPageClickPlayRange:
      StopStudyScript();
      CloseRecordPanel();
      PlayClickedPageRange(PaintBox_Main_Op);
      UpdateOpButtonsList();
      LogPageStep();
      break;
    case kPageClickSectionShown:
      StopStudyScript();
      Timer14.SetEnabled(false);
      // The shown section starts from the top: the zoom is applied again and the scrollbar goes to
      // 0 before the click on the tab enters continuous play for the section.
      SetPageZoom(s.PageZoom);
      VekScrollbar_Operation->SetPosition(0);
      VekButton_1_T->Click();
      Panel_Record->hide();
      LogPageStep();
      CloseRecordPanel();
      break;
    case kPageClickSubmitted:
      StopStudyScript();
      CloseRecordPanel();
      Timer14.SetEnabled(false);
      // An empty result is not posted, though the step is logged all the same.
      if (!op.ResultString.empty()) PostStudyResult(op.ResultString);
      LogPageStep();
      break;
    case kPageClickStopPlaying:
      StopStudyScript();
      Timer14.SetEnabled(false);
      s.PlayingFlag = false;
      StopAllPlayback();
      UpdateOpButtonsList();
      VekButton_play_12->SetActiveLight(true);
      VekButton_stop_12->setEnabled(false);
      Repaint(PaintBox_Main_Op);
      CloseRecordPanel();
      LogPageStep();
      break;
    case kPageClickStartRecording:
      StopStudyScript();
      StopAllPlayback();
      Timer14.SetEnabled(false);
      // The three targets are copied from the page's state before the panel opens, so that the
      // recording belongs to the item just clicked.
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
  Repaint(PaintBox_Main_Op);
}

// Follows the sound on the page. The place is the base plus the play position: base 10000 and
// position 2500 give 12500. With the boundary at 12000 the old sentence goes back to black and the
// one at 12500 is located and coloured; below the boundary just the progress inside the sentence
// is painted.
void TForm1::Timer14Timer() {
  TStudyState& s = StudyState();
  GetPlayPosition();
  const int32_t cur = s.PlayBasePos + VoiceState().PlayPosition;
  if (cur >= s.NextBoundaryPos) {
    HighlightPageSentence(s.CurSentencePos, vcl::clBlack);
    LocateSentenceAtPosition(cur);
    if (s.CurSentencePos > 0) {
      // The time per character belongs to the sentence just located, so it is computed after
      // LocateSentenceAtPosition has set the current one. The progress painting of later ticks
      // goes on from there.
      s.CharTimeUnit = GetCurrentSentenceCharTime();
      HighlightPageSentence(s.CurSentencePos, kHeardColor);
    }
  } else {
    PaintPageSentenceProgress(cur);
  }
  // With this option on in mode 12, play is cut at the end of the current sentence instead of the
  // range's end, and the sentence's start and end are kept as the bounds for a repeat.
  if (s.StudyMode == 12 && UserSettings().ReadingMode1 && s.CurSentencePos > 0) {
    SetPlayEnd(s.NextBoundaryPos);
    s.RepeatStart = static_cast<int32_t>(s.CurSentencePos);
    s.RepeatEnd = static_cast<int32_t>(s.NextBoundaryPos);
  }
}

void TForm1::VekButton_play_12Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  StopStudyScript();
  // An open record panel means that a take or its replay may be running. It is closed and the
  // sound stopped with the state back at 0 before ToggleLessonPlay flips the playing flag.
  if (Panel_Record->isVisible()) {
    CloseRecordPanel();
    SetPlayState(10);
    StopAllPlayback();
    SetPlayState(0);
  }
  Reading().ToggleLessonPlay(VekButton_stop_12);
  UpdateOpButtonsList();
  // The flag is read after the toggle, so the same line starts the timer on play and stops it on
  // pause.
  Timer14.SetEnabled(s.PlayingFlag);
  Repaint(PaintBox_Main_Op);
}

// Ends play and goes back to the lesson's start, the first item and no selections. PausedByUser is
// set before the playback is stopped, so whatever hears the end can tell a stop by the learner
// from the sound running out.
void TForm1::VekButton_stop_12Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  CloseRecordPanel();
  s.PlayBasePos = LessonAudio(OpenLesson()).Start;
  Timer14.SetEnabled(false);
  s.CurItemIndex = 1;
  s.PlayingFlag = false;
  UpdateOpButtonsList();
  ClearItemSelections(0);
  Repaint(PaintBox_Main_Op);
  VekButton_stop_12->setEnabled(false);
  s.PausedByUser = true;
  StopAllPlayback();
}

// The page plays the lesson round again at its end while the loop is on (the hub reads it).
void TForm1::Vek_Circle_12Click() {
  UserSettings().LoopFlag1 = UserSettings().LoopFlag1 ? 0 : 1;
  UpdateOpButtonsList();
}

// ---- the page's answer edit ----

void TForm1::Edit_Main_OpKeyDown() {
  auto& op = OperationPanelState();
  if (!LessonIsOpen()) return;
  // No answer item but a score item means that the edit holds points, not an answer.
  if (op.CurAnswerItem == 0 && op.CurScoreItem >= 1) {
    CommitExerciseEdit();  // a homework item's points; nothing more
    return;
  }
  const int32_t count = PageItemCount();
  if (count < 1) return;
  // Worked out before the commit, so the step does not depend on what the commit does to
  // CurAnswerItem. With 5 items, item 5 gives 6, which wraps to 1.
  int32_t next = op.CurAnswerItem + 1;
  CommitExerciseEdit();
  if (next > count) next = 1;
  op.CurAnswerItem = next;
  const auto& result = StudyRecordState().ExerciseResults[static_cast<size_t>(next - 1)];
  // An item not answered yet has no result and starts with an empty edit.
  Edit_Main_Op->setText(QString::fromStdString(rtl::GbkToUtf8(result ? result->AnswerText() : std::string())));
  // The page is drawn at once for the new item, so the visibility tests below see the edits as
  // they stand after that paint.
  PaintBox_Main_Op->repaint();
  if (Edit_Main_Op->isVisible()) {
    Edit_Main_Op->setFocus();
  } else if (Memo_Main_Op->isVisible()) {
    Memo_Main_Op->setFocus();
  } else if (const TExerciseGroup* g = PageItem(next); g && g->Kind() >= -1) {
    // Neither edit is in view, so the page is scrolled to bring the item towards the middle. With
    // the edit at 900, the page at 0 and a page height of 600, (900 - 0 - 300) / 12 moves the
    // scrollbar on by 50.
    const int pos = VekScrollbar_Operation->Position();
    VekScrollbar_Operation->SetPosition((Edit_Main_Op->y() - PaintBox_Main_Op->y() - PaintBox_Main_Op->height() / 2) / 12 +
                                        pos);
  }
}

// Keeps the answer of a choice item to one valid letter. The last character typed replaces the
// earlier ones: after "A", typing "b" leaves "B" if B is among the choices; otherwise the edit is
// emptied. Items of kind 1 or less take free text and are left alone.
void TForm1::Edit_Main_OpKeyUp() {
  const TExerciseGroup* g = PageItem(OperationPanelState().CurAnswerItem);
  if (!g || g->Kind() <= 1) return;
  const QString text = Edit_Main_Op->text();
  const QChar typed = text.isEmpty() ? QChar() : text.back().toUpper();
  for (int c = 1; c <= std::min<int>(g->Kind(), TExerciseGroup::kChoiceCount); ++c) {
    const int code = PeekI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c));
    // A choice's code counts from 1 for A, since 64 + 1 is the character code of "A". Code 0 marks
    // a choice that is not there and must not match "@".
    if (code != 0 && typed == QChar(64 + code)) {
      Edit_Main_Op->setText(typed);
      return;
    }
  }
  Edit_Main_Op->clear();
}

// ---- the whole-lesson overlay ----

void TForm1::VekButton_Study_AllClick() {
  if (!LessonIsOpen() || StudyScriptRunning()) return;
  // The picture must be taken before the overlay's panels are shown, or they would appear in their
  // own background.
  const QImage window = Work_Panel->grab().toImage();
  QImage black(window.size(), QImage::Format_RGB888);
  black.fill(Qt::black);
  WindowSnapshot.Assign(BlendBitmaps(black, window, kSnapshotAlpha));
  Timer14.SetEnabled(false);
  Panel_OP_Hide->setGeometry(Work_Panel->rect());
  PaintBox_OP_Hide->setGeometry(Panel_OP_Hide->rect());
  Panel_OP_Hide->show();
  Panel_OP_Hide->raise();
  SetPageZoom(StudyState().PageZoom);
  VekScrollbar_Operation->SetPosition(0);
  opFillsWindow_ = false;
  VekButton_Full->SetActiveLight(false);
  Panel_OP->setGeometry(50, 30, Panel_OP_Hide->width() - 100, Panel_OP_Hide->height() - 60);
  // The home geometry is saved only when the panel really comes from outside. On a second call
  // with the overlay open it would otherwise be replaced by the geometry inside the overlay, and
  // closing could not put the panel back.
  if (Panel_Operation->parentWidget() != Panel_OP_) {
    operationHome_ = Panel_Operation->geometry();
    Panel_Operation->setParent(Panel_OP_);
  }
  VekButton_Study_All->hide();
  Panel_OP->show();
  Panel_OP->raise();
  Repaint(PaintBox_OP_Top);
  Panel_Operation->setGeometry(Panel_OP_->rect());
  // Qt hides a widget when its parent changes, so the moved panel has to be shown again.
  Panel_Operation->show();
  VekButton_1_T->Click();
  const bool recording = Panel_Record->isVisible();
  Panel_Record->hide();
  LogPageStep();
  // A take that was open when the overlay came up is given up: its flag, buttons and label are
  // reset and the page is attached again.
  if (recording) {
    RecordingActive = 0;
    SetRecordButtons(false, false);
    Label_Record->clear();
    AttachOperationPage();
  }
}

// Undoes VekButton_Study_AllClick: stops the timers and sounds of the sentence modes, goes back
// from a section to the whole lesson, returns Panel_Operation to its old parent and shows the page
// again in mode 12.
void TForm1::PaintBox_OP_CloseClick() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  for (rtl::TTimer* t : {&Reading().Timer1, &Reading().Timer2, &WholeText().Timer3, &Timer4}) t->SetEnabled(false);
  // The flags are set before the sounds are stopped, so nothing that reacts to the stop finds a
  // run still marked as playing.
  s.PlayingFlag = false;
  s.PausedByUser = true;
  Panel_OP->hide();
  Panel_OP_Hide->hide();
  StopAllPlayback();
  StopRecordingPlayback();
  if (s.ShownSection > 0) ShowLessonSection(0);
  // The study area goes back where it lives outside the overlay.
  if (Panel_Operation->parentWidget() == Panel_OP_) {
    Panel_Operation->setParent(Panel_Lessons);
    // Geometry is relative to the parent, so the saved rectangle is valid only after the panel is
    // back under Panel_Lessons.
    Panel_Operation->setGeometry(operationHome_);
    Panel_Operation->show();
  }
  SetPageZoom(s.PageZoom);
  AttachOperationPage();
  // The study panels are hidden before the page is raised, since the sentence mode used in the
  // overlay has left its panel showing.
  for (int k = 1; k <= 10; ++k) StudyPanel(k)->hide();
  VekButton_Study_All->show();
  Panel_Main_Op->show();
  Panel_Main_Op->raise();
  s.StudyMode = 12;
  UpdateOpButtonsList();
}

// Switches the overlay between its framed size and the whole work area. The framed rectangle is
// saved on the way up and used on the way down, so the two branches must keep alternating through
// opFillsWindow_.
void TForm1::VekButton_FullClick() {
  if (opFillsWindow_) {
    opFillsWindow_ = false;
    VekButton_Full->SetActiveLight(false);
    Panel_OP->setGeometry(savedOpRect_);
  } else {
    savedOpRect_ = Panel_OP->geometry();
    opFillsWindow_ = true;
    Panel_OP->setGeometry(Work_Panel->rect());
    VekButton_Full->SetActiveLight(true);
  }
  Repaint(PaintBox_OP_Top);
  Panel_Operation->setGeometry(Panel_OP_->rect());
}

// Also keeps the two buttons at the right end whatever the width: at 900 the close cross goes to x
// 858 and the size button to 818.
void TForm1::PaintBox_OP_TopPaint() {
  PaintStretchedPicture(PaintBox_OP_Top->Canvas(), *PaintBox_OP_Top, Image_Dict_T->Picture(), 100, 50, false);
  const int w = PaintBox_OP_Top->width();
  PaintBox_OP_Close->move(w - 42, 7);
  VekButton_Full->move(PaintBox_OP_Close->x() - 40, 7);
}

}  // namespace vizu
