#pragma once
// The homework panel's widgets and the page surfaces bound to them; shared by the
// panel's two units only.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "HomeworkPanel.h"
#include "book/PagePanes.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace bookpane {

constexpr int kStripHeight = 70;    // the strip's ground picture is as high
constexpr int kStripButtons = 250;  // the strip's right end: its arrow and the set's buttons
constexpr int kSetButtonWidth = 64;
constexpr int kTitleTop = kStripHeight, kTitleHeight = 24;
constexpr int kButtonRowTop = kTitleTop + kTitleHeight + 2;
constexpr int kPageTop = kButtonRowTop + 38;
constexpr int kBarWidth = 12;
constexpr int kBottomBand = 110;  // the kind and points line, the marker's remark
constexpr int kHomeworkBarHeight = 40;  // the bar below, until it takes its picture's height

// The widgets are children of the panel (Qt deletes them with it); the surfaces the
// page view draws through stay with the panel object.
struct THomeworkPanel::TWidgets {
  struct TSurfaces {
    TSurfaces(vcl::TPaintBox& page, vizu::TVekScrollbar& bar, QLineEdit& edit, QPlainTextEdit& memo,
              QPlainTextEdit& remark, QLineEdit& score, QLineEdit& points)
        : PagePane(page), BarSurface(bar), EditText(edit), MemoText(memo), RemarkText(remark), ScoreText(score),
          PointsText(points) {}
    vizu::TPaintBoxPane PagePane;
    vizu::TVekPageScrollbar BarSurface;
    vizu::TLineEditText EditText;
    vizu::TMemoText MemoText;
    vizu::TMemoText RemarkText;
    vizu::TLineEditText ScoreText;
    vizu::TLineEditText PointsText;
  };

  QPointer<QWidget> Panel, Viewport, Inner, PagePanel, Player, EditPanel, RemarkPanel;
  QPointer<vcl::TPaintBox> Strip, Top, Page, EditLine, RemarkLine;
  QPointer<vizu::TVekButton> Start, Play, Stop, Pre, Next, Conform, HandUp, Cancel, MoreBook, MoveUp,
      MoveDown, Delete, LeftScroll, RightScroll;
  QPointer<vizu::TVekScrollbar> Bar, HBar;
  // The bar below the page (its zoom group and speed bar, the set's buttons) and the
  // strips left and right of the page.
  QPointer<vcl::TPaintBox> BottomBar, LeftStrip, RightStrip;
  QPointer<QWidget> PanelFull;
  QPointer<vizu::TVekScrollbar> SpeedBar;
  QPointer<QLineEdit> Edit, Score, Points;
  QPointer<QPlainTextEdit> Memo, Remark;
  QPointer<QCheckBox> AutoScore;
  vcl::TPicture TopPicture, SelectPicture, Mark1, Mark1a, Mark3, Mark3a;
  std::unique_ptr<TSurfaces> Surfaces;
};

}  // namespace bookpane
