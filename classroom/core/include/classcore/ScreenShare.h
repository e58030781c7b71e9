#pragma once
// The desktop region a teacher shares: the user frames it over the screen, then a
// small bar copies it every 150 ms. Those windows live above the room session, so the
// program installs their adapter at start (rtl::TInstalled<IScreenShareFrame>) and a
// test installs its own; without one nothing can be shared. Main thread only.
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

namespace vizu {

class IScreenShareFrame {
 public:
  virtual ~IScreenShareFrame() = default;
  // The user chooses the region (the program minimised first when asked): false
  // for none. ToolRect is where the bar goes.
  virtual bool ChooseShareRegion(QRect& Region, QRect& ToolRect, bool Minimize) = 0;
  // Frames the region and shows the bar, which copies it from then on; the picture's
  // size is known once this returns.
  virtual void PlaceCaptureFrame(const QRect& Region, const QRect& ToolRect) = 0;
  // OnCaptured after each picture, OnClose when the bar is closed; empty ones unhook.
  virtual void SetHooks(std::function<void()> OnCaptured, std::function<void()> OnClose) = 0;
  // OnStop when the user clicks the bar's stop text: the classroom's, apart from the
  // session's hooks, which stopping clears. Empty unhooks.
  virtual void SetStopHook(std::function<void()> OnStop) = 0;
  // The last picture: bottom-up BGR rows, PictureWidth x PictureHeight.
  virtual std::vector<uint8_t>& Picture() = 0;
  virtual int32_t PictureWidth() = 0;
  virtual int32_t PictureHeight() = 0;
  // Hides the bar and its frame.
  virtual void Close() = 0;
};

}  // namespace vizu
