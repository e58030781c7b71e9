#pragma once
// The timed query's hint strip as the program and the e-book pane both draw it (library
// vizu_book_ui): the hint in bold, and for a wait or a recording the seconds left
// beside it, never nearer the left edge than 300 px.
#include <string>

namespace vcl {
class TCanvas;
}  // namespace vcl

namespace vizu {

// Draws text, and secondsLeft unless it is empty, over what the canvas already shows.
void PaintTimedQueryHint(vcl::TCanvas& c, const std::string& text, const std::string& secondsLeft);

}  // namespace vizu
