/*
 * Keeps a frameless, topmost tool window laid over part of another widget, the anchor. SetWanted
 * records whether the panel should be seen, and UpdateVisibility combines that wish with the state
 * of the anchor's parent chain, so a wanted panel still stays hidden while its anchor is hidden or
 * minimized. UpdatePosition turns the margins and the dock side into a screen rectangle whenever
 * one of them changes and just before the panel appears. KeyOut shapes the window by cutting out
 * what is painted in the key colour.
 */
#include "classui/SubPanel.h"

#include <QCloseEvent>
#include <QRegion>

#include "classui/ChatPaint.h"
#include "foundation/VekButton.h"

namespace vizu {

namespace {

// How far up a panel looks for its anchor's window.
constexpr int kMaxParentSteps = 50;

}  // namespace

TFormSubPanel::TFormSubPanel(QWidget* AnchorPanel, bool /*Track*/)
    : QWidget(AnchorPanel, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      AnchorPanel(AnchorPanel) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowOpacity(kSubPanelAlpha / 255.0);
  QWidget* at = AnchorPanel;
  for (int step = 0; at && step < kMaxParentSteps; ++step, at = at->parentWidget())
    if (at->isWindow()) {
      HostForm = at;
      break;
    }
}

TFormSubPanel::~TFormSubPanel() = default;

void TFormSubPanel::SetWanted(bool On) {
  if (Wanted == On) return;
  Wanted = On;
  UpdateVisibility();
}

void TFormSubPanel::UpdateVisibility() {
  const bool show = Wanted && IsAnchorShowing();
  if (show == isVisible()) return;
  // While hidden the panel may have missed moves of its anchor, so the place is worked out again
  // before it appears.
  if (show) UpdatePosition();
  setVisible(show);
}

bool TFormSubPanel::IsAnchorShowing() const {
  const QWidget* at = AnchorPanel;
  for (int step = 0; step < kMaxParentSteps; ++step) {
    // A null anchor, or a chain that ends before a window is reached, counts as not showing.
    if (!at || at->isHidden()) return false;
    if (at->isWindow()) return at->isVisible() && !at->isMinimized();
    at = at->parentWidget();
  }
  return true;
}

void TFormSubPanel::SetTopMargin(int32_t Margin) {
  if (MarginTop == Margin) return;
  MarginTop = Margin;
  UpdatePosition();
}

void TFormSubPanel::SetDock(uint8_t Side, int32_t Size) {
  if (DockSide == Side && DockSize == Size) return;
  DockSide = Side;
  DockSize = Size;
  UpdatePosition();
}

void TFormSubPanel::UpdatePosition() {
  if (!AnchorPanel) return;
  const QPoint p = AnchorPanel->mapToGlobal(QPoint(MarginLeft, MarginTop));
  const int w = AnchorPanel->width() - MarginLeft - MarginRight;
  const int h = AnchorPanel->height() - MarginTop - MarginBottom;
  QRect r;
  switch (DockSide) {
    case dsTop: r = QRect(p.x(), p.y(), w, DockSize); break;
    // With no margins, an 800 by 600 anchor and a DockSize of 100, the bottom dock starts 500
    // below the anchor's top and is 800 wide.
    case dsBottom: r = QRect(p.x(), p.y() + h - DockSize, w, DockSize); break;
    case dsLeft: r = QRect(p.x(), p.y(), DockSize, h); break;
    case dsRight: r = QRect(p.x() + w - DockSize, p.y(), DockSize, h); break;
    case dsFill: r = QRect(p.x(), p.y(), w, h); break;
    default: r = QRect(p.x(), p.y(), 2, 2); break;
  }
  setGeometry(r);
}

void TFormSubPanel::KeyOut(vcl::TPaintBox& Box, std::initializer_list<const QWidget*> Kept) {
  const QImage& shown = Box.Image();
  if (shown.isNull()) return;
  const QRgb key = vcl::ToQColor(kSubPanelKeyColour).rgb();
  // The key colour's pixels, row by row in runs: read from the picture itself, so
  // nothing rests on which bit value a mask bitmap gives them.
  QRegion keyed;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width();) {
      if (shown.pixel(x, y) != key) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < shown.width() && shown.pixel(x, y) == key) ++x;
      // Key pixels at x 3 to 6 of a row become one rectangle, 4 wide and 1 high.
      keyed += QRect(from, y, x - from, 1);
    }
  // The runs are in the box's own coordinates, so they are moved by its position to fit the panel.
  QRegion region = QRegion(rect()) - keyed.translated(Box.pos());
  // Kept widgets are added back after the cut; otherwise a button lying on the key colour would be
  // cut away with it.
  for (const QWidget* w : Kept)
    if (w && w->isVisibleTo(this)) region += w->geometry();
  setMask(region);
}

void TFormSubPanel::GiveHideFaces(TVekImageButton& Button, const char* Arrow) {
  vcl::TPicture normal, over;
  DrawButtonFace(Arrow, kSubPanelHideWidth, kSubPanelHideHeight, vcl::RGB(230, 230, 230), 255, "Microsoft YaHei UI", 8,
                 vcl::RGB(102, 102, 102), 4, normal, false, false);
  DrawButtonFace(Arrow, kSubPanelHideWidth, kSubPanelHideHeight, vcl::RGB(7, 170, 131), 255, "Microsoft YaHei UI", 8, vcl::clWhite,
                 4, over, false, false);
  Button.SetPictureDefault(normal);
  Button.SetPictureOver(over);
  Button.SetPictureOff(normal);
  Button.resize(kSubPanelHideWidth, kSubPanelHideHeight);
}

void TFormSubPanel::closeEvent(QCloseEvent* event) {
  // Closing only hides the panel; the owner shows it again.
  SetWanted(false);
  // Refusing the event leaves the hiding to SetWanted, so Wanted and the visible state stay in
  // step.
  event->ignore();
}

}  // namespace vizu
