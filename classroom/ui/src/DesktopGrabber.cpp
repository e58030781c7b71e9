// The desktop as the X server shows it: the region from Qt's copy of the primary
// screen, the pointer's picture from the XFixes extension (X draws no cursor into a copy).
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "XcbDisplay.h"
#include "classui/ScreenRange.h"

namespace vizu {

namespace {

class TDesktopGrabber : public IScreenGrabber {
 public:
  TDesktopGrabber() {
    if (!Display_.Ok()) return;
    xcb_xfixes_query_version_cookie_t c = xcb_xfixes_query_version(Connection_, 4, 0);
    xcb_xfixes_query_version_reply_t* r = xcb_xfixes_query_version_reply(Connection_, c, nullptr);
    HasXFixes_ = r != nullptr;
    std::free(r);
  }

  QSize ScreenSize() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
  }

  QImage CopyRegion(const QRect& Region) override {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return screen->grabWindow(0, Region.x(), Region.y(), Region.width(), Region.height()).toImage();
  }

  bool ReadCursor(TCursorPicture& Cursor) override {
    if (!HasXFixes_ || !Display_.Ok()) return false;
    xcb_xfixes_get_cursor_image_cookie_t c = xcb_xfixes_get_cursor_image(Connection_);
    xcb_xfixes_get_cursor_image_reply_t* r = xcb_xfixes_get_cursor_image_reply(Connection_, c, nullptr);
    if (!r) return false;
    const int len = xcb_xfixes_get_cursor_image_cursor_image_length(r);
    if (r->width == 0 || r->height == 0 || len < r->width * r->height) {
      std::free(r);
      return false;
    }
    // XFixes hands premultiplied ARGB, one 32-bit word a pixel.
    const uint32_t* px = xcb_xfixes_get_cursor_image_cursor_image(r);
    QImage image(r->width, r->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < r->height; ++y)
      std::memcpy(image.scanLine(y), px + static_cast<size_t>(y) * r->width, static_cast<size_t>(r->width) * 4);
    Cursor.Image = image;
    Cursor.Position = QPoint(r->x, r->y);
    Cursor.HotSpot = QPoint(r->xhot, r->yhot);
    std::free(r);
    return true;
  }

 private:
  TXcbDisplay Display_;
  xcb_connection_t* Connection_ = Display_.Get();
  bool HasXFixes_ = false;
};

}  // namespace

std::unique_ptr<IScreenGrabber> MakeDesktopGrabber() { return std::make_unique<TDesktopGrabber>(); }

}  // namespace vizu
