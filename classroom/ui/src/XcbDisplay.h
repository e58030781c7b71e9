#pragma once
// One connection of ours to the X server named by DISPLAY, closed with its owner; none
// without a display (the offscreen tests), so every query answers "nothing".
#include <xcb/xcb.h>

#include <cstdlib>

namespace vizu {

class TXcbDisplay {
 public:
  TXcbDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) Connection_ = xcb_connect(nullptr, nullptr);
  }
  ~TXcbDisplay() {
    if (Connection_) xcb_disconnect(Connection_);
  }
  TXcbDisplay(const TXcbDisplay&) = delete;
  TXcbDisplay& operator=(const TXcbDisplay&) = delete;

  bool Ok() const { return Connection_ && !xcb_connection_has_error(Connection_); }
  xcb_connection_t* Get() const { return Connection_; }

 private:
  xcb_connection_t* Connection_ = nullptr;
};

}  // namespace vizu
