// The region chooser's view of the X server: the root's children in stacking order,
// the pointer's buttons and modifiers, and the Esc key.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "XcbDisplay.h"
#include "classui/ScreenRange.h"

namespace vizu {

namespace {

constexpr uint8_t kEscKeysym = 0x1b;  // XK_Escape's low byte; found by the keycode map

class TDesktopWindows : public IDesktopWindows {
 public:
  // If the display did not open, Root_ stays 0 and Ok() makes the server queries return an empty
  // or false answer.
  TDesktopWindows() {
    if (!Display_.Ok()) return;
    Root_ = xcb_setup_roots_iterator(xcb_get_setup(Connection_)).data->root;
    FindEscKeycode();
  }

  // Returns a null image only when there is no primary screen. A failed grab gives a black picture
  // of the screen's size, so the caller still gets something to select on.
  QImage CaptureScreen() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QImage picture = screen->grabWindow(0).toImage();
    if (picture.isNull()) {
      picture = QImage(screen->geometry().size(), QImage::Format_RGB32);
      picture.fill(Qt::black);
    }
    return picture;
  }

  std::vector<QRect> TopLevelWindows() override {
    std::vector<QRect> rects;
    if (!Ok()) return rects;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(Connection_, xcb_query_tree(Connection_, Root_), nullptr);
    if (!tree) return rects;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    // The tree lists the bottom-most child first.
    for (int i = n - 1; i >= 0; --i) {
      // Each child is asked about separately, and a window may be destroyed after the tree was
      // read. A missing reply therefore skips that child and the walk goes on.
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(Connection_, xcb_get_window_attributes(Connection_, children[i]), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
      std::free(a);
      if (!viewable) continue;
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(Connection_, xcb_get_geometry(Connection_, children[i]), nullptr);
      if (!g) continue;
      // X reports width and height without the border, while x and y mark the border's outer
      // corner. A window 300 wide with a border of 2 covers 304 pixels.
      const int b = g->border_width;
      rects.emplace_back(g->x, g->y, g->width + 2 * b, g->height + 2 * b);
      std::free(g);
    }
    std::free(tree);
    return rects;
  }

  bool ButtonsOrAltDown() override {
    if (!Ok()) return false;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(Connection_, xcb_query_pointer(Connection_, Root_), nullptr);
    if (!r) return false;
    const uint16_t held = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3 |
                          XCB_KEY_BUT_MASK_MOD_1;
    const bool down = (r->mask & held) != 0;
    std::free(r);
    return down;
  }

  bool EscDown() override {
    if (!Ok() || EscKeycode_ == 0) return false;
    xcb_query_keymap_reply_t* r = xcb_query_keymap_reply(Connection_, xcb_query_keymap(Connection_), nullptr);
    if (!r) return false;
    // The keymap is a bit array of 32 bytes with one bit for each keycode. Keycode 9 is bit 1 of
    // byte 1.
    const bool down = (r->keys[EscKeycode_ / 8] >> (EscKeycode_ % 8)) & 1;
    std::free(r);
    return down;
  }

 private:
  bool Ok() const { return Display_.Ok() && Root_ != 0; }

  // Searches each keycode's keysyms for 0xff1b, which is 0xff00 joined with kEscKeysym. X keycodes
  // start at 8 or above, so an EscKeycode_ of 0 can mean that no key was found, and EscDown then
  // returns false.
  void FindEscKeycode() {
    const xcb_setup_t* setup = xcb_get_setup(Connection_);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* m =
        xcb_get_keyboard_mapping_reply(Connection_, xcb_get_keyboard_mapping(Connection_, first, count), nullptr);
    if (!m) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m);
    const int per = m->keysyms_per_keycode;
    for (int k = 0; k < count && EscKeycode_ == 0; ++k)
      for (int j = 0; j < per; ++j)
        if (syms[k * per + j] == (0xff00u | kEscKeysym)) EscKeycode_ = static_cast<uint8_t>(first + k);
    std::free(m);
  }

  // Display_ must stay declared before Connection_, whose initializer reads it; members are
  // initialized in declaration order.
  TXcbDisplay Display_;
  xcb_connection_t* Connection_ = Display_.Get();
  xcb_window_t Root_ = 0;
  uint8_t EscKeycode_ = 0;
};

}  // namespace

std::unique_ptr<IDesktopWindows> MakeDesktopWindows() { return std::make_unique<TDesktopWindows>(); }

}  // namespace vizu
