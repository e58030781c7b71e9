#pragma once
// The shared desktop region: the chooser that frames it over a frozen picture of the
// screen, and the small bar that copies it every 150 ms for the room's desktop share.
// The X server is reached through interfaces, so tests can drive both on their own
// display or without one.
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "classcore/ScreenShare.h"
#include "media/ScaleBitmap.h"

class QEventLoop;

class QTimer;

namespace vizu {

class TFormMask;

// The chooser's cut of any rectangle: normalised, clamped to the screen and at most
// 600 x 450, keeping its left and top edges.
QRect ClampSelection(const QRect& Rect, const QSize& Screen);

// The chooser's result: width and height rounded up to multiples of 16, a width equal to
// the last one grown by 16 (so a new share differs from the last), and the region
// shifted back inside the screen when the rounding pushed it past the right or bottom
// edge. False for an empty selection; LastWidth and LastHeight follow each success.
bool RoundSelectedRange(QRect& Rect, const QSize& Screen, int32_t& LastWidth, int32_t& LastHeight);

// The capture bar's fitting: sides of 16 up to the screen's, rounded down to 4, moved
// inside the screen keeping the size.
QRect FitCaptureRegion(const QRect& Region, const QSize& Screen);

// The capture bar's window shape: its rectangle with rounded corners.
QRegion CaptureBarShape(const QSize& Size);

// The mouse cursor as the X server shows it: a premultiplied ARGB picture and where
// its hot spot stands on the screen.
struct TCursorPicture {
  QImage Image;
  QPoint Position;
  QPoint HotSpot;
};

// What the capture bar reads from the desktop.
class IScreenGrabber {
 public:
  virtual ~IScreenGrabber() = default;
  virtual QSize ScreenSize() = 0;
  // The region's pixels; a null image when the screen cannot be read.
  virtual QImage CopyRegion(const QRect& Region) = 0;
  // False when the cursor cannot be read.
  virtual bool ReadCursor(TCursorPicture& Cursor) = 0;
};

// The desktop seen through Qt's screen copy and the X server's cursor (XFixes).
std::unique_ptr<IScreenGrabber> MakeDesktopGrabber();

class TFormCaptureScreenRange : public QWidget {
 public:
  explicit TFormCaptureScreenRange(QWidget* Owner = nullptr, std::unique_ptr<IScreenGrabber> Grabber = nullptr);
  ~TFormCaptureScreenRange() override;

  void PlaceCaptureFrame(const QRect& Region, const QRect& ToolRect);
  void SetCaptureRegion(const QRect& Region);
  void Grab();
  void ResetClock();
  void SetCaption(const QString& Text);

  QRect Region;
  bool Scaling = false;
  TBitmap24 GrabBitmap;
  TBitmap24 ScaledBitmap;
  TBmpScaleInfo ScaleInfo;
  // The delivered picture: bottom-up BGR rows, as the video compressor takes them.
  std::vector<uint8_t> PixelBuffer;
  int32_t PictureWidth = 0;
  int32_t PictureHeight = 0;
  QString Caption = QStringLiteral("0:00:00");
  int64_t StartMs = 0;
  TFormMask* Mask = nullptr;
  QTimer* Timer1 = nullptr;

  std::function<void(QObject*)> OnCaptured;
  std::function<void(QObject*)> OnStopClick;
  std::function<void(QObject*)> OnClose;

  static inline const QRect kStopRect{QPoint(210, 8), QPoint(234, 23)};

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void Timer1Timer();
  void DeliverPicture();

  std::unique_ptr<IScreenGrabber> Grabber_;
  bool Dragging_ = false;
  QPoint DragStart_;
};

}  // namespace vizu

