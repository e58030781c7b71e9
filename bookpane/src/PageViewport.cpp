/*
 * Lays out a page that may be wider than its frame. LayOut sizes the viewport from the frame's
 * strips, fits both bars to it and lets CentreViewport give the inner panel its width; Scroll
 * repeats just that last step when the horizontal bar moves. The inner panel is held to the
 * viewport's right edge and the page to the inner panel's left edge, so widening the inner panel
 * moves the page left.
 */
#include "PageViewport.h"

#include <algorithm>

#include "PaneChrome.h"
#include "foundation/VekScrollbar.h"

namespace bookpane {

void SetInnerWidth(QWidget* inner, int width) {
  QWidget* viewport = inner->parentWidget();
  width = std::max(width, 0);
  inner->setGeometry(viewport->width() - width, 0, width, viewport->height());
}

// In a viewport 800 wide, a page of 600 gets an inner panel 700 wide starting at 100, which leaves
// 100 on both sides. A page of 1000 gets a bar running to 200 and an inner panel 800 wide at 0.
void CentreViewport(QWidget* viewport, QWidget* inner, vizu::TVekScrollbar* bar, int contentWidth) {
  const bool scrolls = viewport->width() < contentWidth;
  bar->setVisible(scrolls);
  bar->SetMax(contentWidth - viewport->width());
  bar->SetPosition(0);
  SetInnerWidth(inner, scrolls ? viewport->width() + bar->Position() : (viewport->width() + contentWidth) / 2);
}

int TPageViewport::ViewWidth() const { return std::max(Right->x() - Left->width() - VBar->width(), 0); }

int TPageViewport::ViewTop() const { return Top->y() + Top->height(); }

int TPageViewport::RoomForBar(int32_t pageWidth) const {
  return BarRoom == TBarRoom::Always || pageWidth > ViewWidth() ? HBar->height() : 0;
}

bool TPageViewport::Unchanged(int32_t pageWidth) const {
  // A sheet whose controls are absent has nothing to place and must not force a layout.
  if (!Complete()) return true;
  return Viewport->pos() == QPoint(Left->width(), ViewTop()) && Viewport->width() == ViewWidth() &&
         Viewport->height() == std::max(Left->height() - RoomForBar(pageWidth), 0) &&
         (!Paint || Paint->width() == pageWidth);
}

void TPageViewport::LayOut(TPaneChrome& chrome, int32_t pageWidth) const {
  if (!Complete()) return;
  auto place = [&] {
    Viewport->setGeometry(Left->width(), ViewTop(), ViewWidth(), std::max(Left->height() - RoomForBar(pageWidth), 0));
    const int viewWidth = Viewport->width(), viewHeight = Viewport->height();
    VBar->move(Right->x() - VBar->width(), Viewport->y());
    chrome.SetScrollHeight(*VBar, viewHeight);
    VBar->resize(VBar->width(), viewHeight);
    HBar->move(Viewport->x(), Viewport->y() + viewHeight - (BarOverViewportEdge ? HBar->height() : 0));
    chrome.SetScrollWidth(*HBar, viewWidth);
    HBar->resize(viewWidth, HBar->height());
    CentreViewport(Viewport, Inner, HBar, pageWidth);
    if (!HBar->isHidden()) HBar->raise();
    if (Paint) Paint->setGeometry(0, 0, std::max(pageWidth, 0), viewHeight);
    if (Box) Box->setGeometry(0, 0, std::max(pageWidth, 0), viewHeight);
  };
  place();
  // A bar that took its track picture's thickness changed the room it leaves.
  if (!Unchanged(pageWidth)) place();
}

void TPageViewport::Scroll() const {
  if (Viewport && Inner && HBar && !HBar->isHidden()) SetInnerWidth(Inner, Viewport->width() + HBar->Position());
}

}  // namespace bookpane
