#pragma once
// The teacher's region chooser and capture bar, as the room session sees them, for
// tests that share a desktop without a screen.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <string>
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

  // One copy of a region holding four blocks of plain colour, left to right and top
  // to bottom: red, green, blue and white; then the bar's event.
  void CaptureBlocks() {
    const int32_t w = Placed.width(), h = Placed.height();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const QColor c = BlockColour(QPointF((x + 0.5) / w, (y + 0.5) / h));
        // Bottom-up rows, each pixel blue, green, red.
        uint8_t* p = pixels_.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
        p[0] = static_cast<uint8_t>(c.blue());
        p[1] = static_cast<uint8_t>(c.green());
        p[2] = static_cast<uint8_t>(c.red());
      }
    ++copies_;
    if (OnCaptured) OnCaptured();
  }
  // The colour CaptureBlocks gives a point of the region, in fractions of its size.
  static QColor BlockColour(QPointF At) {
    static const QColor blocks[2][2] = {{QColor(220, 30, 30), QColor(30, 200, 40)},
                                        {QColor(30, 40, 220), QColor(240, 240, 240)}};
    return blocks[At.y() < 0.5 ? 0 : 1][At.x() < 0.5 ? 0 : 1];
  }

  // What a board showing a picture of CaptureBlocks lacks: each block's middle compared
  // (a coded picture comes back a little off); empty when it shows them all.
  static std::string BlocksMissing(const QImage& Shown) {
    std::string missing;
    for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
      const QColor seen = Shown.pixelColor(static_cast<int>(at.x() * Shown.width()), static_cast<int>(at.y() * Shown.height()));
      const QColor held = BlockColour(at);
      if (std::abs(seen.red() - held.red()) < 40 && std::abs(seen.green() - held.green()) < 40 &&
          std::abs(seen.blue() - held.blue()) < 40)
        continue;
      missing += "at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " the board shows " +
                 seen.name().toStdString() + ", the region holds " + held.name().toStdString() + "; ";
    }
    return missing;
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
