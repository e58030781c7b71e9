// The homework panel's painting and mouse: the question's page, the title line with
// the question's instruction, the strip of the set's questions with their marks and
// arrows, the composer's kind and points line and the marker's remark line.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "Book.h"
#include "BookPage.h"
#include "HomeworkPanel.h"
#include "HomeworkPanelWidgets.h"
#include "book/ExercisePage.h"
#include "book/HomeworkSheet.h"
#include "book/OperationPanel.h"
#include "book/PageViewState.h"
#include "book/TextLayout.h"
#include "foundation/StretchedPicture.h"
#include "rtl/Gbk.h"
#include "study/HomeworkForms.h"
#include "study/StudyState.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

namespace {

// These are values of PageMarkingMode(). The strip shows the result marks in both modes, while the
// remark line prints the highest possible score in kMark alone.
constexpr int32_t kMark = 3, kView = 4;
constexpr vcl::TColor kAnswerMemoColor = 16247779;

using vcl::ClearedCanvas;

int32_t QuestionCount() { return static_cast<int32_t>(vizu::HomeworkState().HomeworkQuestions.size()); }

// The right and bottom edges are outside: a picture 20 wide drawn at 50 is hit from x 50 to 69. A
// picture without size is never hit.
bool Inside(int x, int y, int left, int top, const vcl::TPicture& picture) {
  return x >= left && x < left + picture.Width() && y >= top && y < top + picture.Height();
}

}  // namespace

// A cell is as wide as the selection picture, and N counts the whole cells left after the strip's
// right end is reserved. With a picture 70 wide and a strip of 1000, (1000 - 250) / 70 gives 10. A
// strip narrower than the reserve gives 0, not a negative count. Callers check W before they
// divide by it, since a picture without size leaves no cell width.
THomeworkPanel::TStrip THomeworkPanel::Strip() const {
  TStrip strip;
  strip.W = w_->SelectPicture.Width();
  if (strip.W > 0) strip.N = std::max((w_->Strip->width() - kStripButtons) / strip.W, 0);
  return strip;
}

// ---- the question's page ----

void THomeworkPanel::PaintBox_HomeworkPaint() {
  TWidgets& w = *w_;
  const vizu::THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  switch (q->Kind) {
    case 1:
    case 2:
      // HomeworkAnswerMemo is set only for kinds 16 and 32, so the other kinds clear it before
      // they draw; otherwise it would still point at the sheet of a question shown earlier.
      vizu::HomeworkState().HomeworkAnswerMemo = nullptr;
      // Another page may have taken the page view meanwhile; the question's page is
      // drawn on the panel's box all the same.
      if (vizu::PageViewState().PageControls.PageBox != &w.Surfaces->PagePane) AttachHomeworkPage();
      vizu::RefreshExercisePage();
      return;
    case 4:
    case 8: {
      // The sheet and the edit line are widgets above the painted page, so they would cover the
      // passage if a previous question left them visible.
      w.Memo->hide();
      w.Edit->hide();
      vizu::HomeworkState().HomeworkAnswerMemo = nullptr;
      ClearedCanvas(*w.Page);
      const int layer = vizu::StudyState().ShowLayers[1] ? 2 : 1;
      if (q->Kind == 4)
        vizu::PaintTextLayer(layer);
      else
        vizu::PaintHomeworkLayer(layer);
      return;
    }
    case 16:
    case 32: {
      // The learner writes on a sheet laid over the page, no wider than the panel leaves.
      w.Memo->setGeometry(w.Page->x(), w.Page->y(), std::min(w.Page->width(), w.Panel->width() - 50),
                          w.Page->height());
      QPalette palette = w.Memo->palette();
      palette.setColor(QPalette::Base, vcl::ToQColor(kAnswerMemoColor));
      w.Memo->setPalette(palette);
      QFont font = w.Memo->font();
      font.setPointSize(12);
      w.Memo->setFont(font);
      w.Memo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      w.Memo->show();
      w.Memo->raise();
      w.Edit->hide();
      // The pointer is borrowed: the surface belongs to this panel's Surfaces and must outlive
      // each use made through the shared state.
      vizu::HomeworkState().HomeworkAnswerMemo = &w.Surfaces->MemoText;
      // The sheet was cut to fit the panel above (a page 900 wide in a panel of 800 gets 750), so
      // the page's own scrollbars have nothing to move.
      w.Bar->hide();
      w.HBar->hide();
      w.HBar->SetPosition(0);
      return;
    }
    default: return;
  }
}

