/*
 * Holds the two windows of screen sharing, the region chooser and the capture bar, and passes
 * calls on to them. Both are created on first use and then kept, and the caller's hooks are
 * wrapped to fit the bar's callbacks.
 */
#include "classui/ScreenRange.h"

namespace vizu {

TScreenShareWindows::TScreenShareWindows(std::unique_ptr<IDesktopWindows> Desktop,
                                         std::unique_ptr<IScreenGrabber> Grabber)
    : desktop_(std::move(Desktop)), grabber_(std::move(Grabber)) {}

TScreenShareWindows::~TScreenShareWindows() = default;

TFormCaptureScreenRange& TScreenShareWindows::Bar() {
  // The grabber moves into the bar, which can happen once; bar_ is not reset afterwards, so
  // grabber_ is not needed again. Setting a hook is enough to create the bar.
  if (!bar_) bar_ = std::make_unique<TFormCaptureScreenRange>(nullptr, std::move(grabber_));
  return *bar_;
}

TFormSelectScreenRange& TScreenShareWindows::Chooser() {
  if (!chooser_) chooser_ = std::make_unique<TFormSelectScreenRange>(nullptr, std::move(desktop_));
  return *chooser_;
}

bool TScreenShareWindows::ChooseShareRegion(QRect& Region, QRect& ToolRect, bool Minimize) {
  return Chooser().SelectScreenRange(Region, ToolRect, Minimize);
}

void TScreenShareWindows::PlaceCaptureFrame(const QRect& Region, const QRect& ToolRect) {
  Bar().PlaceCaptureFrame(Region, ToolRect);
}

void TScreenShareWindows::SetHooks(std::function<void()> OnCaptured, std::function<void()> OnClose) {
  onCaptured_ = std::move(OnCaptured);
  onClose_ = std::move(OnClose);
  // A hook may unhook itself while it runs: each call runs a copy.
  Bar().OnCaptured = onCaptured_ ? [this](QObject*) {
    const std::function<void()> hook = onCaptured_;
    hook();
  } : std::function<void(QObject*)>();
  Bar().OnClose = onClose_ ? [this](QObject*) {
    const std::function<void()> hook = onClose_;
    hook();
  } : std::function<void(QObject*)>();
}

void TScreenShareWindows::SetStopHook(std::function<void()> OnStop) {
  onStop_ = std::move(OnStop);
  Bar().OnStopClick = onStop_ ? [this](QObject*) {
    const std::function<void()> hook = onStop_;
    hook();
  } : std::function<void(QObject*)>();
}

void TScreenShareWindows::Close() {
  // Does not create a bar just to close it; the object stays for the next share.
  if (bar_) bar_->close();
}

}  // namespace vizu
