#pragma once
// The teacher's region chooser and capture bar, as the room session sees them, for
// tests that share a desktop without a screen.
#include <QRect>
#include <algorithm>
#include <functional>
#include <vector>

#include "classcore/ScreenShare.h"

namespace vizu::classtest {

// The capture bar as the session sees it: the region the user chose (none when
// Chosen is empty), a picture that changes with each copy, and the hooks it was given.
class TFakeShareFrame : public IScreenShareFrame {
 public:
  bool ChooseShareRegion(QRect& Region, QRect& ToolRect, bool Minimize) override {
    MinimizeAsked = Minimize;
    if (Chosen.isEmpty()) return false;
    Region = Chosen;
    ToolRect = QRect(Chosen.left(), Chosen.bottom() + 1, 254, 34);
    return true;
  }
  void PlaceCaptureFrame(const QRect& Region, const QRect&) override {
    Placed = Region;
    pixels_.assign(static_cast<size_t>(Region.width()) * Region.height() * 3, 0);
  }
  void SetHooks(std::function<void()> Captured, std::function<void()> Close) override {
    OnCaptured = std::move(Captured);
    OnClose = std::move(Close);
  }
  void SetStopHook(std::function<void()> Stop) override { OnStop = std::move(Stop); }
  std::vector<uint8_t>& Picture() override { return pixels_; }
  int32_t PictureWidth() override { return Placed.width(); }
  int32_t PictureHeight() override { return Placed.height(); }
  void Close() override { ++Closed; }

  // One copy of the region: a bar that moves down the picture, then the bar's event.
  void Capture() {
    const size_t row = static_cast<size_t>(Placed.width()) * 3;
    std::fill(pixels_.begin(), pixels_.end(), uint8_t{40});
    const size_t at = (copies_++ * 8 % static_cast<size_t>(Placed.height())) * row;
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(at), row * 8 <= pixels_.size() - at ? row * 8 : 0,
                uint8_t{230});
    if (OnCaptured) OnCaptured();
  }

  QRect Chosen{100, 80, 320, 240};
  QRect Placed;
  bool MinimizeAsked = false;
  int Closed = 0;
  std::function<void()> OnCaptured, OnClose, OnStop;

 private:
  std::vector<uint8_t> pixels_;
  size_t copies_ = 0;
};

}  // namespace vizu::classtest
