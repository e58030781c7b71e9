/*
 * Turns what the learner does on the operation page into playback, drills, logs and recording.
 * Clicks reach PageAction as codes through a callback set in the constructor, and keys of the
 * answer edit come in through the event filter. A played range hands over to a 200 ms timer, which
 * moves the highlight until it is stopped. The study view borrows the drill sheet from its place
 * in the pane, so opening and closing must pair for the sheet to get home. The parts share their
 * state through the vizu state objects.
 */
#include "OperationPanel.h"

#include <QPainter>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanelWidgets.h"
#include "PaneChrome.h"
#include "PaneLogin.h"
#include "PaneUploads.h"
#include "book/BokInfos.h"
#include "book/ExercisePage.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/StudyRecord.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/SkinPictures.h"
#include "foundation/SystemMsg.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

namespace {

constexpr vizu::TPageColor kHeardColor = 3092447;  // red 223, green 47, blue 47

// Gives 0 when no lesson is open, so the log calls need no check of their own before asking.
int32_t OpenLessonId() {
  return vizu::LessonIsOpen()
             ? vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).LessonId
             : 0;
}

}  // namespace

TOperationPanel::TOperationPanel(TBook& book, TBookPage& page, TPaneLogin& login, TPaneUploads& uploads)
    : book_(book), page_(page), login_(login), uploads_(uploads), w_(std::make_unique<TWidgets>()) {
  QWidget* panel = page_.Panel_Main_Op();
  BuildFrame();
  BuildRecordPanel();
  BuildStudyView();
  page_.OnPageAction = [this](int32_t action) { PageAction(action); };
  panel->installEventFilter(this);
  if (QLineEdit* edit = page_.Edit_Main_Op()) edit->installEventFilter(this);
  LayOutFrame();
}

// The timer and the page's callback both hold this object's address, so both are let go before it
// dies.
TOperationPanel::~TOperationPanel() {
  StopTimer14();
  page_.OnPageAction = nullptr;
}

bool TOperationPanel::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == page_.Panel_Main_Op() || FrameStripResized(watched)) && event->type() == QEvent::Resize)
    LayOutFrame();
  if (watched == w_->PanelOp && event->type() == QEvent::Resize) PlaceStudyViewSheet();
  if (watched == page_.Edit_Main_Op() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true keeps Enter from the edit itself. Other presses go on to the edit, so by
    // their release it already holds the typed character.
    if (event->type() == QEvent::KeyPress && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      book_.Enter([&] { Edit_Main_OpKeyDown(key); });
      return true;
    }
    // Only a key that types answers a choice: the release of the Enter that brought
    // the editor to this field, or of Shift after a capital, would wipe what it shows.
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (event->type() == QEvent::KeyRelease && !typed.isEmpty() && typed.at(0).isPrint())
      book_.Enter([&] { Edit_Main_OpKeyUp(key); });
  }
  return false;
}

// ---- the page's actions ----

void TOperationPanel::StopTimedQuery() {
  vizu::TOperationPanelState& op = vizu::OperationPanelState();
  // Step 0 lies outside 1..TimedStepCount, the span that VekButton_Study_AllClick takes for a
  // running query.
  op.TimedStep = 0;
}

void TOperationPanel::StartTimer14() {
  // A nonzero id means the timer runs; a second range started during the first keeps the same
  // timer.
  if (timer14_) return;
  timer14_ = rtl::Services().StartTimer(200, [this] { book_.Enter([&] { Timer14Timer(); }); });
}

void TOperationPanel::StopTimer14() {
  if (!timer14_) return;
  rtl::Services().StopTimer(timer14_);
  timer14_ = 0;
}

void TOperationPanel::AttachOperationPage() { page_.AttachOperationPage(); }

void TOperationPanel::LogUsage() {
  vizu::LogUsageAction(login_.User.LoginUserId, login_.DefaultProductId, OpenLessonId(),
                       vizu::StudyState().StudyMode, -1);
}

void TOperationPanel::PostClientLog(const std::string& Data) {
  if (vizu::StudyState().CurLessonIndex <= 0) return;
  // Data is joined on directly after type=2, so it has to bring its own leading ampersand or it
  // would run into that value.
  const std::string body = "UserID=" + std::to_string(login_.User.LoginUserId) +
                           "&BookID=" + std::to_string(vizu::BookListState().OpenBookList.Header.ListId) +
                           "&LessonID=" + std::to_string(OpenLessonId()) + "&type=2" + Data;
  auto* post = new vizu::TPostHttpThread(vizu::ProgramState().LogServiceUrl + "/set/", body,
                                         std::make_unique<rtl::TMemoryStream>(), nullptr, "");
  post->Start();
}

