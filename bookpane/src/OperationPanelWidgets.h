#pragma once
// The widgets of the operation page's bar, recording panel and study view, shared by
// the files that build and work them.
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "OperationPanel.h"
#include "book/WavChartBox.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"

namespace bookpane {

// The bar below the operation page: its picture's height.
constexpr int kBottomBarHeight = 40;

// The recording panel's and the study view's widgets live in the page's panel and the
// work panel (Qt deletes them with those); the bottom bar below the page holds the
// zoom buttons.
struct TOperationPanel::TWidgets {
  QPointer<vcl::TPaintBox> BottomBar;  // PaintBox_Main_Op_B
  QPointer<vcl::TPaintBox> TopStrip, LeftStrip, RightStrip, RecordLeft, RecordRight;
  // The page's viewport (Panel_Main_Op_), its inner panel (Panel_Main_Op__), the
  // panel that carries the page box (Panel_Main_Op_Paint) and the sideways bar.
  QPointer<QWidget> Viewport, Inner, PagePanel;
  QPointer<vizu::TVekScrollbar> HBar;
  QPointer<QWidget> PanelFull;  // Panel_Full_: the page's zoom group
  // The bar's other rows (OperationBar.cpp).
  QPointer<QLabel> SpeedLabel;
  QPointer<vizu::TVekScrollbar> SpeedBar;
  QPointer<vizu::TVekButton> StudyAll, Preview;
  QPointer<vcl::TImage> TopPicture, BottomPicture, RecordBackPicture;
  QPointer<vizu::TVekButton> ScaleIn, ScaleOut, ScaleReset;
  QPointer<QWidget> PanelRecord;
  QPointer<QLabel> LabelRecord, ViewUpload;
  QPointer<vizu::TVekButton> RecordStart, RecordPlay, RecordStop, Upload, RecSet;
  // The learner's take as it comes in or plays back.
  QPointer<vizu::TWavChartBox> ChartRecord;
  QPointer<vcl::TPaintBox> RecordClose, RecordBack;
  QPointer<QWidget> PanelOpHide, PanelOp;
  QPointer<QWidget> PanelOpInner;  // Panel_OP_: where the drill sheet lies in the study view
  // Where the drill sheet lay before the study view took it.
  QPointer<QWidget> SheetHome;
  QRect SheetBounds;
  bool SheetShown = false;
  QPointer<vcl::TPaintBox> PaintBoxOpHide, PaintBoxOpClose;
};

}  // namespace bookpane
