// The X server's cursor extension is opened when a shared desktop region first draws
// the pointer (see rtl/LazyLibrary.h), not linked into every start.

#include <xcb/xfixes.h>

#include "rtl/LazyLibrary.h"

namespace {

// One library object serves all the forwarders below. As a function-local static it is constructed
// on the first call, so program start does no work for it, and C++ guarantees a single
// construction even if two threads arrive together.
rtl::TLazyLibrary& Xfixes() {
  static rtl::TLazyLibrary library("libxcb-xfixes.so.0", "Desktop sharing");
  return library;
}

}  // namespace

// The parameter list and the argument list are separate macro arguments, parenthesised so that
// their commas stay inside. Keep names and order alike in both, and the signature equal to the one
// in the xcb header.
RTL_LAZY_FORWARD(Xfixes(), xcb_xfixes_query_version_cookie_t, xcb_xfixes_query_version,
                 (xcb_connection_t * c, uint32_t major, uint32_t minor), (c, major, minor))
RTL_LAZY_FORWARD(Xfixes(), xcb_xfixes_query_version_reply_t*, xcb_xfixes_query_version_reply,
                 (xcb_connection_t * c, xcb_xfixes_query_version_cookie_t cookie, xcb_generic_error_t** e),
                 (c, cookie, e))
RTL_LAZY_FORWARD(Xfixes(), xcb_xfixes_get_cursor_image_cookie_t, xcb_xfixes_get_cursor_image, (xcb_connection_t * c),
                 (c))
RTL_LAZY_FORWARD(Xfixes(), xcb_xfixes_get_cursor_image_reply_t*, xcb_xfixes_get_cursor_image_reply,
                 (xcb_connection_t * c, xcb_xfixes_get_cursor_image_cookie_t cookie, xcb_generic_error_t** e),
                 (c, cookie, e))
RTL_LAZY_FORWARD(Xfixes(), uint32_t*, xcb_xfixes_get_cursor_image_cursor_image,
                 (const xcb_xfixes_get_cursor_image_reply_t* r), (r))
RTL_LAZY_FORWARD(Xfixes(), int, xcb_xfixes_get_cursor_image_cursor_image_length,
                 (const xcb_xfixes_get_cursor_image_reply_t* r), (r))
