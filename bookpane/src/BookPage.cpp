#include "BookPage.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "TimedQueryPanel.h"
#include "book/BokInfos.h"
#include "book/ExercisePage.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiMap.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace bookpane {

// The widgets live as children of the work panel (Qt deletes them with it); the
// surfaces the page view draws through stay with the page.
struct TBookPage::TWidgets {
  explicit TWidgets(QWidget* parent)
      : Panel(new QWidget(parent)),
        Box(new vcl::TPaintBox(Panel)),
        Bar(new vizu::TVekScrollbar(Panel, vizu::TVekGeneration::Pane)),
        // The answer editors lie on the page box: they are placed in its coordinates.
        Edit(new QLineEdit(Box)),
        Memo(new QPlainTextEdit(Box)),
        BoxPane(*Box),
        BarSurface(*Bar),
        EditText(*Edit),
        MemoText(*Memo) {}

  QPointer<QWidget> Panel;
  QPointer<vcl::TPaintBox> Box;
  QPointer<vizu::TVekScrollbar> Bar;
  QPointer<QLineEdit> Edit;
  QPointer<QPlainTextEdit> Memo;
  vizu::TPaintBoxPane BoxPane;
  vizu::TVekPageScrollbar BarSurface;
  vizu::TLineEditText EditText;
  vizu::TMemoText MemoText;
};

TBookPage::TBookPage(TBook& book, QWidget* parent)
    : book_(book), parent_(parent), w_(std::make_unique<TWidgets>(parent)) {
  w_->Panel->setObjectName(QStringLiteral("Panel_Main_Op"));
  w_->Panel->setAutoFillBackground(true);
  QPalette white = w_->Panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  w_->Panel->setPalette(white);
  w_->Panel->hide();
  w_->Box->setObjectName(QStringLiteral("PaintBox_Main_Op"));
  w_->Box->Color = vcl::clWhite;
  w_->Bar->setObjectName(QStringLiteral("VekScrollbar_Main_Op"));
  w_->Bar->SetKind(vizu::sbVertical);
  vizu::LoadVekScrollbarParts(*w_->Bar, "vscroll");
  w_->Edit->setObjectName(QStringLiteral("Edit_Main_Op"));
  w_->Edit->hide();
  w_->Memo->setObjectName(QStringLiteral("Memo_Main_Op"));
  w_->Memo->hide();

  w_->Box->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Main_OpPaint(); }); };
  w_->Box->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_Main_OpMouseDown(button, x, y); });
  };
  w_->Box->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_Main_OpMouseMove(x, y); });
  };
  w_->Bar->OnChange = [this](QObject*) {
    if (w_->Box) w_->Box->update();
  };
  // What is typed stays in the editor until the learner moves on (Enter, another
  // field, a hand-in): taking it earlier ends the edit after the first key.
  if (parent) parent->installEventFilter(this);
  w_->Box->installEventFilter(this);
  Layout();
}

TBookPage::~TBookPage() {
  if (parent_) parent_->removeEventFilter(this);
  if (w_->Box) w_->Box->removeEventFilter(this);
}

QWidget* TBookPage::Panel_Main_Op() const { return w_->Panel; }
vcl::TPaintBox* TBookPage::PaintBox_Main_Op() const { return w_->Box; }
vizu::TVekScrollbar* TBookPage::VekScrollbar_Main_Op() const { return w_->Bar; }
QLineEdit* TBookPage::Edit_Main_Op() const { return w_->Edit; }
QPlainTextEdit* TBookPage::Memo_Main_Op() const { return w_->Memo; }

bool TBookPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize) Layout();
  // The scroll range was measured on the box as it stood: a box that grows or shrinks
  // after the page was bound measures it again, so the page's end can still be reached.
  if (watched == w_->Box && event->type() == QEvent::Resize)
    book_.Enter([&] {
      if (vizu::PageViewState().PageControls.PageBox == &w_->BoxPane) AttachOperationPage();
    });
  return false;
}