void TOperationPanel::PageAction(int32_t action) {
  vizu::TStudyState& s = vizu::StudyState();
  switch (action) {
    case vizu::kPageClickPlayRange:
      StopTimedQuery();
      HideRecordPanel();
      s.PlayState = 10;
      vizu::StopAllPlayback();
      s.PlayState = 0;
      // The start of the range becomes the base that Timer14Timer adds to the engine's position.
      s.PlayBasePos = static_cast<int32_t>(s.PlayRangeStart);
      // repaint() draws at once, where update() would wait for the event loop, so the page is
      // redrawn before the highlight call that follows.
      if (vcl::TPaintBox* box = page_.PaintBox_Main_Op()) box->repaint();
      vizu::HighlightPageSentence(s.CurSentencePos, kHeardColor);
      book_.PlayBookRange(s.PlayRangeStart, s.PlayRangeEnd);
      s.PlayingFlag = true;
      StartTimer14();
      break;
    case vizu::kPageClickSectionShown:
      StopTimedQuery();
      OpenStudyView();
      if (OnDrillPanel) OnDrillPanel("VekButton_1_T");
      HideRecordPanel();
      break;
    case vizu::kPageClickSubmitted:
      StopTimedQuery();
      HideRecordPanel();
      StopTimer14();
      if (!vizu::OperationPanelState().ResultString.empty()) PostClientLog(vizu::OperationPanelState().ResultString);
      break;
    case vizu::kPageClickStopPlaying:
      StopTimedQuery();
      StopTimer14();
      vizu::StopAllPlayback();
      if (vcl::TPaintBox* box = page_.PaintBox_Main_Op()) box->update();
      HideRecordPanel();
      break;
    case vizu::kPageClickStartRecording:
      StopTimedQuery();
      vizu::StopAllPlayback();
      StopTimer14();
      // The chart is bound and the card placed before it is shown. ProcessMessages then handles
      // the pending events, paints among them, before the page is attached again.
      BindLearnerChart();
      PlaceRecordPanel();
      w_->PanelRecord->show();
      w_->PanelRecord->raise();
      rtl::ProcessMessages();
      AttachOperationPage();
      break;
    case vizu::kPageClickStopRecording:
      StopTimedQuery();
      vizu::StopAllPlayback();
      StopTimer14();
      HideRecordPanel();
      RecordPanelRecording = 0;
      // HideRecordPanel resets the buttons just when the card was visible, so they are reset here
      // for a hidden card too.
      ResetRecordButtons();
      SayRecord("");
      rtl::ProcessMessages();
      AttachOperationPage();
      break;
    default:
      // An unknown code returns here and so leaves no usage entry.
      return;
  }
  LogUsage();
}

void TOperationPanel::Timer14Timer() {
  vizu::TStudyState& s = vizu::StudyState();
  // Refreshes the PlayPosition read on the next line. With a base of 5000 and 1200 played the
  // position is 6200: a boundary at 6000 moves the highlight to another sentence, while one at
  // 7000 just paints progress inside the current one.
  vizu::GetPlayPosition();
  const int32_t position = vizu::VoiceState().PlayPosition + s.PlayBasePos;
  if (position >= s.NextBoundaryPos) {
    // The old sentence loses its colour first, because LocateSentenceAtPosition may change
    // CurSentencePos and the old one could then no longer be found.
    vizu::HighlightPageSentence(s.CurSentencePos, 0);
    vizu::LocateSentenceAtPosition(position);
    if (s.CurSentencePos > 0) s.CharTimeUnit = vizu::GetCurrentSentenceCharTime();
    vizu::HighlightPageSentence(s.CurSentencePos, kHeardColor);
  } else if (s.CurSentencePos > 0) {
    vizu::PaintPageSentenceProgress(position);
  }
}

// ---- zoom ----

void TOperationPanel::ApplyZoom(int32_t zoom) {
  vizu::SetPageZoom(zoom);
  AttachOperationPage();
  // The page is as wide as the zoom makes it.
  book_.Chrome().SetOperationPosition();
}

void TOperationPanel::VekButton_Scale_InClick() {
  // Zoom moves in steps of 1 between 2 and 40: at 39 a click still gives 40, at 40 it does
  // nothing.
  if (vizu::StudyState().PageZoom >= 40) return;
  ApplyZoom(vizu::StudyState().PageZoom + 1);
}

void TOperationPanel::VekButton_Scale_OutClick() {
  if (vizu::StudyState().PageZoom <= 2) return;
  ApplyZoom(vizu::StudyState().PageZoom - 1);
}

void TOperationPanel::VekButton_Scale_ResetClick() { ApplyZoom(4); }

// ---- the answer edit's keys ----

