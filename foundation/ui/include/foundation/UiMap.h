#pragma once
// Where a program's controls are, and whether a person can read and reach them, for
// scripts that drive the real program with input events (scripts/learner-walk) and
// check its layout (scripts/layout-check): when VIZU_UI_MAP names a file, the program
// rewrites that file whenever what it lists changes. Read-only: it changes nothing in
// the windows. One line per entry, in screen pixels, a rectangle written
// left,top,width,height:
//   <control's name> <left> <top> <width> <height> [a label's text]
//       every visible named control of the program's main window and the boxes it
//       opens (ControlLines)
//   place <control's name> <place's name> <left> <top> <width> <height>
//       after its control's line: a place the control paints on itself for the mouse
//       (a page's operation), as the control lists it in its kMapPlacesProperty
//       ("<name> <left> <top> <width> <height>" in its own pixels), where it shows whole
//   window name=<window> class=<class> rect=<r> modal=<0|1> popup=<0|1> work=<r>
//       every visible top-level window of the application; work is the part of its
//       screen the desktop's panels leave free
//   layout window=<window> name=<control> class=<class> rect=<r> parent=<parent> parent_rect=<r>
//          click=<0|1> painted=<0|1> hit=<who> shows=<0..5> parent_shows=<0..5> path=<parent>...<window>
//          blank=<0|1> under=<who> popup=<0|1> [seen=<r>] text_hit=<who> room=<r> text=<the rest of the line>
//       every visible named control of those windows, every one of our drawn
//       controls named or not, and the buttons and labels of Qt's own dialogs: click says whether it answers the mouse; painted whether
//       it draws anything (a skinned control without its pictures does not); popup
//       that it lies on a panel opened over the page (kMapPopupProperty); seen, for a
//       control in a panel its content scrolls in (kMapViewportProperty), the part of it
//       in sight there, whose centre hit is then taken at;
//       hit is what a hit-test at its centre finds, shows at how many of its centre
//       and four corners a hit-test finds it (parent_shows: its parent), path its parents
//       up to its window, separated by ">"; blank says a paint box shows one plain colour
//       all over, under what lies beneath its centre without it; text_hit the
//       first thing but itself found at the corners of its text; room is the rectangle its text needs,
//       measured with its own font and placed where the control draws it (a wrapped
//       label's height for its width). A control, its children and the parents it lets
//       the mouse through to are "self"; "none" is no window of the program; anything
//       else is <window>:<name>, an unnamed widget named by its nearest named parent
//       and its class (Panel_Top/QLabel). Without text, text_hit, room and text are "-".
// Other lines a program adds (its state, say) come before the window lines.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace vizu {

// A control's places for the map: a list of texts (QStringList).
inline constexpr char kMapPlacesProperty[] = "vizuMapPlaces";
// A panel that opens over the page as a menu does, while the pointer is on its tab
// (true): what it covers while open is covered by the user's hand.
inline constexpr char kMapPopupProperty[] = "vizuMapPopup";
// A panel whose content scrolls in it (true): what of its controls lies past its edges
// is scrolled out of sight, reached by its scroll bar; the map gives the part in sight.
inline constexpr char kMapViewportProperty[] = "vizuMapViewport";

// The first kind of line for every visible named control under root (and root's own
// first, when asked).
std::string ControlLines(const QWidget& root, bool withRoot = false);
// The window and layout lines of every visible top-level window of the application.
std::string LayoutLines();

// Rewrites the file when what it lists may have changed, not on a clock: a window or
// control shown, hidden, moved, resized, added, removed, enabled or restacked, a text
// control repainted, a drawn control whose text or plain colour changed, or the
// program's watched lines changed. Between such events a tick costs next to nothing.
class TUiMapFile : public QObject {
 public:
  // describe: the program's own lines; the layout lines follow them. watch: the part of
  // them no window event follows (the program's state), cheap to ask on every tick.
  TUiMapFile(std::string file, std::function<std::string()> describe, std::function<std::string()> watch = {});
  ~TUiMapFile() override;
  // The map asked for by the environment, or none.
  static std::unique_ptr<TUiMapFile> FromEnvironment(std::function<std::string()> describe,
                                                     std::function<std::string()> watch = {});
  // What the file holds once it is next written.
  std::string Describe() const;
  // One tick: the map is described again only when something it lists may have
  // changed, and written when it did. True when it was described.
  bool Refresh();

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether a drawn control painted since the last tick shows another text or colour.
  bool DrawnChanged();
  void NoteDrawn();

  std::string file_;
  std::function<std::string()> describe_, watch_;
  std::string written_, watched_;
  bool dirty_ = true;
  std::vector<QPointer<QWidget>> painted_;
  std::unordered_map<const QWidget*, std::string> drawn_;
};

}  // namespace vizu