namespace vizu {

// What the region chooser reads from the desktop: the screen, its visible top-level
// windows and the state of the pointer's buttons and keys.
class IDesktopWindows {
 public:
  virtual ~IDesktopWindows() = default;
  virtual QImage CaptureScreen() = 0;
  // The outer rectangles of the visible top-level windows, top-most first.
  virtual std::vector<QRect> TopLevelWindows() = 0;
  // A mouse button or Alt held: the chooser then neither raises itself nor reacts to Esc.
  virtual bool ButtonsOrAltDown() = 0;
  virtual bool EscDown() = 0;
};

// The X server's window tree (xcb), pointer and keyboard.
std::unique_ptr<IDesktopWindows> MakeDesktopWindows();

// The chooser's pointer: a black cross with a red dot, its hot spot at the centre.
QCursor BuildCrossCursor();

class TFormSelectScreenRange : public QWidget {
 public:
  enum : uint8_t {
    kHover = 0,
    kPressed,
    kDrawing,
    kSelected,
    kCornerMain,
    kCornerCross,
    kSideX,
    kSideY,
    kMoving,
    kStartPressed,
    kCancelPressed,
    kToolPressed
  };
  static constexpr int32_t kToolWidth = 254;
  static constexpr int32_t kToolHeight = 34;

  explicit TFormSelectScreenRange(QWidget* Owner = nullptr, std::unique_ptr<IDesktopWindows> Desktop = nullptr);
  ~TFormSelectScreenRange() override;

  // The whole dialogue; Rect and ToolRect as the room session places the capture bar.
  bool SelectScreenRange(QRect& Rect, QRect& ToolRect, bool MinimizeApp);

  void CaptureScreen();
  void CollectWindows();
  QRect WindowAt(const QPoint& Point) const;
  void SetSelection(const QRect& Rect);
  void MoveSelection(const QPoint& Point);
  QPoint ToolPosition() const;
  int32_t ZoneAt(const QPoint& Point);
  void CancelSelection();
  void KeepOnTop();
  QSize ScreenSize() const { return ScreenBitmap.size(); }

  // Rectangles here are (left, top) to (right, bottom) with right and bottom outside.
  QRect ChosenRect;
  int32_t LastWidth = 0;
  int32_t LastHeight = 0;
  QImage ScreenBitmap;
  QImage ComposeBitmap;
  bool Recompose = false;
  std::vector<QRect> WindowRects;
  uint8_t DragState = kHover;
  QRect Selection;
  QPoint Anchor;
  QCursor SelectionCursor;
  QTimer* Timer1 = nullptr;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void Compose();
  void CloseDialogue();

  std::unique_ptr<IDesktopWindows> Desktop_;
  QEventLoop* Loop_ = nullptr;
};

}  // namespace vizu

namespace vizu {

// The room session's desktop share on the real windows: the region chooser and one
// capture bar for the process, both made when first asked for. The program installs
// it at start (rtl::TInstalled<IScreenShareFrame>).
class TScreenShareWindows : public IScreenShareFrame {
 public:
  // Null parts: the X server's.
  explicit TScreenShareWindows(std::unique_ptr<IDesktopWindows> Desktop = nullptr,
                               std::unique_ptr<IScreenGrabber> Grabber = nullptr);
  ~TScreenShareWindows() override;

  bool ChooseShareRegion(QRect& Region, QRect& ToolRect, bool Minimize) override;
  void PlaceCaptureFrame(const QRect& Region, const QRect& ToolRect) override;
  void SetHooks(std::function<void()> OnCaptured, std::function<void()> OnClose) override;
  void SetStopHook(std::function<void()> OnStop) override;
  std::vector<uint8_t>& Picture() override { return Bar().PixelBuffer; }
  int32_t PictureWidth() override { return Bar().PictureWidth; }
  int32_t PictureHeight() override { return Bar().PictureHeight; }
  void Close() override;

  TFormCaptureScreenRange& Bar();
  TFormSelectScreenRange& Chooser();

 private:
  std::unique_ptr<IDesktopWindows> desktop_;
  std::unique_ptr<IScreenGrabber> grabber_;
  std::unique_ptr<TFormSelectScreenRange> chooser_;
  std::unique_ptr<TFormCaptureScreenRange> bar_;
  std::function<void()> onCaptured_, onClose_, onStop_;
};

}  // namespace vizu
