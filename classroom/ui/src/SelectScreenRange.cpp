/*
 * Lets the user pick a screen region on a full-screen window that shows a dimmed picture of the
 * desktop. SelectScreenRange takes the picture, shows the window and runs its own event loop until
 * CloseDialogue ends it. Mouse events step DragState from hovering over windows through drawing to
 * adjusting, and change Selection, with Anchor as the reference point of a drag. Painting composes
 * the picture again when Recompose is set. The accepted region is rounded up to blocks of 16
 * before it is returned.
 */
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "classui/ScreenRange.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

constexpr int32_t kMaxSelWidth = 600;
constexpr int32_t kMaxSelHeight = 450;
const QColor kFrameColor(0, 128, 255);

// Rectangles with the right and bottom edges outside, as the chooser's arithmetic uses them.
int32_t Right(const QRect& r) { return r.left() + r.width(); }
int32_t Bottom(const QRect& r) { return r.top() + r.height(); }
// A drag to the left or upwards gives a negative width or height; Right and Bottom still return r
// and b, and ClampSelection puts the edges in order.
QRect Ltrb(int32_t l, int32_t t, int32_t r, int32_t b) { return QRect(l, t, r - l, b - t); }
bool Inside(int32_t l, int32_t t, int32_t r, int32_t b, const QPoint& p) {
  return p.x() >= l && p.x() < r && p.y() >= t && p.y() < b;
}

int32_t RoundUp16(int32_t side) { return (side + 15) / 16 * 16; }

}  // namespace

QCursor BuildCrossCursor() {
  QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  // Four arms, 3 pixels wide, leaving the centre free for the red dot.
  for (const QRect& arm : {QRect(3, 19, 11, 3), QRect(27, 19, 11, 3), QRect(19, 3, 3, 11), QRect(19, 27, 3, 11)})
    p.fillRect(arm, Qt::black);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 0, 0));
  p.drawEllipse(QRect(17, 17, 8, 8));
  p.end();
  return QCursor(QPixmap::fromImage(picture), 20, 20);
}

// A drag from (700, 500) to (50, 100) arrives with left 700 and width -650. Sorted it spans 50 to
// 700, and the width limit of 600 cuts it to 50 to 650; the cut comes off the right or bottom.
QRect ClampSelection(const QRect& Rect, const QSize& Screen) {
  const int32_t a = Rect.left(), b = Right(Rect), c = Rect.top(), d = Bottom(Rect);
  const int32_t x1 = std::clamp(std::min(a, b), 0, Screen.width());
  int32_t x2 = std::clamp(std::max(a, b), 0, Screen.width());
  const int32_t y1 = std::clamp(std::min(c, d), 0, Screen.height());
  int32_t y2 = std::clamp(std::max(c, d), 0, Screen.height());
  if (x2 - x1 > kMaxSelWidth) x2 = x1 + kMaxSelWidth;
  if (y2 - y1 > kMaxSelHeight) y2 = y1 + kMaxSelHeight;
  return Ltrb(x1, y1, x2, y2);
}

// A width equal to the last one grows by another block, so two picks in a row differ in width: 600
// becomes 608, and the same pick again 624. An empty Rect returns false and leaves the remembered
// sizes alone.
bool RoundSelectedRange(QRect& Rect, const QSize& Screen, int32_t& LastWidth, int32_t& LastHeight) {
  if (Rect.width() <= 0 || Rect.height() <= 0) return false;
  int32_t w = RoundUp16(Rect.width());
  const int32_t h = RoundUp16(Rect.height());
  if (w == LastWidth) w += 16;
  // Growing the region to whole blocks may push it past the screen's edge, where the
  // copy would read nothing: it moves back, keeping the rounded size.
  int32_t left = Rect.left();
  int32_t top = Rect.top();
  // A region 112 wide at 1900 on a 1920 screen moves to 1808; one wider than the screen starts at
  // 0.
  if (left + w > Screen.width()) left = std::max(0, Screen.width() - w);
  if (top + h > Screen.height()) top = std::max(0, Screen.height() - h);
  Rect = QRect(left, top, w, h);
  LastWidth = w;
  LastHeight = h;
  return true;
}

