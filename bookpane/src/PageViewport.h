#pragma once
// A page that scrolls sideways inside its frame: the viewport between the frame's
// strips, the inner panel standing at the viewport's right, and the page's panel at
// the inner panel's left, as wide as the page. A page narrower than the viewport
// stands in its middle; a wider one slides left as the horizontal bar's position
// grows. The e-book pane's operation and homework sheets and the item's page are laid
// out by this one routine; they differ only where their bars lie.
#include <QWidget>
#include <cstdint>

namespace vizu {
class TVekScrollbar;
}

namespace bookpane {

class TPaneChrome;

struct TPageViewport {
  // The frame's strips; the viewport starts under Top's lower edge (the homework
  // sheet's title line lies between its question strip and its page).
  QWidget *Left = nullptr, *Top = nullptr, *Right = nullptr;
  QWidget *Viewport = nullptr, *Inner = nullptr;
  // The page's panel and the page box on it: none where the sheet places its page
  // itself.
  QWidget *Paint = nullptr, *Box = nullptr;
  vizu::TVekScrollbar *VBar = nullptr, *HBar = nullptr;
  // The e-book pane's sheets keep the horizontal bar's height out of the viewport;
  // the item's keeps it only while the page scrolls, so the bar never lies over what
  // stands under the page.
  enum class TBarRoom { Always, WhileScrolling };
  TBarRoom BarRoom = TBarRoom::Always;
  // The operation sheet lays the horizontal bar over the viewport's bottom edge; the
  // others lay it under the viewport.
  bool BarOverViewportEdge = false;

  bool Complete() const { return Left && Top && Right && Viewport && Inner && VBar && HBar; }
  // The viewport's width between the strips and the vertical bar, and the height it
  // leaves under itself for the horizontal bar with a page pageWidth wide.
  int ViewWidth() const;
  int ViewTop() const;
  int RoomForBar(int32_t pageWidth) const;
  // Whether the viewport, its bars and the page's panel stand as a layout for a page
  // pageWidth wide would leave them.
  bool Unchanged(int32_t pageWidth) const;
  // Places the viewport, the bars (their tracks fitted to the viewport) and the page
  // for a page pageWidth wide; the horizontal bar goes back to 0.
  void LayOut(TPaneChrome& chrome, int32_t pageWidth) const;
  // The horizontal bar's change: the inner panel grows by its position.
  void Scroll() const;
};

// The inner panel of a sheet stands at the right of its viewport, as high as it.
void SetInnerWidth(QWidget* inner, int width);
// Content narrower than its viewport stands in its middle without a bar; wider
// content scrolls left as the bar's position grows.
void CentreViewport(QWidget* viewport, QWidget* inner, vizu::TVekScrollbar* bar, int contentWidth);

}  // namespace bookpane
