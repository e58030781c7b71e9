// The frame of the operation page: the picture strips above, beside and below the
// page, the recording panel's card and sides, and what the strips' paints lay out
// again: the page's zoom group and timed-query button on the bar below the page, and
// which of the homework buttons the set allows. A strip whose thickness is not its
// picture's takes the picture's thickness first; the page then leaves it the room.
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <initializer_list>

#include "Book.h"
#include "BookPage.h"
#include "HomeworkPanel.h"
#include "OperationPanel.h"
#include "OperationPanelWidgets.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "TimedQueryPanel.h"
#include "book/BokInfos.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "book/TimedQuery.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace bookpane {

namespace {

vcl::TPaintBox* Strip(QWidget* parent, const char* name) {
  auto* box = new vcl::TPaintBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

vizu::TVekButton* ZoomButton(QWidget* parent, const char* name, const char* faces, int x, const char* hint) {
  auto* b = new vizu::TVekButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  vizu::LoadVekButtonFaces(*b, faces);
  b->setGeometry(x, 0, 24, 24);
  b->setToolTip(QString::fromUtf8(hint));
  return b;
}

// Raising a control repaints what lies under it: only when something lies above it,
// or the paints that raise it would never end.
void BringToFront(QWidget* w) {
  if (!w || !w->parentWidget()) return;
  const QObjectList& siblings = w->parentWidget()->children();
  for (qsizetype k = siblings.indexOf(w) + 1; k < siblings.size(); ++k)
    if (siblings[k]->isWidgetType()) {
      w->raise();
      return;
    }
}

int32_t SentencesOfOpenLesson() {
  if (!vizu::LessonIsOpen()) return 0;
  return vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount;
}

}  // namespace

void TOperationPanel::BuildFrame() {
  QWidget* panel = page_.Panel_Main_Op();
  TWidgets& w = *w_;
  w.TopPicture = HeldPicture(panel, "Image_Main_Op_Top", "frame/op_top.png");
  w.RecordBackPicture = HeldPicture(panel, "Image_Record_Back", "frame/record_back.png");
  w.TopStrip = Strip(panel, "PaintBox_Main_Op_T");
  w.TopStrip->resize(panel->width(), std::max(w.TopPicture->Picture().Height(), 1));
  w.LeftStrip = Strip(panel, "PaintBox_Main_Op_L");
  w.LeftStrip->resize(1, panel->height());
  w.BottomBar = Strip(panel, "PaintBox_Main_Op_B");
  w.BottomBar->resize(panel->width(), kBottomBarHeight);
  w.TopStrip->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Main_Op_TPaint(); }); };
  w.LeftStrip->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Main_Op_LPaint(*w_->LeftStrip); }); };
  w.BottomBar->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Main_Op_BPaint(*w_->BottomBar); }); };
  for (QWidget* strip : {static_cast<QWidget*>(w.TopStrip), static_cast<QWidget*>(w.LeftStrip),
                         static_cast<QWidget*>(w.BottomBar)})
    strip->installEventFilter(this);

  w.PanelFull = new QWidget(w.BottomBar);
  w.PanelFull->setObjectName(QStringLiteral("Panel_Full_"));
  w.PanelFull->setGeometry(18, 10, 80, 24);
  w.ScaleIn = ZoomButton(w.PanelFull, "VekButton_Scale_In", "zoomin", 0, "放大");
  w.ScaleOut = ZoomButton(w.PanelFull, "VekButton_Scale_Out", "zoomout", 28, "缩小");
  w.ScaleReset = ZoomButton(w.PanelFull, "VekButton_Scale_Reset", "zoomreset", 56, "复原");
  w.ScaleIn->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_Scale_InClick(); }); };
  w.ScaleOut->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_Scale_OutClick(); }); };
  w.ScaleReset->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_Scale_ResetClick(); }); };
}

// The strips line the page's panel; the page box keeps inside them.
void TOperationPanel::LayOutFrame() {
  QWidget* panel = page_.Panel_Main_Op();
  TWidgets& w = *w_;
  if (!panel || !w.BottomBar || !w.TopStrip || !w.LeftStrip) return;
  const int width = panel->width(), height = panel->height();
  const int top = w.TopStrip->height(), bottom = w.BottomBar->height();
  w.TopStrip->setGeometry(0, 0, width, top);
  w.BottomBar->setGeometry(0, std::max(height - bottom, 0), width, bottom);
  w.LeftStrip->setGeometry(0, top, w.LeftStrip->width(), std::max(height - top - bottom, 0));
  BringToFront(w.BottomBar);
  if (page_.TopMargin != top || page_.LeftMargin != w.LeftStrip->width() || page_.BottomMargin != bottom) {
    page_.TopMargin = top;
    page_.LeftMargin = w.LeftStrip->width();
    page_.BottomMargin = bottom;
    page_.Layout();
  }
}

// ---- the strips' paints ----

void TOperationPanel::PaintBox_Main_Op_TPaint() {
  DrawSkinStrip(w_->TopStrip->Canvas(), *w_->TopStrip, w_->TopPicture->Picture(), false, 100, 100);
  LayOutOperationFrame();
}

void TOperationPanel::PaintBox_Main_Op_BPaint(vcl::TPaintBox& box) {
  if (auto* picture = book_.Chrome().Find<vcl::TImage>("Image_Score_Bottom"))
    DrawSkinStrip(box.Canvas(), box, picture->Picture(), false, 100, 100);
  LayOutOperationFrame();
}

