#pragma once
// The drills' handles on their widgets, shared by the drills' units.
#include <QLineEdit>

#include "book/PagePanes.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/SentenceDrills.h"
#include "vcl/Controls.h"

namespace vizu {

// The page view draws mode 3's text into its pane and scrolls it with the shared bar;
// the dictation painter places mode 4's edit. They live as long as the drills.
struct TSentenceDrills::TDrillViews {
  explicit TDrillViews(TSentenceDrills& d)
      : Text(*d.PbDisplay_3), Bar(*d.VekScrollbar_Operation), Fill(*d.EditFill_4, true) {}
  TPaintBoxPane Text;
  TVekPageScrollbar Bar;
  TLineEditText Fill;
};

}  // namespace vizu