// The page fills the work panel inside its frame; its scroll bar stands at the right.
void TBookPage::Layout() {
  if (!parent_ || !w_->Panel) return;
  w_->Panel->setGeometry(parent_->rect());
  if (OnLayout) return OnLayout();
  // A page in a frame's viewport is placed by the frame's layout.
  if (w_->Box->parentWidget() != w_->Panel) return;
  const int barWidth = std::max(w_->Bar->PictureScroll().Width(), 12);
  const int width = w_->Panel->width(), height = std::max(w_->Panel->height() - BottomMargin - TopMargin, 0);
  w_->Bar->setGeometry(width - barWidth, TopMargin, barWidth, height);
  w_->Box->setGeometry(LeftMargin, TopMargin, std::max(width - barWidth - LeftMargin, 0), height);
}

void TBookPage::ShowOperationPage() {
  Layout();
  w_->Edit->clear();
  w_->Memo->clear();
  // The first answer item is the current one; a page without answer items (a voice
  // item's question) has none, and one beyond them would leave the page unpainted.
  vizu::OperationPanelState().CurAnswerItem = vizu::LessonState().ExerciseCounts.GroupCount() > 0 ? 1 : 0;
  w_->Bar->SetPosition(0);
  vizu::AttachPageView(&w_->BoxPane, &w_->BarSurface, &w_->EditText, &w_->MemoText);
  w_->Panel->show();
  w_->Panel->raise();
  w_->Box->update();
}

void TBookPage::AttachOperationPage() {
  vizu::AttachPageView(&w_->BoxPane, &w_->BarSurface, &w_->EditText, &w_->MemoText);
}

void TBookPage::HideOperationPage() {
  if (vizu::PageViewState().PageControls.PageBox == &w_->BoxPane) vizu::PageViewState().PageControls = {};
  w_->Panel->hide();
}

void TBookPage::PaintBox_Main_OpPaint() {
  QStringList places;
  if (vizu::PageViewState().PageControls.PageBox == &w_->BoxPane) {
    vizu::RefreshExercisePage();
    // Where the learner finds each operation, as painted: "operation:<number>:<type>".
    for (const vizu::TOperationPlace& p : vizu::OperationPlaces())
      places << QStringLiteral("operation:%1:%2 %3 %4 %5 %6")
                    .arg(p.Number)
                    .arg(p.Type)
                    .arg(p.Rect.Left)
                    .arg(p.Rect.Top)
                    .arg(p.Rect.Right - p.Rect.Left)
                    .arg(p.Rect.Bottom - p.Rect.Top);
  }
  w_->Box->setProperty(vizu::kMapPlacesProperty, places);
}

void TBookPage::PaintBox_Main_OpMouseDown(Qt::MouseButton button, int x, int y) {
  if (vizu::PageViewState().PageControls.PageBox != &w_->BoxPane) return;
  if (button == Qt::RightButton) {
    if (vizu::CancelPageDrag()) w_->Box->update();
    return;
  }
  if (button != Qt::LeftButton) return;
  const int32_t action = vizu::HandlePageClick(x, y);
  // The press gave the focus to the pane's window before it got here: the field's
  // editor it opened takes it back, as the keys typed next are the field's. A field
  // partly scrolled away shows no editor until the page brings it in.
  if (vizu::OperationPanelState().CurAnswerItem != 0 && !FocusAnswerEditor())
    if (const vizu::TTextControl* editor = AnswerEditor()) {
      const vizu::TPageRect r = editor->Bounds();
      if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) ScrollToAnswerField(false);
    }
  if (action != vizu::kPageClickNone && OnPageAction) OnPageAction(action);
  if (action == vizu::kPageClickSectionShown && !vizu::ItemRules()) {
    vizu::SetPageZoom(vizu::StudyState().PageZoom);
    w_->Bar->SetPosition(0);
    vizu::AttachPageView(&w_->BoxPane, &w_->BarSurface, &w_->EditText, &w_->MemoText);
  }
  w_->Box->update();
}