TFormSelectScreenRange::TFormSelectScreenRange(QWidget* Owner, std::unique_ptr<IDesktopWindows> Desktop)
    : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Desktop_(Desktop ? std::move(Desktop) : MakeDesktopWindows()) {
  setObjectName(QStringLiteral("FormSelectScreenRange"));
  // Hovering highlights windows with no button held, so moves must be reported without one.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, [this] { KeepOnTop(); });
  SelectionCursor = BuildCrossCursor();
  setCursor(SelectionCursor);
}

TFormSelectScreenRange::~TFormSelectScreenRange() = default;

// Blocks until CloseDialogue quits the local loop. The picture must be taken before show, or the
// chooser itself would be in it. A cancel leaves ChosenRect empty, which makes the rounding fail;
// the program's windows are then restored, which a successful pick does not do.
bool TFormSelectScreenRange::SelectScreenRange(QRect& Rect, QRect& ToolRect, bool MinimizeApp) {
  // The program's own windows leave the screen before its picture is taken.
  if (MinimizeApp) vcl::Application().Minimize();
  CaptureScreen();
  CollectWindows();
  DragState = kHover;
  Selection = QRect();
  ChosenRect = QRect();
  setGeometry(QRect(QPoint(0, 0), ScreenSize()));
  Timer1->start();
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  Loop_ = &loop;
  loop.exec();
  Loop_ = nullptr;
  Timer1->stop();
  Rect = ChosenRect;
  if (!RoundSelectedRange(Rect, ScreenSize(), LastWidth, LastHeight)) {
    vcl::Application().Restore();
    return false;
  }
  const QPoint tool = ToolPosition();
  ToolRect = QRect(tool, QSize(kToolWidth, kToolHeight));
  return true;
}

void TFormSelectScreenRange::CloseDialogue() {
  hide();
  if (Loop_) Loop_->quit();
}

void TFormSelectScreenRange::CaptureScreen() {
  ScreenBitmap = Desktop_->CaptureScreen().convertToFormat(QImage::Format_RGB32);
  ComposeBitmap = QImage(ScreenBitmap.size(), QImage::Format_RGB32);
  Recompose = true;
  update();
}

void TFormSelectScreenRange::CollectWindows() { WindowRects = Desktop_->TopLevelWindows(); }

// The first listed rectangle holding the point wins, so the order of WindowRects decides where
// windows overlap. Over no window the whole screen is offered, which SetSelection cuts to 600 by
// 450.
QRect TFormSelectScreenRange::WindowAt(const QPoint& Point) const {
  for (const QRect& r : WindowRects)
    if (Inside(r.left(), r.top(), Right(r), Bottom(r), Point)) return r;
  return QRect(QPoint(0, 0), ScreenSize());
}

void TFormSelectScreenRange::SetSelection(const QRect& Rect) {
  const QRect cut = ClampSelection(Rect, ScreenSize());
  if (cut == Selection) return;
  Selection = cut;
  Recompose = true;
  update();
}

// Here Anchor is the grab point's offset inside the selection, not a screen position. The size is
// kept and the screen's edges stop the move: at 300 wide on a 1920 screen, left stays within 0 to
// 1620.
void TFormSelectScreenRange::MoveSelection(const QPoint& Point) {
  const QSize s = ScreenSize();
  const int32_t left = std::max(0, std::min(Point.x() - Anchor.x(), s.width() - Selection.width()));
  const int32_t top = std::max(0, std::min(Point.y() - Anchor.y(), s.height() - Selection.height()));
  SetSelection(QRect(left, top, Selection.width(), Selection.height()));
}

// Right-aligned with the selection and 5 below it; without room there the strip goes inside, 5
// above the bottom edge.
QPoint TFormSelectScreenRange::ToolPosition() const {
  const int32_t x = std::max(0, Right(Selection) - kToolWidth);
  int32_t y = Bottom(Selection) + 5;
  if (y + kToolHeight > ScreenSize().height()) y = Bottom(Selection) - kToolHeight - 5;
  return QPoint(x, y);
}