// What a click on a question's page asks (play the range, stop) goes where the
// operation page's actions go.
void THomeworkPanel::PaintBox_HomeworkMouseDown(Qt::MouseButton Button, int X, int Y) {
  const vizu::THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  if (Button == Qt::RightButton) {
    // A right click does no more than call off a drag, and the page is repainted only when
    // CancelPageDrag reports that there was one.
    if (vizu::CancelPageDrag()) w_->Page->update();
    return;
  }
  if (Button != Qt::LeftButton) return;
  if (q->Kind == 4 || q->Kind == 8) {
    // A click on the passage starts the run at the clicked sentence; a marking
    // teacher or a learner reading the marks only hears the model.
    if (!book_.PbDisplayMouseDown(q->Kind == 4 ? 7 : 8, X, Y)) return;
    // In modes 3 and 4 the run that the click started is taken back here. This has to come before
    // SetRunning below, which is handed the value of Running as it then stands.
    if (PageMarkingMode() == 3 || PageMarkingMode() == 4) {
      book_.Drill().Running = 0;
      vizu::StudyState().PlayState = 10;
    }
    SetRunning(book_.Drill().Running != 0);
    w_->Page->update();
    return;
  }
  if (q->Kind != 1 && q->Kind != 2) return;
  const int32_t action = vizu::HandlePageClick(X, Y);
  // Playback is stopped before the action is passed on, so the OnPageAction handler runs after
  // StopAllPlayback. Other actions than these two end here.
  if (action == vizu::kPageClickStopPlaying) {
    vizu::StopAllPlayback();
    w_->Page->update();
  }
  if ((action == vizu::kPageClickPlayRange || action == vizu::kPageClickStopPlaying) && book_.Page().OnPageAction)
    book_.Page().OnPageAction(action);
}

void THomeworkPanel::PaintBox_HomeworkMouseMove(int X, int Y) {
  if (ValidHomeworkQuestion()) vizu::HandlePageMouseMove(X, Y);
}

// ---- the lines around it ----

// The answer player leads the row at the page's left edge (kept in sight while the
// page is scrolled), the buttons follow it.
void THomeworkPanel::PlaceAnswerRow() {
  TWidgets& w = *w_;
  // Inner's x turns negative when the page is scrolled: at -120 the player stays at the viewport's
  // left edge, at 40 it stands 40 further in. Each move below reads the new x of the widget before
  // it, so the order from left to right matters.
  w.Player->move(w.Viewport->x() + std::max(w.Inner->x(), 0), w.Player->y());
  w.Start->move(w.Player->x() + 10, w.Start->y());
  w.Play->move(w.Start->x() + w.Start->width() + 5, w.Play->y());
  w.Stop->move(w.Play->x() + w.Play->width() + 5, w.Stop->y());
  w.Pre->move(w.Stop->x() + 200, w.Pre->y());
  w.Next->move(w.Pre->x() + w.Pre->width() + 5, w.Next->y());
}