// The editor the field being answered takes, as the page view has it.
vizu::TTextControl* TBookPage::AnswerEditor() const {
  const vizu::TPageViewControls& c = vizu::PageViewState().PageControls;
  const int32_t item = vizu::OperationPanelState().CurAnswerItem;
  const int32_t count = std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.GroupCount(), 0, vizu::kLessonTableSlots);
  if (c.PageBox != &w_->BoxPane || item < 1 || item > count) return nullptr;
  const vizu::TExerciseGroup* g = vizu::LessonState().ExerciseGroups[static_cast<size_t>(item - 1)].get();
  return g ? (g->Kind() == -3 ? c.Memo : c.Edit) : nullptr;
}

bool TBookPage::FocusAnswerEditor() {
  if (w_->Edit && w_->Edit->isVisible()) w_->Edit->setFocus(Qt::OtherFocusReason);
  // The memo keeps the focus where both show.
  if (w_->Memo && w_->Memo->isVisible()) w_->Memo->setFocus(Qt::OtherFocusReason);
  return (w_->Edit && w_->Edit->isVisible()) || (w_->Memo && w_->Memo->isVisible());
}

void TBookPage::ScrollToAnswerField(bool centred) {
  const vizu::TTextControl* editor = AnswerEditor();
  if (!editor) return;
  // The page scrolls by lines of 12 pixels.
  const vizu::TPageRect r = editor->Bounds();
  const int height = w_->Box->height();
  int lines = 0;
  if (centred) lines = (r.Top - height / 2) / 12;
  else if (r.Top < 0) lines = -((11 - r.Top) / 12);
  else if (r.Bottom > height) lines = (r.Bottom - height + 11) / 12;
  if (lines == 0) return;
  w_->Bar->SetPosition(w_->Bar->Position() + lines);
  w_->Box->repaint();
  FocusAnswerEditor();
}

void TBookPage::PaintBox_Main_OpMouseMove(int x, int y) {
  if (vizu::PageViewState().PageControls.PageBox != &w_->BoxPane) return;
  vizu::HandlePageMouseMove(x, y);
  switch (vizu::OperationPanelState().Cursor) {
    case vizu::TPageCursor::HandPoint: w_->Box->setCursor(Qt::PointingHandCursor); break;
    case vizu::TPageCursor::IBeam: w_->Box->setCursor(Qt::IBeamCursor); break;
    case vizu::TPageCursor::Arrow: w_->Box->unsetCursor(); break;
  }
}

// The lesson at CurLessonIndex from its book file: read, its study entries taken in,
// laid out at the zoom, and a page lesson shown on the operation page.
bool TBook::EnterCurBok_LoadFile(int) {
  vizu::TStudyState& s = vizu::StudyState();
  std::string path;
  if (vizu::LessonState().BokInfos && s.CurLessonIndex >= 1 && s.CurLessonIndex <= vizu::LessonState().BokInfos->Count)
    vizu::GetLessonBookFile(s.CurLessonIndex, path);
  if (path.empty() || !vizu::LoadLessonData(s.CurLessonIndex)) {
    s.CurLessonIndex = 0;
    return false;
  }
  s.CurBookFile = path;
  vizu::LoadLessonStudy();
  CheckLessonRecordSlots();
  FetchWordFile();
  Operation().LessonOpened();
  // The voice engine is bound to the book's audio by its owner.
  if (OnBindBookAudio) OnBindBookAudio(path);
  vizu::SetPageZoom(s.PageZoom > 0 ? s.PageZoom : 4);
  s.PlayState = 0;
  s.PlayingFlag = false;
  TimedQuery().LessonEntered();
  if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex).PageFlags, 1)) {
    Page().ShowOperationPage();
  } else {
    Page().HideOperationPage();
  }
  return true;
}

}  // namespace bookpane
