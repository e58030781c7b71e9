/*
 * Shows a small floating bar with a running clock and a stop label while a timer copies a screen
 * region into a 24-bit picture. PlaceCaptureFrame sets the region and shows the bar; showing it
 * makes the frame mask visible, and Timer1Timer grabs only while that mask is visible. A grab
 * passes from the grabber through GrabBitmap, for large regions also through ScaledBitmap, into
 * PixelBuffer, and then OnCaptured is called. SetCaptureRegion sizes these buffers, so it has to
 * run before a new region is grabbed.
 */
#include <QBitmap>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "classui/ScreenRange.h"
#include "transportui/FormMask.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// Only regions with more pixels than this are scaled: 800 x 500 is exactly 400000 and stays as it
// is, 800 x 600 is over.
constexpr int32_t kScaleAbovePixels = 400000;
constexpr int32_t kGrabIntervalMs = 150;

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString ElapsedText(int64_t ms) {
  // 3725000 ms is 3725 s and reads 1:02:05. If the system clock is set back during a capture, the
  // difference turns negative and shows as zero.
  const int64_t s = std::max<int64_t>(0, ms / 1000);
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Copies a premultiplied or plain 32-bit picture into the 24-bit grab bitmap.
void ToBitmap24(const QImage& Source, TBitmap24& Dest) {
  const QImage rgb = Source.convertToFormat(QImage::Format_RGB32);
  // Taking the smaller of both sizes keeps the loops inside both pictures; pixels of Dest that the
  // source does not cover keep their old values.
  const int32_t w = std::min<int32_t>(rgb.width(), Dest.Width);
  const int32_t h = std::min<int32_t>(rgb.height(), Dest.Height);
  for (int32_t y = 0; y < h; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uint8_t* out = Dest.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      out[3 * x] = static_cast<uint8_t>(qBlue(in[x]));
      out[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
      out[3 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
    }
  }
}

}  // namespace

QRect FitCaptureRegion(const QRect& Region, const QSize& Screen) {
  // QRect's right() and bottom() are inclusive: the region's edges are its left plus width.
  int32_t w = std::clamp<int32_t>(Region.width(), 16, std::max(16, Screen.width()));
  int32_t h = std::clamp<int32_t>(Region.height(), 16, std::max(16, Screen.height()));
  // A width divisible by four makes a 24-bit row a multiple of four bytes without padding: 1366
  // becomes 1364, which is 4092 bytes.
  w &= ~3;
  h &= ~3;
  int32_t left = std::max(0, Region.left());
  int32_t top = std::max(0, Region.top());
  // A region that sticks out is shifted back, not cut: left 1300 with width 200 on a 1366 screen
  // becomes left 1166.
  if (left + w > Screen.width()) left = std::max(0, Screen.width() - w);
  if (top + h > Screen.height()) top = std::max(0, Screen.height() - h);
  return QRect(left, top, w, h);
}

TFormCaptureScreenRange::TFormCaptureScreenRange(QWidget* Owner, std::unique_ptr<IScreenGrabber> Grabber)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      Grabber_(Grabber ? std::move(Grabber) : MakeDesktopGrabber()) {
  setWindowTitle(QStringLiteral("FormCaptureScreenRange"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowOpacity(204.0 / 255.0);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  // Without tracking, move events come only while a button is held, and the hand over the stop
  // label would not appear.
  setMouseTracking(true);
  resize(419, 107);
  // The mask gets no parent, so the destructor has to delete it.
  Mask = new TFormMask(nullptr);
  Mask->SetCaptureForm(this);
  Mask->SetFrameColor(16711680);
  GrabBitmap.SetSize(10, 10);
  ScaledBitmap.SetSize(10, 10);
  Timer1 = new QTimer(this);
  Timer1->setInterval(kGrabIntervalMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // The timer already runs before a region is placed; while the mask is hidden, a tick does no
  // more than hide the bar.
  Timer1->start();
  ResetClock();
}

TFormCaptureScreenRange::~TFormCaptureScreenRange() { delete Mask; }

void TFormCaptureScreenRange::PlaceCaptureFrame(const QRect& RegionRect, const QRect& ToolRect) {
  // The region goes first: show() leads to showEvent, which makes the mask visible, and by then it
  // must have its rectangle.
  SetCaptureRegion(RegionRect);
  setGeometry(ToolRect);
  ResetClock();
  show();
  vcl::Application().Restore();
}

QRegion CaptureBarShape(const QSize& Size) {
  // Corners cut as a 4 x 4 ellipse cuts them: the outermost pixel of each corner goes.
  QBitmap shape(Size);
  shape.fill(Qt::color0);
  QPainter p(&shape);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::color1);
  p.drawRoundedRect(QRect(QPoint(0, 0), Size), 2, 2);
  p.end();
  return QRegion(shape);
}

void TFormCaptureScreenRange::SetCaptureRegion(const QRect& RegionRect) {
  Region = FitCaptureRegion(RegionRect, Grabber_->ScreenSize());
  GrabBitmap.SetSize(Region.width(), Region.height());
  Scaling = false;
  if (static_cast<int64_t>(Region.width()) * Region.height() > kScaleAbovePixels) {
    ScaleInfo = TBmpScaleInfo{};
    ScaleInfo.DstW = 800;
    ScaleInfo.DstH = 600;
    ScaleBitmapSetup(GrabBitmap, ScaledBitmap, ScaleInfo);
    // Scaling takes effect only if the setup yields a positive step; otherwise the unscaled bitmap
    // is delivered, whatever the region's size.
    Scaling = ScaleInfo.Step > 0;
  }
  const TBitmap24& delivered = Scaling ? ScaledBitmap : GrabBitmap;
  PictureWidth = delivered.Width;
  PictureHeight = delivered.Height;
  // The buffer grows or shrinks only when the picture's size changes.
  const size_t bytes = static_cast<size_t>(delivered.Stride()) * delivered.Height;
  if (PixelBuffer.size() != bytes) PixelBuffer.assign(bytes, 0);
  Mask->SetMaskRect(Region);
}

void TFormCaptureScreenRange::Grab() {
  const QImage screen = Grabber_->CopyRegion(Region);
  // A failed copy leaves the last picture in place and OnCaptured is not called.
  if (screen.isNull()) return;
  QImage picture = screen.convertToFormat(QImage::Format_RGB32);
  // An unreadable cursor (another program's, or the X server busy) only leaves the
  // pointer out of this picture: the class still sees the region.
  TCursorPicture cursor;
  if (Grabber_->ReadCursor(cursor) && !cursor.Image.isNull()) {
    QPainter painter(&picture);
    // The cursor position is in screen coordinates: at (500, 300), with the region at (400, 200)
    // and a hot spot of (4, 2), the image lands at (96, 98).
    painter.drawImage(cursor.Position - Region.topLeft() - cursor.HotSpot, cursor.Image);
  }
  ToBitmap24(picture, GrabBitmap);
  if (Scaling) ScaleBitmap(GrabBitmap, ScaledBitmap, ScaleInfo);
  DeliverPicture();
  if (OnCaptured) OnCaptured(this);
}

void TFormCaptureScreenRange::DeliverPicture() {
  const TBitmap24& delivered = Scaling ? ScaledBitmap : GrabBitmap;
  const size_t stride = static_cast<size_t>(delivered.Stride());
  if (PixelBuffer.size() != stride * delivered.Height) PixelBuffer.assign(stride * delivered.Height, 0);
  // Device-independent rows run bottom-up.
  for (int32_t y = 0; y < delivered.Height; ++y)
    std::memcpy(PixelBuffer.data() + stride * (delivered.Height - 1 - y), delivered.Row(y), stride);
}

void TFormCaptureScreenRange::ResetClock() {
  StartMs = NowMs();
  SetCaption(QStringLiteral("0:00:00"));
}

void TFormCaptureScreenRange::SetCaption(const QString& Text) {
  if (Caption == Text) return;
  Caption = Text;
  update();
}

void TFormCaptureScreenRange::Timer1Timer() {
  if (!Mask->MaskVisible) {
    if (isVisible()) hide();
    return;
  }
  // The timer rests during the grab, so a slow one cannot pile up ticks, and the 150 ms count from
  // the end of one grab to the next.
  Timer1->stop();
  raise();
  SetCaption(ElapsedText(NowMs() - StartMs));
  Grab();
  update();
  Timer1->start();
}

void TFormCaptureScreenRange::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFont font = painter.font();
  font.setPixelSize(16);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QPoint(210, 8 + 16), vcl::ToQString(GetUiText(49, rtl::Gbk("停止"))));
  painter.setPen(Qt::red);
  painter.drawText(QPoint(20, 8 + 16), Caption);
}

void TFormCaptureScreenRange::mousePressEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint();
  if (!kStopRect.contains(at)) {
    Dragging_ = true;
    DragStart_ = at;
  }
}

void TFormCaptureScreenRange::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint();
  if (Dragging_) {
    // Event positions are relative to the bar, so adding the difference to pos() keeps the pressed
    // point under the pointer.
    move(pos() + at - DragStart_);
    return;
  }
  setCursor(kStopRect.contains(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TFormCaptureScreenRange::mouseReleaseEvent(QMouseEvent* Event) {
  Dragging_ = false;
  vcl::Application().Restore();
  if (kStopRect.contains(Event->position().toPoint())) {
    if (OnStopClick) OnStopClick(this);
    vcl::Application().Restore();
  }
}

void TFormCaptureScreenRange::resizeEvent(QResizeEvent*) { setMask(CaptureBarShape(size())); }

void TFormCaptureScreenRange::showEvent(QShowEvent*) {
  // The window mask is a fixed bitmap and does not follow the size, so it is built anew here and
  // in resizeEvent.
  setMask(CaptureBarShape(size()));
  Mask->SetMaskVisible(true);
}

void TFormCaptureScreenRange::hideEvent(QHideEvent*) { Mask->SetMaskVisible(false); }

void TFormCaptureScreenRange::closeEvent(QCloseEvent* Event) {
  if (OnClose) OnClose(this);
  Event->accept();
}

}  // namespace vizu
