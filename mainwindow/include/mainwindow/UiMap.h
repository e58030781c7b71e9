#pragma once
// The main window's own lines of the UI map (foundation/UiMap.h), before the lines of
// every window's layout:
//   state <study mode> <play state> <entered lesson's id>
//   <control's name> <left> <top> <width> <height> [a label's text]  (every visible named control)
//   sentence <audio start> <left> <top> <width> <height> (continuous play's English pane)
//   then each box open over the window (a message box is "MessageBox"), and its
//   named controls, in the same form.
//   item <list's name> <row> <left> <top> <width> <height> <the row's text>  (every window's lists)
//   check <list's name> <row> <left> <top> <width> <height>  (a tickable row's tick box)
//   line <view's name> <paragraph> <left> <top> <width> <height> <its text>  (what every
//   window's read-only text views show in sight; the view's name is its nearest named parent's)
//   para <browser's name> <paragraph> <its text>  (what every window's browsers show; the
//   browser's name is its nearest named parent's)
//   drawn <paint box's name> <left> <top> <width> <height> <the text>  (each text a named
//   paint box drew in its last paint, where it shows)
#include <memory>
#include <string>

namespace vizu {

class TForm1;
class TUiMapFile;

std::string MainWindowMapLines(const TForm1& form);
// The map asked for by the environment, or none.
std::unique_ptr<TUiMapFile> MainWindowMapFromEnvironment(const TForm1& form);

}  // namespace vizu
