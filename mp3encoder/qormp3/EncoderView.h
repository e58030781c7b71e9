#pragma once
// What a container shows of the encoder control: its icon at the top-left corner of
// the box the container gives it. Made only when a container asks for a view.
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace qormp3 {

class TEncoderView {
 public:
  explicit TEncoderView(void* parentQWidget);
  ~TEncoderView();
  TEncoderView(const TEncoderView&) = delete;
  TEncoderView& operator=(const TEncoderView&) = delete;

  void SetRect(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetClip(int32_t left, int32_t top, int32_t width, int32_t height);
  void Show();

 private:
  // Its parent's child too: a parent that goes first takes it along.
  QPointer<QWidget> widget_;
};

// The control's size in pixels, and in hundredths of a millimetre at the screen's
// resolution (half up), as a container keeps it.
constexpr int32_t kIconPixels = 32;
int32_t PixelsToHimetric(int32_t pixels);

}  // namespace qormp3