// Painting the title also places the answer row and refreshes the HomeworkPointsTotal member, so
// both follow whenever this box is repainted.
void THomeworkPanel::PaintBox_Homework_TopPaint() {
  TWidgets& w = *w_;
  vcl::TCanvas& canvas = ClearedCanvas(*w.Top);
  const vizu::THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  PlaceAnswerRow();
  // A negative height asks for characters 14 pixels high, without the font's internal leading.
  canvas.Font.Height = -14;
  canvas.TextOut(1, 1, vizu::HomeworkInstruction(q->Kind));
  HomeworkPointsTotal = vizu::HomeworkPointsTotal();
  canvas.TextOut(300, 1,
                 rtl::Gbk("第") + std::to_string(vizu::HomeworkState().CurrentHomeworkQuestion) + rtl::Gbk("题     共") +
                     std::to_string(QuestionCount()) + rtl::Gbk("题"));
}

void THomeworkPanel::PaintBox_Homework_TPaint() {
  TWidgets& w = *w_;
  vcl::TCanvas& canvas = w.Strip->Canvas();
  vizu::PaintStretchedPicture(canvas, *w.Strip, w.TopPicture, 100, 100, false);
  const int32_t count = QuestionCount();
  const TStrip strip = Strip();
  if (PageMarkingMode() <= 0 || count == 0 || strip.W <= 0) return;
  // Scrolling may go no further than the last question in the last cell. With 12 questions and 10
  // cells, a first of 2 stays (12 < 12 fails), but 3 falls back to 0, as it also does when the
  // strip grows wide enough for the whole set.
  if (count < strip.N + HomeworkFirstShown || HomeworkFirstShown < 0) HomeworkFirstShown = 0;
  const int32_t first = HomeworkFirstShown;
  const int32_t shown = vizu::HomeworkState().CurrentHomeworkQuestion;
  // Cells count from 1, which leaves the first W pixels free of questions. With 2 questions
  // scrolled away, question 5 is in cell 3 and starts at 3 * W; a current question outside the
  // shown range gets no frame.
  if (shown - first >= 1 && shown - first <= strip.N) canvas.Draw(strip.W * (shown - first), 9, w.SelectPicture);
  canvas.Brush.Style = vcl::bsClear;
  canvas.Font.Color = vcl::clBlack;
  canvas.Font.Style = vcl::fsBold;
  canvas.Font.SetSize(12);
  const bool marks = PageMarkingMode() == kMark || PageMarkingMode() == kView;
  for (int32_t i = first + 1; i <= std::min(count, first + strip.N); ++i) {
    const bool current = i == shown;
    const int x = strip.W * (i - first);
    if (marks) {
      // Question numbers start at 1, the vector at 0. A state other than 1 or 2 draws no mark.
      const int32_t state = vizu::HomeworkState().HomeworkQuestions[static_cast<size_t>(i - 1)].State;
      const vcl::TPicture* mark = state == 1   ? (current ? &w.Mark1a : &w.Mark1)
                                  : state == 2 ? (current ? &w.Mark3a : &w.Mark3)
                                               : nullptr;
      if (mark) canvas.Draw(x + 21, current ? 13 : 12, *mark);
    }
    const std::string number = std::to_string(i);
    // The number is centred on a point 35 right of the cell's left edge and 49 down; one 16 wide
    // starts at x + 27. The current question's number and mark sit one pixel lower.
    canvas.TextOut(x + 35 - canvas.TextWidth(number) / 2, 49 - canvas.TextHeight(number) / 2 + (current ? 1 : 0),
                   number);
  }
  // The arrows' places and conditions are repeated in the mouse handlers below; change them
  // together, or clicks will miss the drawn arrows.
  if (first > 0) canvas.Draw(50, 30, w.LeftScroll->PictureUp());
  if (count > first + strip.N) canvas.Draw(strip.W * strip.N + 80, 30, w.RightScroll->PictureUp());
}

