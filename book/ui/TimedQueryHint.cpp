/*
 * Paints a query's text in bold and, if given, the seconds left beside it.
 */
#include "book/TimedQueryHint.h"

#include <algorithm>

#include "vcl/Controls.h"

namespace vizu {

void PaintTimedQueryHint(vcl::TCanvas& c, const std::string& text, const std::string& secondsLeft) {
  c.Brush.Style = vcl::bsClear;
  c.Font.Name = "Times New Roman";
  c.Font.Height = 16;
  c.Font.Style = vcl::fsBold;
  c.Font.Color = vcl::clBlack;
  c.TextOut(1, 1, text);
  // A text 280 wide puts the seconds at 330; shorter ones keep them at 300.
  if (!secondsLeft.empty()) c.TextOut(std::max(c.TextWidth(text) + 50, 300), 1, secondsLeft);
}

}  // namespace vizu
