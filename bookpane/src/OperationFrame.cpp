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
#include "PageViewport.h"
#include "PaneControls.h"
#include "TimedQueryPanel.h"
#include "book/BokInfos.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "book/TimedQuery.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace bookpane {

namespace {

vcl::TPaintBox* Strip(QWidget* parent, const char* name) {
  auto* box = new vcl::TPaintBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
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

  // The page scrolls sideways in a viewport between the strips; the page box moves
  // onto the panel that carries it at the page's width.
  w.RightStrip = Strip(panel, "PaintBox_Main_Op_R");
  w.RightStrip->resize(1, panel->height());
  w.RightStrip->OnPaint = [this](QObject*) {
    book_.Enter([&] { book_.Chrome().PaintBox_Operation_RPaint(*w_->RightStrip); });
  };
  w.RightStrip->installEventFilter(this);
  w.Viewport = new QWidget(panel);
  w.Viewport->setObjectName(QStringLiteral("Panel_Main_Op_"));
  w.Inner = new QWidget(w.Viewport);
  w.Inner->setObjectName(QStringLiteral("Panel_Main_Op__"));
  w.PagePanel = new QWidget(w.Inner);
  w.PagePanel->setObjectName(QStringLiteral("Panel_Main_Op_Paint"));
  vcl::TPaintBox* box = page_.PaintBox_Main_Op();
  box->setParent(w.PagePanel);
  box->move(0, 0);
  box->show();
  w.HBar = MakeControl<vizu::TVekScrollbar>(panel, "VekScrollbar_Main_Op_", 0, 0, 100, 30);
  w.HBar->SetKind(vizu::sbHorizontal);
  vizu::LoadVekScrollbarParts(*w.HBar, "hscroll");
  w.HBar->SetLargeChange(400);
  w.HBar->resize(w.HBar->width(), std::max(w.HBar->PictureScroll().Height(), 12));
  w.HBar->hide();
  w.HBar->OnChange = [this](QObject*) { book_.Enter([&] { VekScrollbar_Main_Op_Change(); }); };
  vizu::TVekScrollbar* bar = page_.VekScrollbar_Main_Op();
  bar->resize(std::max(bar->PictureScroll().Width(), 12), bar->height());

  const TZoomButtons zoom = MakeZoomButtons(w.BottomBar, "Panel_Full_", "");
  w.PanelFull = zoom.Panel;
  w.PanelFull->move(18, 10);
  w.ScaleIn = zoom.In;
  w.ScaleOut = zoom.Out;
  w.ScaleReset = zoom.Reset;
  BindZoomButtons(book_, zoom);
  BuildBarRows();
}

void BindZoomButtons(TBook& book, const TZoomButtons& zoom) {
  TBook* b = &book;
  zoom.In->OnClick = [b](QObject*) { b->Enter([&] { b->Operation().VekButton_Scale_InClick(); }); };
  zoom.Out->OnClick = [b](QObject*) { b->Enter([&] { b->Operation().VekButton_Scale_OutClick(); }); };
  zoom.Reset->OnClick = [b](QObject*) { b->Enter([&] { b->Operation().VekButton_Scale_ResetClick(); }); };
}

// The strips line the page's panel; the page's viewport keeps inside them. A form
// that frames the page itself lays it out on its own.
void TOperationPanel::LayOutFrame() {
  QWidget* panel = page_.Panel_Main_Op();
  TWidgets& w = *w_;
  if (!panel || !w.BottomBar || !w.TopStrip || !w.LeftStrip || !w.RightStrip || page_.OnLayout) return;
  const int width = panel->width(), height = panel->height();
  const int top = w.TopStrip->height(), bottom = w.BottomBar->height();
  const int middle = std::max(height - top - bottom, 0);
  w.TopStrip->setGeometry(0, 0, width, top);
  w.BottomBar->setGeometry(0, std::max(height - bottom, 0), width, bottom);
  w.LeftStrip->setGeometry(0, top, w.LeftStrip->width(), middle);
  w.RightStrip->setGeometry(width - w.RightStrip->width(), top, w.RightStrip->width(), middle);
  BringToFront(w.BottomBar);
  if (book_.HasChrome()) book_.Enter([&] { book_.Chrome().SetOperationPosition(); });
}

void TOperationPanel::VekScrollbar_Main_Op_Change() {
  if (book_.HasChrome()) book_.Chrome().OperationSheet().Scroll();
}

// ---- the strips' paints ----

void TOperationPanel::PaintBox_Main_Op_TPaint() {
  DrawSkinStrip(w_->TopStrip->Canvas(), *w_->TopStrip, w_->TopPicture->Picture(), false, 100, 100);
  LayOutOperationFrame();
}

void TOperationPanel::PaintBox_Main_Op_BPaint(vcl::TPaintBox& box) {
  if (auto* picture = book_.Chrome().Find<vcl::TImage>("Image_Score_Bottom"))
    DrawSkinStrip(box.Canvas(), box, picture->Picture(), false, 100, 100);
  if (box.objectName() == QLatin1String("PaintBox_Homework_B")) {
    // The homework bar names its speed bar itself.
    vcl::TCanvas& c = box.Canvas();
    c.Brush.Style = vcl::bsClear;
    c.Font.SetSize(10);
    c.Font.Color = 9189135;
    c.TextOut(120, 15, rtl::Gbk("播放速度"));
  }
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

// The card is as high as its picture; the chart takes the card's width up to the
// upload column ("上传" over "看看上传的声音"), which it leaves clear to read and press.
void TOperationPanel::PaintBox_Record_BackPaint() {
  TWidgets& w = *w_;
  const vcl::TPicture& picture = w.RecordBackPicture->Picture();
  DrawSkinStrip(w.RecordBack->Canvas(), *w.RecordBack, picture, false, 50, 50);
  if (RecordPanelPlacedByOwner) return;
  if (picture.Height() > 0 && w.PanelRecord->height() != picture.Height())
    w.PanelRecord->resize(w.PanelRecord->width(), picture.Height());
  constexpr int kColumnGap = 8;
  const int column = std::min(w.Upload->x(), w.ViewUpload->x());
  w.ChartRecord->resize(std::max(column - kColumnGap - w.ChartRecord->x(), 0), w.ChartRecord->height());
  w.ViewUpload->setText(QString::fromUtf8("<a href=\"#\">看看上传的声音</a>"));
}

// The close box sits in the card's right end, whatever the card's width.
void TOperationPanel::PaintBox_Record_ClosePaint() {
  // The page's left strip is as wide as this picture once it has painted.
  auto* side = book_.Chrome().Find<vcl::TImage>("Image_Operation_L");
  const int left = side ? side->Picture().Width() : 0;
  if (!RecordPanelPlacedByOwner) w_->RecordClose->move(w_->RecordBack->width() + left - 23, 6);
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
  // The bar's pieces stand in its middle, whatever the height of their pictures.
  w.PanelFull->move(18, (w.BottomBar->height() - w.PanelFull->height()) / 2);
  w.PanelFull->show();
  BringToFront(w.PanelFull);
  LayOutBarRows();
  // The timed query's button stands on the bar below the page, after the zoom group:
  // the scores and the whole-book button fill the bar towards its end.
  if (vizu::TVekButton* query = book_.TimedQuery().VekButton_TimeQuery(); query && w.BottomBar) {
    const QPoint at = w.BottomBar->mapTo(
        page_.Panel_Main_Op(), QPoint(w.PanelFull->x() + w.PanelFull->width() + 10,
                                      (w.BottomBar->height() - query->height()) / 2));
    query->move(at);
    BringToFront(query);
  }
  book_.TimedQuery().PlaceHint();


  LayOutHomeworkBar();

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

// The set's bar: the zoom group and the speed bar at its left, the set's buttons
// counted from its right end, all on the set's panel.
void TOperationPanel::LayOutHomeworkBar() {
  TPaneChrome& chrome = book_.Chrome();
  auto* bar = chrome.Find<QWidget>("PaintBox_Homework_B");
  if (!bar) return;
  const int H = bar->y();
  auto* speed = chrome.Find<QWidget>("VekScrollbar_Speed_Homework");
  if (speed) speed->move(190, H + 15);
  if (auto* zoom = chrome.Find<QWidget>("Panel_Full_Homework")) zoom->move(20, H + 15);
  const int buttonsTop = (speed ? speed->y() : H + 15) - 8;
  for (const auto& [name, fromRight] : {std::pair{"Button_Cancel_Homework", 90}, {"Button_HandUp_Homework", 168},
                                        {"Button_MoreBook_Homework", 207}, {"Button_Conform_Homework", 285}})
    if (auto* button = chrome.Find<QWidget>(name))
      button->move(bar->width() - fromRight, ButtonTopOnBar(*bar, *button, buttonsTop));
}

bool TOperationPanel::FrameStripResized(QObject* watched) const {
  const TWidgets& w = *w_;
  return watched == w.TopStrip || watched == w.LeftStrip || watched == w.RightStrip || watched == w.BottomBar;
}

}  // namespace bookpane
