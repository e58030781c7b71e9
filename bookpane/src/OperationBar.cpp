// The rows of the bar below the operation page besides its zoom group: the speed bar
// with its name, and at the bar's right end the set's preview (a teacher composing
// without a shown question) or the whole lesson's study view (no set). They stand on
// the bar, so a form that hides the bar hides them with it.
#include <QLabel>
#include <QString>
#include <algorithm>

#include "Book.h"
#include "HomeworkPanel.h"
#include "OperationPanel.h"
#include "OperationPanelWidgets.h"
#include "PaneControls.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"

namespace bookpane {

namespace {

// Rows of the bar, from its top; the right-hand buttons from its right end.
constexpr int kRowTop = 10;
constexpr int kSpeedLabelLeft = 220, kSpeedBarLeft = 290, kEndButtonsFromRight = 6;
// The speed bar's length when nothing stands after it, and its room before the scores.
constexpr int kSpeedBarWidth = 120, kGapBeforeScores = 10;

}  // namespace

void TOperationPanel::BuildBarRows() {
  TWidgets& w = *w_;
  QWidget* bar = w.BottomBar;
  w.SpeedLabel = MakeControl<QLabel>(bar, "Label_Speed_", kSpeedLabelLeft, kRowTop, 66, 16);
  w.SpeedLabel->setText(QString::fromUtf8("播放速度"));
  // The other speed bars take this one along (TDrillControls::BuildSpeedBars).
  w.SpeedBar = new vizu::TVekScrollbar(bar, vizu::TVekGeneration::Pane);
  w.SpeedBar->setObjectName(QStringLiteral("VekScrollbar_Speed_"));
  vizu::LoadVekScrollbarParts(*w.SpeedBar, "slider");
  w.SpeedBar->setGeometry(kSpeedBarLeft, kRowTop, kSpeedBarWidth, w.SpeedBar->height());

  w.StudyAll = MakeControl<vizu::TVekButton>(bar, "VekButton_Study_All", 0, kRowTop, 32, 32);
  vizu::LoadVekButtonFaces(*w.StudyAll, "book");
  w.StudyAll->hide();
  w.Preview = CaptionButton(bar, "Button_Preview_Homework", "button_white", "预览", 0, kRowTop, 64);
  w.Preview->OnClick = [this](QObject*) { book_.Enter([&] { book_.Homework().Button_Preview_HomeworkClick(); }); };
  w.Preview->hide();
}

void TOperationPanel::LayOutBarRows() {
  TWidgets& w = *w_;
  if (!w.BottomBar) return;
  w.SpeedLabel->move(kSpeedLabelLeft, kRowTop);
  // The bar ends before the scores that follow it on the bar, which read whole.
  int width = kSpeedBarWidth;
  if (auto* scores = w.BottomBar->findChild<QWidget*>(QStringLiteral("Label_CurScore_"), Qt::FindDirectChildrenOnly))
    width = std::min(width, scores->x() - kGapBeforeScores - kSpeedBarLeft);
  w.SpeedBar->setGeometry(kSpeedBarLeft, kRowTop, std::max(width, 0), w.SpeedBar->height());
  // At the bar's end, after the scores.
  for (QWidget* b : {static_cast<QWidget*>(w.Preview), static_cast<QWidget*>(w.StudyAll)})
    b->move(w.BottomBar->width() - b->width() - kEndButtonsFromRight, (w.BottomBar->height() - b->height()) / 2);
}

}  // namespace bookpane
