#pragma once
// The page view's state: its panes and scroll bar, the laid-out items of the text
// layers, the current sentence's place on the page and the two wave charts. The
// program has one (PageViewState()); a pane with a page view of its own installs
// its own through rtl::TInstalled. Reset gives the values before any lesson is
// laid out.
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

struct TPageViewState {
  static TPageViewState& Default();
  void Reset() { *this = TPageViewState{}; }

  // The boxes of layers 1 to 4 (English pane, then the Chinese pane three times)
  // and the scroll bar both panes share (a position is 12 pixels); set by
  // ArrangeTextPanes.
  std::array<TPagePane*, kTextLayers> TextPanes{};
  TPageScrollBar* TextScrollBar = nullptr;
  int32_t CurSentenceFirstItem = 0;  // first layer-1 item of the current sentence; 0 none
  int32_t CurPageSentence = 0;       // the current sentence's number when it has audio; 0 none
  int32_t PageScrollPos = 0;   // the page box's scroll bar position * 12, in pixels
  TPageViewControls PageControls{};
  // Item n of layer L is TextItems[L - 1][n - 1].
  std::array<std::vector<TTextItem>, kTextLayers> TextItems{};
  std::array<TLayoutCursor, kTextLayers> LayoutCursors{};  // layer L at [L - 1]
  rtl::TStringList LessonNotes{};  // note n is line n - 1
  // The sentence being laid out, its number (0 for a made-up title) and the text left.
  TSentenceRecord LayoutSentence{};
  int32_t LayoutSentenceNumber = 0;
  std::string LayoutText{};
  // The model's chart and the learner's chart.
  std::array<TWavChartState, 2> WavCharts{};

  // The item pane's page (ItemRules()): the text a repaint gathers from what it
  // draws, and the copy the page reads back once the repaint is whole; where the
  // mouse is over the page box (a marked wrong answer shows its key under it).
  std::string ItemText{};
  std::string SubText{};
  int32_t MouseX = INT32_MIN, MouseY = INT32_MIN;
};

inline TPageViewState& PageViewState() { return rtl::TInstalled<TPageViewState>::Get(); }

}  // namespace vizu
