#pragma once
// The thin blue frame around the desktop region being shared: a screen-sized window
// shaped to the one-pixel frame just outside the region, that lets clicks through. It follows the capture form, shown and hidden with it.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>

namespace vizu {

class TFormMask : public QWidget {
 public:
  explicit TFormMask(QWidget* Owner = nullptr);
  ~TFormMask() override;

  // nullptr lets the previous form go.
  void SetCaptureForm(QWidget* Form);
  void SetMaskVisible(bool Value);
  // The shared region in screen coordinates.
  void SetMaskRect(const QRect& Rect);
  // Kept only: the frame stays blue.
  void SetFrameColor(int32_t Color);

  QPointer<QWidget> CaptureForm;
  bool MaskVisible = false;
  int32_t FrameColor = 0;
  bool Dirty = true;
  QImage MaskBitmap;  // premultiplied ARGB, the screen's size
  QRect InnerRect;
  QRect OuterRect;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  void NotifyFrame();
  void FollowFrame();
  void RefreshBitmap();
  void Redraw();
};

}  // namespace vizu
