#pragma once
// The main window's shell as plain rules: the title the title bar shows and the latency
// text (the chrome's), and the screen the window sizes itself on.
#include <QRect>

#include "mainwindow/TitleRules.h"
#include "rtl/Installed.h"

namespace vizu {

// The screen the main window sizes itself on: the whole screen and the part of it not
// taken by the desktop's panels. The program asks the toolkit; tests install a screen.
class IScreenInfo {
 public:
  virtual ~IScreenInfo() = default;
  virtual QRect Screen() = 0;
  virtual QRect WorkArea() = 0;
  static IScreenInfo& Default();
};
inline IScreenInfo& ScreenInfo() { return rtl::TInstalled<IScreenInfo>::Get(); }

// Whether the main window's design size fits the screen: a screen wider than it whose
// work area holds it whole.
bool DesignSizeFits(const QRect& screen, const QRect& workArea);
// The nearest place to at where a window of that size lies on the work area; a window
// larger than the area keeps its top-left corner on it.
QPoint OnWorkArea(const QRect& workArea, const QPoint& at, const QSize& size);

// Where a window of the wanted size goes beside the main window (window) on the work
// area, covering nothing of it: below, right, left or above, the first side with room
// for all of it, else the side with the most room, the window shrunk to that room.
// When no side has any, the work area's bottom-left corner.
QRect BesideWindow(const QRect& workArea, const QRect& window, const QSize& wanted);

}  // namespace vizu