// Besides returning the zone it sets Anchor for the drag that may follow. The strip is tested
// first because it can lie over the selection, and the corners before the sides they overlap. A
// grip's anchor lies on the opposite corner or edge, which stays put during the drag.
int32_t TFormSelectScreenRange::ZoneAt(const QPoint& P) {
  const QPoint t = ToolPosition();
  const int32_t X = t.x(), Y = t.y();
  const int32_t L = Selection.left(), T = Selection.top(), R = Right(Selection), B = Bottom(Selection);
  if (Inside(X + 210, Y + 8, X + 235, Y + 24, P)) return 6;
  if (Inside(X + 170, Y + 8, X + 195, Y + 24, P)) return 7;
  if (Inside(X, Y, X + kToolWidth, Y + kToolHeight, P)) return 8;
  struct Grip {
    int32_t l, t, r, b, code;
    QPoint anchor;
  };
  const Grip grips[] = {
      {L - 2, T - 2, L + 2, T + 2, 1, {R, B}}, {R - 2, T - 2, R + 2, T + 2, 2, {L, B}},
      {R - 2, B - 2, R + 2, B + 2, 1, {L, T}}, {L - 2, B - 2, L + 2, B + 2, 2, {R, T}},
      {L - 2, T, L + 2, B, 3, {R, T}},         {R - 2, T, R + 2, B, 3, {L, T}},
      {L, T - 2, R, T + 2, 4, {L, B}},         {L, B - 2, R, B + 2, 4, {L, T}},
  };
  for (const Grip& g : grips) {
    if (Inside(g.l, g.t, g.r, g.b, P)) {
      Anchor = g.anchor;
      return g.code;
    }
  }
  if (Inside(L, T, R, B, P)) {
    Anchor = QPoint(P.x() - L, P.y() - T);
    return 5;
  }
  return 0;
}

void TFormSelectScreenRange::CancelSelection() {
  ChosenRect = QRect();
  CloseDialogue();
}

void TFormSelectScreenRange::KeepOnTop() {
  // Raising is held off while a button or Alt is down. Esc is polled here too, so it can cancel
  // when no key event reaches this window.
  if (Desktop_->ButtonsOrAltDown()) return;
  if (Desktop_->EscDown()) {
    CancelSelection();
    return;
  }
  raise();
}

void TFormSelectScreenRange::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  if (Event->button() == Qt::RightButton) {
    // The right button steps back: from a selection to hovering, and from hovering out of the
    // dialogue.
    if (DragState == kHover) {
      CancelSelection();
      return;
    }
    DragState = kHover;
    SetSelection(WindowAt(p));
    setCursor(SelectionCursor);
    return;
  }
  if (Event->button() != Qt::LeftButton && Event->button() != Qt::MiddleButton) return;
  if (DragState == kHover) {
    DragState = kPressed;
    Anchor = p;
  } else if (DragState != kPressed) {
    // Zone 5, the inside, becomes state 8: the state constants must stay in step with ZoneAt's
    // codes plus three.
    DragState = static_cast<uint8_t>(ZoneAt(p) + 3);
  }
}

void TFormSelectScreenRange::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  switch (DragState) {
    case kHover:
      SetSelection(WindowAt(p));
      setCursor(SelectionCursor);
      break;
    case kPressed:
      // Until the pointer has left the anchor in both directions the press still counts as a
      // click, and the window highlighted while hovering stays selected.
      if (p.x() == Anchor.x() || p.y() == Anchor.y()) break;
      [[fallthrough]];
    case kDrawing:
      DragState = kDrawing;
      SetSelection(Ltrb(Anchor.x(), Anchor.y(), p.x(), p.y()));
      setCursor(SelectionCursor);
      break;
    case kSelected: {
      // Zones 1 to 8: the corners, the sides, the inside, the two labels, the strip.
      static const Qt::CursorShape grips[] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,    Qt::SizeHorCursor,
                                              Qt::SizeVerCursor,   Qt::SizeAllCursor,      Qt::PointingHandCursor,
                                              Qt::PointingHandCursor, Qt::ArrowCursor};
      const int32_t zone = ZoneAt(p);
      if (zone == 0)
        setCursor(SelectionCursor);
      else
        setCursor(grips[zone - 1]);
      break;
    }
    case kCornerMain:
    case kCornerCross:
      SetSelection(Ltrb(Anchor.x(), Anchor.y(), p.x(), p.y()));
      break;
    case kSideX:
      SetSelection(Ltrb(Anchor.x(), Selection.top(), p.x(), Bottom(Selection)));
      break;
    case kSideY:
      SetSelection(Ltrb(Selection.left(), Anchor.y(), Right(Selection), p.y()));
      break;
    case kMoving:
      MoveSelection(p);
      break;
    default:
      break;
  }
}

