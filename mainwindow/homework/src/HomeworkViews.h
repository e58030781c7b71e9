#pragma once
// The homework page as the page view sees it: shared by the panel's two units.
#include "book/PagePanes.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/HomeworkPanel.h"

namespace vizu {

// The page view keeps pointers to the homework page's controls: these live as long as
// the window.
struct THomeworkPanel::THomeworkViews {
  explicit THomeworkViews(THomeworkPanel& f)
      : Page(*f.PaintBox_Homework), Bar(*f.VekScrollbar_HomeWork), Edit(*f.Edit_Homework), Memo(*f.Memo_HomeWork) {}
  TPaintBoxPane Page;
  TVekPageScrollbar Bar;
  TLineEditText Edit;
  TMemoText Memo;
};

}  // namespace vizu