void TOperationPanel::Edit_Main_OpKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  vizu::TOperationPanelState& op = vizu::OperationPanelState();
  const int32_t count = std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.GroupCount(), 0, vizu::kLessonTableSlots);
  if (op.CurAnswerItem == 0) {
    vizu::CommitExerciseEdit();  // a homework item's score; nothing more
    return;
  }
  // Worked out before the commit, and stored after it, so CommitExerciseEdit still finds the old
  // field as the current one.
  int32_t next = op.CurAnswerItem >= 1 && op.CurAnswerItem < count ? op.CurAnswerItem + 1 : 1;
  vizu::CommitExerciseEdit();
  // Without fields the answer is still committed, but next - 1 must not be used as an index.
  if (count < 1) return;
  op.CurAnswerItem = next;
  const auto& result = vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(next - 1)];
  QLineEdit* edit = page_.Edit_Main_Op();
  const QString answer = QString::fromStdString(rtl::GbkToUtf8(result ? result->AnswerText() : std::string()));
  // The field's length before its text: the last field's may be shorter.
  if (const vizu::TExerciseGroup* field = vizu::LessonState().ExerciseGroups[static_cast<size_t>(next - 1)].get()) {
    const int32_t length = vizu::AnswerEditMaxLength(*field);
    // QLineEdit cuts text to the limit in force, so a limit left from a shorter field would clip
    // this answer. 32767 is the edit's own default and stands for no limit.
    edit->setMaxLength(length > 0 ? length : 32767);
  }
  edit->setText(answer);
  page_.PaintBox_Main_Op()->repaint();
  if (page_.FocusAnswerEditor()) return;
  const vizu::TExerciseGroup* g = vizu::LessonState().ExerciseGroups[static_cast<size_t>(next - 1)].get();
  // Kinds below -1, such as the recording field's -7, are not scrolled to.
  if (!g || g->Kind() < -1) return;
  page_.ScrollToAnswerField(true);
}

// Keeps a choice field to one capital letter out of its own choices. It runs on the release, after
// the edit has taken the character, and replaces the whole text.
void TOperationPanel::Edit_Main_OpKeyUp(int key) {
  const int32_t item = vizu::OperationPanelState().CurAnswerItem;
  const int32_t count = std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.GroupCount(), 0, vizu::kLessonTableSlots);
  if (item < 1 || item > count) return;
  const vizu::TExerciseGroup* g = vizu::LessonState().ExerciseGroups[static_cast<size_t>(item - 1)].get();
  // For a choice field Kind is the number of choices, so 1 and below are left as typed.
  if (!g || g->Kind() <= 1) return;
  QLineEdit* edit = page_.Edit_Main_Op();
  for (int c = 1; c <= std::min<int>(g->Kind(), vizu::TExerciseGroup::kChoiceCount); ++c) {
    const int code = vizu::PeekI16(g->Bytes.data(), vizu::TExerciseGroup::ChoiceAt(c));
    // Choice codes count from 1 for A: code 3 matches key 67, the letter C. Qt gives the same key
    // code for c and C, so a small letter ends up as a capital.
    if (code > 0 && key == 64 + code) {
      edit->setText(QChar(key));
      return;
    }
  }
  // A printable key that is none of the choices, a digit for instance, empties the field.
  edit->clear();
}

// ---- the study view ----

void TOperationPanel::BuildStudyView() {
  // Both panels are children of the page panel's parent, so they can cover more of the pane than
  // the page itself.
  QWidget* work = page_.Panel_Main_Op()->parentWidget();
  w_->PanelOpHide = new QWidget(work);
  w_->PanelOpHide->setObjectName(QStringLiteral("Panel_OP_Hide"));
  w_->PanelOpHide->hide();
  w_->PaintBoxOpHide = new vcl::TPaintBox(w_->PanelOpHide);
  w_->PaintBoxOpHide->setObjectName(QStringLiteral("PaintBox_OP_Hide"));
  w_->PaintBoxOpHide->OnPaint = [this](QObject*) {
    if (!overlay_.isNull()) w_->PaintBoxOpHide->Canvas().Painter().drawImage(0, 0, overlay_);
  };
  w_->PanelOp = new QWidget(work);
  w_->PanelOp->setObjectName(QStringLiteral("Panel_OP"));
  w_->PanelOp->setAutoFillBackground(true);
  w_->PanelOp->hide();
  w_->PanelOpInner = new QWidget(w_->PanelOp);
  w_->PanelOpInner->setObjectName(QStringLiteral("Panel_OP_"));
  w_->PanelOp->installEventFilter(this);
  w_->PaintBoxOpClose = new vcl::TPaintBox(w_->PanelOp);
  w_->PaintBoxOpClose->setObjectName(QStringLiteral("PaintBox_OP_Close"));
  w_->PaintBoxOpClose->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    book_.Enter([&] { PaintBox_OP_CloseClick(); });
  };
}

QWidget* TOperationPanel::Panel_OP_Hide() const { return w_->PanelOpHide; }
QWidget* TOperationPanel::Panel_OP() const { return w_->PanelOp; }

