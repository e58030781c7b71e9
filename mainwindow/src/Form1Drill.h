#pragma once
// The drills' handles on their widgets, shared by the drill units of the main window.
#include <QLineEdit>

#include "book/PagePanes.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Form1.h"
#include "vcl/Controls.h"

namespace vizu {

// The page view draws mode 3's text into its pane and scrolls it with the shared bar;
// the dictation painter places mode 4's edit. They live as long as the window.
struct TForm1::TDrillViews {
  explicit TDrillViews(TForm1& f) : Text(*f.PbDisplay_3), Bar(*f.VekScrollbar_Operation), Fill(*f.EditFill_4, true) {}
  TPaintBoxPane Text;
  TVekPageScrollbar Bar;
  TLineEditText Fill;
};

}  // namespace vizu
