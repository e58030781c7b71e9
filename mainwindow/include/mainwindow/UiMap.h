#pragma once
// Where the main window's controls are, for scripts that drive the real program with
// input events (scripts/learner-walk): when VIZU_UI_MAP names a file, the program
// rewrites that file whenever what it lists changes. Read-only: it changes nothing in
// the window. One line per entry, in screen pixels:
//   state <study mode> <play state> <entered lesson's id>
//   <control's name> <left> <top> <width> <height> [a label's text]  (every visible named control)
//   sentence <audio start> <left> <top> <width> <height> (continuous play's English pane)
//   then each box open over the window (a message box is "MessageBox"), and its
//   named controls, in the same form.
//   item <list's name> <row> <left> <top> <width> <height> <the row's text>  (every window's lists)
//   check <list's name> <row> <left> <top> <width> <height>  (a tickable row's tick box)
#include <QObject>
#include <memory>
#include <string>

namespace vizu {

class TForm1;

class TUiMap : public QObject {
 public:
  TUiMap(TForm1& form, std::string file);
  // The map asked for by the environment, or none.
  static std::unique_ptr<TUiMap> FromEnvironment(TForm1& form);
  std::string Describe() const;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  TForm1& form_;
  std::string file_;
  std::string written_;
};

}  // namespace vizu