void THomeworkPanel::PaintBox_Homework_TMouseDown(int X, int Y) {
  const TStrip strip = Strip();
  // The band matches the selection picture, which is drawn from y 9. The test of W also guards the
  // division below.
  if (strip.W <= 0 || Y < 10 || Y > w_->SelectPicture.Height() + 8) return;
  const int32_t count = QuestionCount();
  const int32_t cell = X / strip.W;
  const int32_t i = cell + HomeworkFirstShown;
  if (cell >= 1 && cell <= strip.N && i <= count) {
    // Clicking the current question must not leave and reload it.
    if (i == vizu::HomeworkState().CurrentHomeworkQuestion) return;
    // The old question is left before DisplayHomework gets the new number.
    LeaveQuestion();
    ShowHomeworkItem(0);
    DisplayHomework(i);
    return;
  }
  // Cells are tested first, so an arrow counts only where no question was hit. Each click shifts
  // the strip by one question, and the repaint below draws the new range.
  if (HomeworkFirstShown > 0 && Inside(X, Y, 50, 30, w_->LeftScroll->PictureUp())) {
    --HomeworkFirstShown;
  } else if (count > HomeworkFirstShown + strip.N && Inside(X, Y, strip.W * strip.N + 80, 30, w_->RightScroll->PictureUp())) {
    ++HomeworkFirstShown;
  } else {
    return;
  }
  w_->Strip->update();
}

// The hand appears under the same tests that PaintBox_Homework_TMouseDown applies, so it shows
// just where a click would do something; the current question gets none.
void THomeworkPanel::PaintBox_Homework_TMouseMove(int X, int Y) {
  const TStrip strip = Strip();
  bool hand = false;
  if (strip.W > 0 && Y >= 10 && Y <= w_->SelectPicture.Height() + 8) {
    const int32_t count = QuestionCount();
    const int32_t cell = X / strip.W, i = cell + HomeworkFirstShown;
    hand = (cell >= 1 && cell <= strip.N && i <= count && i != vizu::HomeworkState().CurrentHomeworkQuestion) ||
           (HomeworkFirstShown > 0 && Inside(X, Y, 50, 30, w_->LeftScroll->PictureUp())) ||
           (count > HomeworkFirstShown + strip.N &&
            Inside(X, Y, strip.W * strip.N + 80, 30, w_->RightScroll->PictureUp()));
  }
  if (hand)
    w_->Strip->setCursor(Qt::PointingHandCursor);
  else
    w_->Strip->unsetCursor();
}

void THomeworkPanel::PaintBox_Homework_EditPaint() {
  TWidgets& w = *w_;
  vcl::TCanvas& canvas = ClearedCanvas(*w.EditLine);
  const vizu::THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  canvas.Font.Name = "SimSun";
  canvas.Font.SetSize(16);
  canvas.Font.Style = vcl::fsBold;
  canvas.TextOut(5, 10, vizu::HomeworkKindName(q->Kind));
  w.Points->move(140, 1);
  // This has to run before the isHidden test, which decides whether the points' unit is drawn and
  // the check box placed. isHidden looks at the field's own state, so a hidden parent does not
  // count.
  ShowComposerTools();
  if (w.Points->isHidden()) return;
  canvas.Font.SetSize(12);
  canvas.Font.Style = 0;
  canvas.TextOut(180, 3, rtl::Gbk("分"));
  w.AutoScore->move(140, 33);
}

void THomeworkPanel::PaintBox_RemarkPaint() {
  TWidgets& w = *w_;
  vcl::TCanvas& canvas = ClearedCanvas(*w.RemarkLine);
  const vizu::THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  canvas.Font.SetSize(12);
  canvas.Font.Style = vcl::fsBold;
  canvas.TextOut(5, 5, rtl::Gbk("得分:"));
  canvas.TextOut(5, 30, rtl::Gbk("评语:"));
  w.Score->move(50, 5);
  w.Remark->setGeometry(5, 50, 400, w.RemarkLine->height() - 60);
  if (PageMarkingMode() == kMark)
    canvas.TextOut(150, 5, rtl::Gbk("最高 ") + std::to_string(q->Points) + rtl::Gbk(" 分"));
}

}  // namespace bookpane