void TFormSelectScreenRange::mouseReleaseEvent(QMouseEvent*) {
  switch (DragState) {
    case kHover:
      break;
    case kPressed:
    case kDrawing:
      DragState = kSelected;
      // After a plain click Selection is unchanged, but the frame, grips and strip depend on
      // DragState, so a redraw is forced.
      Recompose = true;
      update();
      break;
    case kStartPressed:
      // The labels act on release, by the state the press set, even if the pointer has left them
      // by then.
      ChosenRect = Selection;
      CloseDialogue();
      break;
    case kCancelPressed:
      CancelSelection();
      break;
    default:
      DragState = kSelected;
      break;
  }
}

void TFormSelectScreenRange::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) CancelSelection();
}

void TFormSelectScreenRange::Compose() {
  // Without a picture the flag stays set, so composing is tried again at the next paint.
  if (!Recompose || ScreenBitmap.isNull()) return;
  Recompose = false;
  ComposeBitmap = ScreenBitmap.copy();
  QPainter p(&ComposeBitmap);
  p.fillRect(ComposeBitmap.rect(), QColor(0, 0, 0, 150));
  p.drawImage(Selection.topLeft(), ScreenBitmap, Selection);
  const int32_t L = Selection.left(), T = Selection.top(), R = Right(Selection), B = Bottom(Selection);
  // Up to kPressed the selection is merely proposed and gets a thick frame; afterwards it gets a
  // thin one with eight grips. The comparison relies on the order of the state values.
  if (DragState <= kPressed) {
    p.setPen(QPen(kFrameColor, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(Selection);
  } else {
    p.setPen(QPen(kFrameColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(Selection);
    p.setBrush(kFrameColor);
    const int32_t M = (L + R) / 2, N = (T + B) / 2;
    const int32_t xs[3][2] = {{L - 2, L + 3}, {M - 2, M + 3}, {R - 3, R + 2}};
    const int32_t ys[3][2] = {{T - 2, T + 3}, {N - 2, N + 3}, {B - 3, B + 2}};
    // The centre cell gets no grip. drawRect with a one-pixel pen covers one pixel more than the
    // rectangle's size, hence the -1.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != 1 || j != 1) p.drawRect(Ltrb(xs[i][0], ys[j][0], xs[i][1], ys[j][1]).adjusted(0, 0, -1, -1));
  }
  QFont font = p.font();
  font.setPixelSize(14);
  p.setFont(font);
  if (DragState <= kDrawing) {
    const QString hint = vcl::ToQString(GetUiText(119, rtl::Gbk("鼠标框选分享区域，ESC取消分享")));
    const QFontMetrics fm(font);
    const int32_t w = fm.horizontalAdvance(hint), h = fm.height();
    const int32_t x = (ComposeBitmap.width() - w) / 2, y = (ComposeBitmap.height() - h) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    p.drawRoundedRect(Ltrb(x - 50, y - h, x + w + 50, y + 2 * h), 3, 3);
    p.setPen(Qt::white);
    p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop, hint);
  } else {
    const QPoint t = ToolPosition();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(QRect(t, QSize(kToolWidth, kToolHeight)), 4, 4);
    p.setPen(Qt::white);
    // The label offsets 210 and 170 must match the hit boxes in ZoneAt.
    p.drawText(QRect(t.x() + 210, t.y() + 8, 40, 18), Qt::AlignLeft | Qt::AlignTop,
               vcl::ToQString(GetUiText(118, rtl::Gbk("开始"))));
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRect(t.x() + 170, t.y() + 8, 40, 18), Qt::AlignLeft | Qt::AlignTop,
               vcl::ToQString(GetUiText(110, rtl::Gbk("取消"))));
  }
}

void TFormSelectScreenRange::paintEvent(QPaintEvent*) {
  Compose();
  QPainter p(this);
  p.drawImage(0, 0, ComposeBitmap);
}

}  // namespace vizu
