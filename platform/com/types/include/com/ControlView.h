#pragma once
// How a visual component shows itself in a host: the host hands it the widget to
// live in, its place there, the moment it becomes active, the links a second
// program start passes on, and the end. Every pane and every host speaks it.
#include <cstdint>
#include <string>

#include "com/ComTypes.h"

namespace com {

constexpr int32_t kMaxHandOverLinkBytes = 64 * 1024;

class IControlView : public IUnknown {
 public:
  // parentQWidget: the host's QWidget* the view is made inside (nullptr: none yet).
  virtual HRESULT AttachTo(void* parentQWidget) = 0;
  virtual HRESULT SetObjectRect(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  virtual HRESULT Activate() = 0;
  // A later start's link: kind 0..4 (0 none, 1 a web link, 2 a local file, 3 the
  // link a page left, 4 several parameters) and its text in the system code page. A
  // text longer than kMaxHandOverLinkBytes is refused (E_INVALIDARG).
  virtual HRESULT HandOverLink(int32_t kind, const std::string& link) = 0;
  // The view goes; the object stays until its last reference.
  virtual HRESULT Close() = 0;
  // The part of the object's rect that shows, in the rect's own coordinates (a page
  // box scrolled partly out of its scrolling parent); the rest is neither drawn nor
  // clicked. The whole rect when not set.
  virtual HRESULT SetClipRect(int32_t left, int32_t top, int32_t width, int32_t height) = 0;

 protected:
  ~IControlView() = default;
};
constexpr IID IID_IControlView{0x6B1E3C40, 0x93D2, 0x4F0A, {0x8C, 0x5E, 0x21, 0x7A, 0x0D, 0x44, 0xB9, 0x13}};

}  // namespace com