void TOperationPanel::PaintBox_Main_Op_LPaint(vcl::TPaintBox& box) {
  if (auto* picture = book_.Chrome().Find<vcl::TImage>("Image_Operation_L"))
    DrawSkinStrip(box.Canvas(), box, picture->Picture(), true, 250, 0);
  LayOutOperationFrame();
}

void TOperationPanel::PaintBox_Record_LeftPaint() {
  if (auto* picture = book_.Chrome().Find<vcl::TImage>("Image_Operation_L"))
    DrawSkinStrip(w_->RecordLeft->Canvas(), *w_->RecordLeft, picture->Picture(), true, 0, 0);
}

void TOperationPanel::PaintBox_Record_RightPaint() {
  if (auto* picture = book_.Chrome().Find<vcl::TImage>("Image_Operation_R"))
    DrawSkinStrip(w_->RecordRight->Canvas(), *w_->RecordRight, picture->Picture(), true, 0, 0);
}

// The card is as high as its picture; the chart takes the card's width but the
// upload column's 80 pixels.
void TOperationPanel::PaintBox_Record_BackPaint() {
  TWidgets& w = *w_;
  const vcl::TPicture& picture = w.RecordBackPicture->Picture();
  DrawSkinStrip(w.RecordBack->Canvas(), *w.RecordBack, picture, false, 50, 50);
  if (picture.Height() > 0 && w.PanelRecord->height() != picture.Height())
    w.PanelRecord->resize(w.PanelRecord->width(), picture.Height());
  w.ChartRecord->resize(std::max(w.PanelRecord->width() - w.ChartRecord->x() - 80, 0), w.ChartRecord->height());
  w.ViewUpload->setText(QString::fromUtf8("<a href=\"#\">看看上传的声音</a>"));
}

// The close box sits in the card's right end, whatever the card's width.
void TOperationPanel::PaintBox_Record_ClosePaint() {
  // The page's left strip is as wide as this picture once it has painted.
  auto* side = book_.Chrome().Find<vcl::TImage>("Image_Operation_L");
  const int left = side ? side->Picture().Width() : 0;
  w_->RecordClose->move(w_->RecordBack->width() + left - 23, 6);
  vcl::TCanvas& c = w_->RecordClose->Canvas();
  c.Pen.Width = 2;
  c.Pen.Color = vcl::clGray;
  c.MoveTo(3, 3);
  c.LineTo(12, 12);
  c.MoveTo(12, 3);
  c.LineTo(3, 12);
}

// ---- what the strips lay out ----

void TOperationPanel::LayOutOperationFrame() {
  TPaneChrome& chrome = book_.Chrome();
  // The drill sheet follows the page's width and zoom too; its score strip is not
  // to repaint from inside this paint.
  auto* score = chrome.Find<vcl::TPaintBox>("PaintBox_Score_Bottom");
  if (score) score->Tag = 1;
  chrome.SetOperationPosition();
  if (score) score->Tag = 0;

  TWidgets& w = *w_;
  if (auto* drillZoom = chrome.Find<QWidget>("Panel_Full")) drillZoom->hide();
  w.PanelFull->move(18, 10);
  w.PanelFull->show();
  BringToFront(w.PanelFull);
  // The timed query's button stands on the bar below the page, left of its end.
  if (vizu::TVekButton* query = book_.TimedQuery().VekButton_TimeQuery(); query && w.BottomBar) {
    const QPoint at = w.BottomBar->mapTo(page_.Panel_Main_Op(), QPoint(w.BottomBar->width() - 270, 10));
    query->move(at);
    BringToFront(query);
  }


  const int32_t C = vizu::HomeworkState().CurrentHomeworkQuestion;
  const int32_t M = book_.Homework().PageMarkingMode();
  const bool E = book_.Homework().HomeworkColumnShown != 0;
  const bool composingSet = E && M == 1;
  auto show = [&chrome](const char* name, bool shown) {
    if (auto* widget = chrome.Find<QWidget>(name)) widget->setVisible(shown);
  };
  show("Button_Preview_Homework", composingSet && C < 0);
  show("VekButton_Study_All", M == 0 && SentencesOfOpenLesson() != 0);
  if (vizu::TVekButton* query = book_.TimedQuery().VekButton_TimeQuery())
    query->setVisible(vizu::LessonIsOpen() && vizu::TimedQueryCount() > 0);
  show("Button_Conform_Homework", composingSet && C >= 0);
  show("Button_MoreBook_Homework", composingSet && C >= 0);
  show("Button_Cancel_Homework", (composingSet && C >= 0) || (C >= 0 && M >= 2 && M <= 5));
  BringToFront(chrome.Find<QWidget>("Button_Cancel_Homework"));
  show("Button_HandUp_Homework", C >= 0 && M >= 2 && M <= 3);
  show("Panel_Homework_Edit", true);
  for (const char* name :
       {"Button_Delete", "Button_MoveUp", "Button_MoveDown", "Edit_Max_Score", "CheckBox_Homework_AutoScore"})
    show(name, composingSet && C > 0);
}

bool TOperationPanel::FrameStripResized(QObject* watched) const {
  const TWidgets& w = *w_;
  return watched == w.TopStrip || watched == w.LeftStrip || watched == w.BottomBar;
}

}  // namespace bookpane
