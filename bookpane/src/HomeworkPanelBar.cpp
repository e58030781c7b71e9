// The bar below the set's page and the strip left of it. They are the operation
// page's frame pictures and paint through its handlers, which lay out the bar's
// controls with the operation page's: the zoom group, the speed bar and the set's
// buttons, right-aligned so that they keep to the bar's end at any width.
#include <QWidget>

#include "Book.h"
#include "Drill.h"
#include "HomeworkPanel.h"
#include "HomeworkPanelWidgets.h"
#include "OperationPanel.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekScrollbar.h"

namespace bookpane {

void THomeworkPanel::BuildBar() {
  TWidgets& w = *w_;
  QWidget* p = w.Panel;
  w.LeftStrip = MakeControl<vcl::TPaintBox>(p, "PaintBox_Homework_L", 0, kStripHeight, 1, 100);
  w.BottomBar = MakeControl<vcl::TPaintBox>(p, "PaintBox_Homework_B", 0, 0, 800, kHomeworkBarHeight);
  w.RightStrip = MakeControl<vcl::TPaintBox>(p, "PaintBox_Homework_R", 0, kStripHeight, 1, 100);
  w.LeftStrip->OnPaint = [this](QObject*) {
    book_.Enter([&] { book_.Operation().PaintBox_Main_Op_LPaint(*w_->LeftStrip); });
  };
  w.RightStrip->OnPaint = [this](QObject*) {
    book_.Enter([&] { book_.Chrome().PaintBox_Operation_RPaint(*w_->RightStrip); });
  };
  w.BottomBar->OnPaint = [this](QObject*) {
    book_.Enter([&] { book_.Operation().PaintBox_Main_Op_BPaint(*w_->BottomBar); });
  };
  // A strip given its picture's thickness moves what lies beside it.
  w.LeftStrip->installEventFilter(this);
  w.RightStrip->installEventFilter(this);
  w.BottomBar->installEventFilter(this);

  const TZoomButtons zoom = MakeZoomButtons(p, "Panel_Full_Homework", "_H");
  w.PanelFull = zoom.Panel;
  BindZoomButtons(book_, zoom);

  w.SpeedBar = MakeControl<vizu::TVekScrollbar>(p, "VekScrollbar_Speed_Homework", 0, 0, 120, 16);
  w.SpeedBar->SetKind(vizu::sbHorizontal);
  vizu::LoadVekScrollbarParts(*w.SpeedBar, "slider");
  w.SpeedBar->SetParams(0, 6, -6);
  w.SpeedBar->OnChange = [this](QObject*) {
    book_.Enter([&] {
      if (w_->SpeedBar) book_.Drill().SetSpeed(w_->SpeedBar->Position());
    });
  };
  // The set's buttons stand on the bar, in front of it.
  for (vizu::TVekButton* b : {w.Conform.data(), w.MoreBook.data(), w.HandUp.data(), w.Cancel.data()}) b->raise();
  w.SpeedBar->raise();
  w.PanelFull->raise();
}

}  // namespace bookpane