void TOperationPanel::OpenStudyView() {
  QWidget* work = page_.Panel_Main_Op()->parentWidget();
  // The pane dimmed behind the view, as the choosers have it (the full-screen window's
  // picture while full screen is on).
  overlay_ = book_.Chrome().TakeDimmedSnapshot();
  // The picture has been taken by now; showing the panels any earlier would put the view into its
  // own background.
  StopTimer14();
  w_->PanelOpHide->setGeometry(work->rect());
  w_->PaintBoxOpHide->setGeometry(w_->PanelOpHide->rect());
  w_->PanelOpHide->show();
  w_->PanelOpHide->raise();
  vizu::SetPageZoom(vizu::StudyState().PageZoom);
  // Leaves 50 at the sides and 30 above and below: a pane of 1000 by 700 gives a view of 900 by
  // 640. The max calls keep a tiny pane from giving negative sizes.
  w_->PanelOp->setGeometry(50, 30, std::max(work->width() - 100, 0), std::max(work->height() - 60, 0));
  w_->PaintBoxOpClose->setGeometry(std::max(w_->PanelOp->width() - 42, 0), 7, 16, 16);
  // The drill sheet is shown inside the study view's frame.
  if (QWidget* sheet = book_.Chrome().Find<QWidget>("Panel_Operation"); sheet && sheet->parentWidget() != w_->PanelOpInner) {
    // Noted before the move, and just when the sheet is not inside yet. Opening an already open
    // view would otherwise record the view itself as the sheet's home.
    w_->SheetHome = sheet->parentWidget();
    w_->SheetBounds = sheet->geometry();
    w_->SheetShown = !sheet->isHidden();
    sheet->setParent(w_->PanelOpInner);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    sheet->show();
  }
  PlaceStudyViewSheet();
  w_->PanelOp->show();
  w_->PanelOp->raise();
}

// The sheet fills the study view inside its frame strips.
void TOperationPanel::PlaceStudyViewSheet() {
  QWidget* op = w_->PanelOp;
  QWidget* inner = w_->PanelOpInner;
  if (!op || !inner) return;
  // A 900 by 640 view gives 892 by 610 at (4, 26), which leaves 4 at the left, right and bottom
  // and 26 at the top for the close box.
  inner->setGeometry(4, 26, std::max(op->width() - 8, 0), std::max(op->height() - 30, 0));
  inner->lower();
  if (QWidget* sheet = book_.Chrome().Find<QWidget>("Panel_Operation"); sheet && sheet->parentWidget() == inner) {
    sheet->setGeometry(inner->rect());
    book_.Chrome().SetOperationPosition();
  }
}

// Out of the study view the sheet lies where it lay before, for the lessons that
// show it in the pane itself.
void TOperationPanel::GiveBackDrillSheet() {
  QWidget* sheet = book_.Chrome().Find<QWidget>("Panel_Operation");
  // Does nothing unless the sheet is inside the view, so a repeated close cannot move it.
  if (!sheet || !w_->SheetHome || sheet->parentWidget() != w_->PanelOpInner) return;
  sheet->setParent(w_->SheetHome);
  // The saved bounds are relative to the old parent, so they are set after the sheet is back under
  // it.
  sheet->setGeometry(w_->SheetBounds);
  sheet->setVisible(w_->SheetShown);
  book_.Chrome().SetOperationPosition();
}

void TOperationPanel::VekButton_Study_AllClick() {
  const vizu::TOperationPanelState& op = vizu::OperationPanelState();
  if (op.TimedStep >= 1 && op.TimedStep <= op.TimedStepCount) return;
  OpenStudyView();
  if (OnDrillPanel) OnDrillPanel("VekButton_1_T");
  // Read before the card is hidden; the page is attached again just when a card stood over it.
  const bool recording = w_->PanelRecord && w_->PanelRecord->isVisible();
  w_->PanelRecord->hide();
  LogUsage();
  if (!recording) return;
  ResetRecordButtons();
  rtl::ProcessMessages();
  AttachOperationPage();
}

void TOperationPanel::PaintBox_OP_CloseClick() {
  if (!vizu::LessonIsOpen()) return;
  w_->PanelOp->hide();
  w_->PanelOpHide->hide();
  // The sheet goes home before the page is zoomed and attached, so SetOperationPosition has
  // already run for the pane's own layout.
  GiveBackDrillSheet();
  vizu::StopRecordingPlayback();
  vizu::StopAllPlayback();
  if (vizu::StudyState().ShownSection != 0) vizu::ShowLessonSection(0);
  vizu::SetPageZoom(vizu::StudyState().PageZoom);
  AttachOperationPage();
  page_.Panel_Main_Op()->raise();
  // Later LogUsage calls read this mode.
  vizu::StudyState().StudyMode = 12;
}

}  // namespace bookpane
