/*
 * Runs a board on which three numbered pens draw and type over a page picture. Pointer, key and
 * scroll input becomes records in page pixels, queued in flow_; ApplyQueues pops the records that
 * are due and applies them to ink_, and BuildPacket takes the outgoing ones for sending. Typed
 * characters wait in pending_ until a commit draws them into ink_. The overlay is ink plus pending
 * text, scaled to the display, and Paint lays it over the page. Paint also works out pageRect_, on
 * which the conversions between board and page pixels depend. Pen 1 is the teacher's: it alone
 * scrolls, logs its records and replays them in SetPage.
 */
#include "classui/BlackBoard.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

// Marks dirtyRect_ as holding nothing yet. Extend tests Right alone for it, so the four sides are
// reset together.
constexpr int kEmpty = -10000;
constexpr int kPenWidth = 4;
// A board redraws its page no sooner than this after a page change, in days.
constexpr rtl::TDateTime kPageSettle = 0.5 / 86400;
// The caret blinks about every 0.6 s.
constexpr rtl::TDateTime kBlinkPeriod = 0.000007;
constexpr int kCaretHeight = 30;
constexpr int kEditWidth = 80;

QColor PenColour(int Pen) {
  switch (Pen) {
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(0, 0, 255);
    case 3: return QColor(0, 128, 0);
    default: return QColor(255, 255, 255);
  }
}

QFont BoardFont() {
  QFont f(vcl::SubstituteFaceName("Times New Roman"));
  f.setPointSize(32);
  f.setBold(true);
  return f;
}

// A pending character's bytes in the payload, first byte first; two when the
// first is above 0x80.
QString CharacterOf(uint32_t Payload) {
  std::string bytes(1, static_cast<char>(Payload & 0xFF));
  if ((Payload & 0xFF) > 0x80) bytes += static_cast<char>((Payload >> 8) & 0xFF);
  return vcl::ToQString(bytes);
}

// The payload of one typed character: its bytes in memory order, two when the
// first is 0x80 or above. Control characters carry none: their bytes would read
// as a commit or a delete on every board.
std::vector<uint32_t> TypedPayloads(const std::string& Gbk) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < Gbk.size(); ++i) {
    uint32_t c = static_cast<uint8_t>(Gbk[i]);
    // The second byte goes above the first: bytes B0 A1 become 0xA1B0, which CharacterOf takes
    // apart again in the same order. A lead byte at the very end of the text has no partner and
    // stays a single byte.
    if (c >= 0x80 && i + 1 < Gbk.size()) c |= uint32_t{static_cast<uint8_t>(Gbk[++i])} << 8;
    if (c >= 0x20) out.push_back(c);
  }
  return out;
}

// The edit's keys that end or correct typing: Backspace deletes the last pending
// character on every board (the edit itself is always empty); Enter, Escape and
// leaving the edit end text entry.
class TEditKeys : public QObject {
 public:
  explicit TEditKeys(TBlackBoard_Class& Board) : board_(Board) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::FocusOut) {
      board_.SetMode(0);
    } else if (Event->type() == QEvent::KeyPress) {
      switch (static_cast<QKeyEvent*>(Event)->key()) {
        // Payload 1 is the delete command that ApplyText carries out. Returning true keeps the key
        // from the edit itself.
        case Qt::Key_Backspace: board_.AddCommand(0, 0, 1, kBoardText); return true;
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape: board_.SetMode(0); return true;
        default: break;
      }
    }
    return false;
  }

 private:
  TBlackBoard_Class& board_;
};

}  // namespace

vcl::TPicture BoardCursorPicture(int Pen) {
  QImage picture(24, 24, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen lying from the bottom right to its tip at the top left, outlined so it
    // shows on ink of its own colour too.
    p.translate(1, 1);
    p.rotate(45);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(250, 230, 190));
    const QPointF tip[] = {{0, 0}, {8, -3.5}, {8, 3.5}};
    p.drawPolygon(tip, 3);
    p.setBrush(PenColour(Pen));
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(3, -1.3), QPointF(3, 1.3)}));
    p.drawRect(QRectF(8, -3.5, 20, 7));
  }
  // The painter's block has closed by here, so drawing on the picture is finished before it is
  // handed over.
  vcl::TPicture out;
  out.Assign(picture);
  return out;
}

TBlackBoard_Class::TBlackBoard_Class(vcl::TPaintBox* PaintBox, std::string LogFileName, QLineEdit* Edit,
                                     QScrollBar* ScrollBar)
    : paintBox_(PaintBox), edit_(Edit), scrollBar_(ScrollBar), log_(std::move(LogFileName)) {
  dirtyRect_ = {kEmpty, kEmpty, kEmpty, kEmpty};
  for (auto& p : cursors_) p = {-100, 0};
  if (edit_) {
    edit_->hide();
    edit_->lower();
    // TypeText runs on each change of the edit's text, its own clearing included. The connection
    // is kept so that the destructor can cut it.
    typed_ = QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { TypeText(); });
    editKeys_ = std::make_unique<TEditKeys>(*this);
    edit_->installEventFilter(editKeys_.get());
  }
  if (scrollBar_) {
    scrollPanel_ = scrollBar_->parentWidget() ? scrollBar_->parentWidget() : scrollBar_;
    scrollPanel_->hide();  // no page yet
    // Paint sets the bar's range and value itself with settingScroll_ raised. Without that test
    // each such change would come back here and queue new view records.
    scrolled_ = QObject::connect(scrollBar_, &QScrollBar::valueChanged, scrollBar_, [this](int Position) {
      if (!settingScroll_) SetScroll(Position);
    });
  }
}

TBlackBoard_Class::~TBlackBoard_Class() {
  // The edit and the scroll bar may outlive the board, and their handlers hold a pointer to it, so
  // both connections and the key filter must go first.
  QObject::disconnect(typed_);
  QObject::disconnect(scrolled_);
  if (edit_) edit_->removeEventFilter(editKeys_.get());
}

void TBlackBoard_Class::SetCursorPictures(vcl::TImage* Pen1, vcl::TImage* Pen2, vcl::TImage* Pen3) {
  cursorPictures_ = {Pen1, Pen2, Pen3};
  // Pens may have moved before their pictures were known, so each picture is put at the position
  // remembered for its pen.
  for (int pen = 1; pen <= 3; ++pen) PlaceCursor(pen, cursors_[pen - 1]);
}

void TBlackBoard_Class::PlaceCursor(int Pen, vcl::TPoint At) {
  cursors_[Pen - 1] = At;
  if (vcl::TImage* picture = cursorPictures_[Pen - 1]) {
    picture->move(At.X, At.Y);
    picture->raise();
    // A pen parked off the board (at -100) shows nothing of its icon: hidden, it is no
    // control left outside the board either.
    picture->setVisible(At.X + picture->width() > 0);
  }
}

void TBlackBoard_Class::SetPage(const QImage& Picture, const std::string& Key) {
  // The order matters here. The page is copied onto white at its normal size, then scaled, which
  // also resets the view's centre. The ink takes the page's size, and pending text and last points
  // are emptied before the log is replayed, so nothing of the old page joins the new strokes. The
  // overlay is built last, from the finished ink.
  pageTime_ = rtl::Now();
  QImage normal(BoardPageWidth(Picture.width()), BoardPageHeight(Picture.height()), QImage::Format_RGB32);
  normal.fill(Qt::white);
  {
    QPainter p(&normal);
    p.drawImage(0, 0, Picture);
  }
  page_ = std::move(normal);
  RescalePage();
  ink_ = QImage(page_.size(), QImage::Format_RGB32);
  ink_.fill(Qt::white);
  pageKey_ = Key;
  for (auto& p : pending_) p.clear();
  for (auto& p : lastPoints_) p = {0, 0};
  if (OwnPen() == 1) {
    // The teacher's board redraws the page's history and sends it again.
    replayed_ = true;
    for (const TBoardOp& r : log_.Read(pageKey_)) ApplyOperation(r);
  }
  scrollOffset_ = 0;
  // The replay may have moved the pens, so they are parked off the left edge again, each at its
  // last height.
  for (int pen = 1; pen <= 3; ++pen) PlaceCursor(pen, {-100, cursors_[pen - 1].Y});
  RebuildOverlay();
  if (paintBox_) paintBox_->update();
  // The settling time that BuildPacket checks counts from here, after the replay, however long
  // that took.
  pageTime_ = rtl::Now();
}

void TBlackBoard_Class::ClearPage() {
  // The null page and ink are what stop the rest: pointer input, ApplyQueues and the drawing part
  // of Paint return early on them. Records already queued stay in flow_.
  page_ = QImage();
  ink_ = QImage();
  ShowScrollBar(false);
  if (paintBox_) paintBox_->update();
}

void TBlackBoard_Class::SetDisplayWidth(int Width) {
  if (Width == displayWidth_) return;
  displayWidth_ = Width;
  RescalePage();
  RebuildOverlay();
}

void TBlackBoard_Class::RescalePage() {
  scaledWidth_ = 100;
  if (page_.isNull()) {
    scaled_ = QImage();
    return;
  }
  // The height the page has when it fills the display width. A page taller than the viewport is
  // then drawn at nine tenths: an 800 by 1200 page on a width of 600 is 900 high, and in a
  // viewport of 500 it becomes 540 by 810. The 64-bit product keeps large sizes from overflowing.
  pageDisplayHeight_ = static_cast<int>(int64_t{page_.height()} * displayWidth_ / page_.width());
  if (ViewportHeight < pageDisplayHeight_) {
    scaledWidth_ = static_cast<int>(std::trunc(displayWidth_ * 0.9));
    scaledHeight_ = static_cast<int>(std::trunc(pageDisplayHeight_ * 0.9));
  } else {
    scaledWidth_ = displayWidth_;
    scaledHeight_ = pageDisplayHeight_;
  }
  flow_.ResetViewCentre(static_cast<int16_t>(page_.width() / 2), static_cast<int16_t>(page_.height() / 2));
  if (scaledWidth_ < 4 || scaledHeight_ < 4) return;  // too small to scale: the last one stays
  QImage scaled(scaledWidth_, scaledHeight_, QImage::Format_RGB32);
  scaler_.ScaleToBitmap(page_, scaled);
  scaled_ = std::move(scaled);
}

void TBlackBoard_Class::AddOperation(TBoardOp Record) {
  // Pen 0 means this user has no pen, and nothing is queued.
  if (OwnPen() == 0) return;
  const int w = pageRect_.Right - pageRect_.Left;
  if (w > 0 && !page_.isNull()) {
    // Turns board pixels into page pixels. Both axes use the width's ratio, since the page keeps
    // its proportions. With the page drawn 500 wide from Left 50 and itself 1000 wide, X 300
    // becomes 250 * 1000 / 500 = 500. While pageRect_ has no width the coordinates pass unchanged.
    Record.X = static_cast<int16_t>((Record.X - pageRect_.Left) * page_.width() / w);
    Record.Y = static_cast<int16_t>(page_.width() * (Record.Y - pageRect_.Top) / w);
  }
  flow_.Add(Record);
}

void TBlackBoard_Class::AddCommand(int X, int Y, uint32_t Payload, uint16_t Op) {
  AddOperation(TBoardOp{static_cast<uint16_t>(OwnPen()), Op, rtl::Now(), static_cast<int16_t>(X),
                        static_cast<int16_t>(Y), Payload});
}

void TBlackBoard_Class::ReadPacket(std::string_view Data) { flow_.Receive(Data); }

void TBlackBoard_Class::Extend(int X, int Y) {
  if (dirtyRect_.Right == kEmpty) {
    dirtyRect_ = {X, Y, X, Y};
    return;
  }
  dirtyRect_.Left = std::min(dirtyRect_.Left, X);
  dirtyRect_.Top = std::min(dirtyRect_.Top, Y);
  dirtyRect_.Right = std::max(dirtyRect_.Right, X);
  dirtyRect_.Bottom = std::max(dirtyRect_.Bottom, Y);
}

// Applies what is due for each pen, then refreshes the overlay once for the whole batch instead of
// once per record. Does nothing without a page. The caret blinks only as often as this is called,
// and a blink alone is reason enough to repaint.
void TBlackBoard_Class::ApplyQueues() {
  if (ink_.isNull()) return;
  dirty_ = false;
  dirtyRect_ = {kEmpty, kEmpty, kEmpty, kEmpty};
  bool applied = false;
  const rtl::TDateTime now = rtl::Now();
  for (int pen = 1; pen <= 3; ++pen) {
    TBoardOp r;
    while (flow_.Pen(pen).PopReady(now, r)) {
      ApplyOperation(r);
      applied = true;
    }
  }
  if (dirty_) RefreshOverlay();
  const bool blinked = BlinkCaret();
  if ((applied || blinked) && paintBox_) paintBox_->update();
}

void TBlackBoard_Class::ApplyOperation(const TBoardOp& Record) {
  const int pen = Record.Pen;
  if (pen < 1 || pen > 3) return;
  vcl::TPoint& last = lastPoints_[pen - 1];
  // A point counts as missing when both coordinates are below 1, so (0, 50) at the left edge still
  // draws while (0, 0) does not. The same test on the last point tells that the pen has none yet.
  const bool valid = !(Record.X < 1 && Record.Y < 1);
  auto line = [&](vcl::TPoint from) {
    QPainter p(&ink_);
    p.setPen(QPen(PenColour(pen), kPenWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from.X, from.Y, Record.X, Record.Y);
  };
  switch (Record.Op) {
    case kBoardLine:
    case kBoardPenUp:
      if (!valid) break;
      // A line with no earlier point starts at its own end and leaves a dot. Otherwise it would
      // run in from the page's corner.
      if (last.X < 1 && last.Y < 1) last = {Record.X, Record.Y};
      Extend(last.X, last.Y);
      Extend(Record.X, Record.Y);
      line(last);
      last = {Record.X, Record.Y};
      dirty_ = true;
      break;
    case kBoardPenDown:
      if (!valid) break;
      Extend(Record.X, Record.Y);
      // A line from the point to itself: the round cap makes a dot of it, so a click without a
      // move shows.
      line({Record.X, Record.Y});
      last = {Record.X, Record.Y};
      dirty_ = true;
      break;
    case kBoardClear:
      ink_.fill(Qt::white);
      dirtyRect_ = {0, 0, ink_.width(), ink_.height()};
      dirty_ = true;
      break;
    case kBoardView:
      // The overlay does not depend on the view, so dirty_ stays as it is. The repaint in
      // ApplyQueues picks up the new view in Paint.
      flow_.ApplyView(Record);
      break;
    case kBoardText:
      ApplyText(Record);
      dirty_ = true;
      break;
    default:
      break;
  }
  switch (Record.Op) {
    case kBoardMove: case kBoardLine: case kBoardPenDown: case kBoardPenUp: case kBoardUndo: case kBoardRedo: {
      const int w = pageRect_.Right - pageRect_.Left;
      if (page_.isNull() || page_.width() == 0) break;
      // The way back from page to board pixels, the reverse of AddOperation, with LeftMargin and
      // one pixel added to place the picture. Undo and redo records do nothing else in this
      // method.
      PlaceCursor(pen, {Record.X * w / page_.width() + pageRect_.Left + LeftMargin + 1,
                        Record.Y * w / page_.width() + pageRect_.Top + 1});
      break;
    }
    default:
      break;
  }
}

// Payload 0 commits the pen's pending characters to the ink, 1 deletes the last of them, and 11 or
// more is a character to add. The values 2 to 10 are ignored.
void TBlackBoard_Class::ApplyText(const TBoardOp& Record) {
  auto& list = pending_[Record.Pen - 1];
  if (Record.Payload == 0) {
    DrawPendingText(ink_, Record.Pen);
    list.clear();
  } else if (Record.Payload == 1) {
    if (list.empty()) return;
    const TBoardOp gone = list.back();
    list.pop_back();
    const QFontMetrics m(BoardFont());
    const QString c = CharacterOf(gone.Payload);
    // The deleted character is no longer in the list, so DrawPendingText cannot mark its area.
    // Without these two points the overlay would go on showing it.
    Extend(gone.X, gone.Y);
    Extend(gone.X + m.horizontalAdvance(c), gone.Y + m.height());
    const int w = pageRect_.Right - pageRect_.Left;
    if (Record.Pen == OwnPen() && !page_.isNull()) {
      // The own user typed it: the caret goes back to where it stood.
      caret_ = {gone.X * w / page_.width() + pageRect_.Left, gone.Y * w / page_.width() + pageRect_.Top};
      PlaceEdit();
    }
  } else if (Record.Payload >= 11) {
    list.push_back(Record);
  }
}

void TBlackBoard_Class::DrawPendingText(QImage& Target, int Pen) {
  const auto& list = pending_[Pen - 1];
  if (list.empty()) return;
  QPainter p(&Target);
  p.setFont(BoardFont());
  p.setPen(PenColour(Pen));
  const QFontMetrics m(p.font());
  for (const TBoardOp& r : list) {
    const QString c = CharacterOf(r.Payload);
    // A record holds the top left corner of its character, but drawText wants the baseline, hence
    // the ascent.
    p.drawText(r.X, r.Y + m.ascent(), c);
    Extend(r.X, r.Y);
    Extend(r.X + m.horizontalAdvance(c), r.Y + m.height());
  }
}

void TBlackBoard_Class::RebuildWork() {
  // Pending text is drawn on a copy, so a later delete can take a character away without harming
  // the ink under it.
  work_ = ink_.copy();
  for (int pen = 1; pen <= 3; ++pen) DrawPendingText(work_, pen);
}

void TBlackBoard_Class::RefreshOverlay() {
  if (overlay_.isNull() || ink_.isNull()) return;
  // Must run before the rectangle is worked out, because drawing the pending text extends
  // dirtyRect_ too.
  RebuildWork();
  const int ow = overlay_.width(), iw = ink_.width();
  // Scales the changed area from ink to overlay pixels, with 4 more on each side as room for the
  // pen's width and for rounding. With ink 1000 wide and an overlay of 500, a change from 200 to
  // 300 becomes 96 to 154.
  const vcl::TRect r{dirtyRect_.Left * ow / iw - 4, dirtyRect_.Top * ow / iw - 4, dirtyRect_.Right * ow / iw + 4,
                     dirtyRect_.Bottom * ow / iw + 4};
  scaler_.ScaleRectToPng(work_, overlay_, r);
}

void TBlackBoard_Class::RebuildOverlay() {
  if (scaled_.isNull() || ink_.isNull()) return;
  overlay_ = QImage(scaled_.size(), QImage::Format_ARGB32);
  overlay_.fill(Qt::transparent);
  RebuildWork();
  scaler_.ScaleToPng(work_, overlay_);
}

std::vector<std::string> TBlackBoard_Class::BuildPacket() {
  std::vector<std::string> packets;
  // Nothing is sent within half a second of the last page change. The outgoing records wait in
  // flow_ meanwhile, and a resend of the page's history stays marked in replayed_.
  if (rtl::Now() - pageTime_ <= kPageSettle) return packets;
  if (replayed_ && OwnPen() == 1) {
    replayed_ = false;
    packets = BuildBoardPackets(displayWidth_, log_.Read(pageKey_));
  }
  std::vector<TBoardOp> out = flow_.TakeOutgoing();
  if (out.empty()) return packets;
  // Logged under the page's key so that SetPage can replay them when the teacher comes back to
  // this page.
  if (OwnPen() == 1) log_.Write(pageKey_, out);
  // Fresh strokes supersede a page resend built in the same call.
  return BuildBoardPackets(displayWidth_, out);
}

bool TBlackBoard_Class::ScrollBarShown() const {
  // The panel's own switch: the board's window may not be on screen yet.
  return scrollPanel_ && !(scrollPanel_->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                           scrollPanel_->testAttribute(Qt::WA_WState_Hidden));
}

void TBlackBoard_Class::ShowScrollBar(bool Show) {
  if (scrollPanel_) scrollPanel_->setVisible(Show);
}

void TBlackBoard_Class::Paint() {
  if (scrollBar_) {
    // Only the teacher scrolls, and only a page taller than the board.
    const int range = pageDisplayHeight_ + 20 - ViewportHeight;
    settingScroll_ = true;
    if (ScrollBarShown()) {
      // The bar appears once the page is taller than the viewport but goes only when it is more
      // than 10 pixels shorter, so a small change of size does not make it flicker.
      if (pageDisplayHeight_ + 10 < ViewportHeight || OwnPen() != 1) {
        ShowScrollBar(false);
        scrollOffset_ = 0;
      } else {
        scrollBar_->setMaximum(range / 10);
      }
    } else if (ViewportHeight < pageDisplayHeight_ && OwnPen() == 1) {
      ShowScrollBar(true);
      scrollBar_->setMinimum(0);
      // One step of the bar is 10 pixels of scrolling. A page 900 high in a viewport of 500 has a
      // range of 420 and so 42 steps.
      scrollBar_->setMaximum(range / 10);
      if (scrollOffset_ < 0 || scrollOffset_ > range) {
        scrollBar_->setValue((pageDisplayHeight_ - ViewportHeight) / 80);
        scrollOffset_ = 10 * scrollBar_->value();
      } else {
        scrollBar_->setValue(scrollOffset_ / 10);
      }
    }
    settingScroll_ = false;
  }
  if (!paintBox_ || page_.isNull()) return;
  const int pw = page_.width(), ph = page_.height();
  const TBoardOp& view = flow_.View();
  // Where the page's centre falls on the board. A view centred 100 page pixels to the right of the
  // page's middle moves a 1000 wide page, drawn 500 wide, 50 pixels to the left.
  const int64_t cx = int64_t{pw / 2 - view.X} * scaledWidth_ / pw + displayWidth_ / 2;
  const int64_t cy = int64_t{ph / 2 - view.Y} * scaledWidth_ / pw + ViewportHeight / 2;
  const int64_t zoom = view.Payload;
  // Zoom is a percentage about the middle of the board: at 200, with the middle at 300, an edge at
  // 50 moves to 300 - 250 * 2 = -200.
  auto zoomed = [&](int64_t e, int64_t centre) { return static_cast<int>(centre + (e - centre) * zoom / 100); };
  const int64_t mx = displayWidth_ / 2, my = ViewportHeight / 2;
  pageRect_ = {zoomed(cx - scaledWidth_ / 2, mx), zoomed(cy - scaledHeight_ / 2, my),
               zoomed(cx + scaledWidth_ / 2, mx), zoomed(cy + scaledHeight_ / 2, my)};
  vcl::TCanvas& canvas = paintBox_->Canvas();
  vcl::TBitmap picture;
  // Drawn wider than its own pixels, the page itself is stretched, as the scaled copy would have
  // less detail to give. Otherwise the copy made in RescalePage serves.
  picture.Assign(scaled_.isNull() || pw < pageRect_.Width() ? page_ : scaled_);
  canvas.StretchDraw(pageRect_, picture);
  if (!overlay_.isNull()) {
    vcl::TBitmap over;
    over.Assign(overlay_);
    canvas.StretchDraw(pageRect_, over);
  }
  if (caretVisible_) {
    canvas.Pen = vcl::TPen{vcl::FromQColor(PenColour(OwnPen())), 2, vcl::psSolid};
    canvas.MoveTo(caret_.X, caret_.Y);
    canvas.LineTo(caret_.X, caret_.Y + kCaretHeight);
  }
}

void TBlackBoard_Class::QueueDirect(const TBoardOp& Record) { flow_.Add(Record); }

void TBlackBoard_Class::SetScroll(int Position) {
  if (OwnPen() != 1 || page_.isNull() || pageDisplayHeight_ <= 0) return;
  scrollOffset_ = 10 * Position;
  const int64_t pw = page_.width(), ph = page_.height(), pdh = pageDisplayHeight_;
  const rtl::TDateTime now = rtl::Now();
  // The view's centre is the page row at the middle of the scrolled board; it is
  // already in page pixels, so the records skip the pointer's conversion.
  const int64_t y = int64_t{Position} * 10 * ph / pdh + (ph * ViewportHeight / 2) / pdh;
  QueueDirect(TBoardOp{1, kBoardView, now, static_cast<int16_t>(pw / 2), static_cast<int16_t>(y), flow_.View().Payload});
  QueueDirect(TBoardOp{1, kBoardScroll, now, static_cast<int16_t>(Position * 10), 0, 0});
}

void TBlackBoard_Class::PointerDown(int X, int Y) {
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  // PenDownMode comes last in the test because it changes the text mode, which must not happen
  // without a pen or a page. A click it takes for text leaves penDown_ false, so no stroke starts.
  if (OwnPen() < 1 || OwnPen() > 3 || page_.isNull() || PenDownMode(X, Y)) return;
  penDown_ = true;
  AddCommand(X, Y, 0, kBoardPenDown);
}

void TBlackBoard_Class::PointerMove(int X, int Y) {
  if (OwnPen() < 1 || OwnPen() > 3 || page_.isNull()) return;
  AddCommand(std::max(X, 0), std::max(Y, 0), 0, penDown_ ? kBoardLine : kBoardMove);
}

bool TBlackBoard_Class::PointerUp(int X, int Y) {
  if (!penDown_) return false;
  // Cleared before the other tests, so a page that went away in the middle of a stroke does not
  // leave the pen down.
  penDown_ = false;
  if (OwnPen() < 1 || OwnPen() > 3 || page_.isNull()) return false;
  // A click taken as text never set penDown_ and has returned above. True is thus the answer when
  // text entry began while the button was held.
  if (PenUpMode()) return true;
  AddCommand(std::max(X, 0), std::max(Y, 0), 0, kBoardPenUp);
  return false;
}

// Mode 1 waits for a click that places the text, 2 is typing at the caret, and any other value
// ends text entry and is kept as 0.
void TBlackBoard_Class::SetMode(int Mode) {
  if (Mode == mode_) return;
  const int was = mode_;
  // Set first: hiding the focused edit ends text entry again.
  mode_ = Mode;
  Qt::CursorShape shape = Qt::IBeamCursor;
  if (Mode == 2) {
    if (edit_) {
      PlaceEdit();
      edit_->resize(kEditWidth, edit_->height());
      edit_->clear();
      edit_->show();
      // The edit is there to take the keyboard. It lies beneath its siblings and TypeText empties
      // it at once, so the characters seen are those the board draws.
      edit_->lower();
      edit_->setFocus();
    }
  } else if (Mode != 1) {
    mode_ = 0;
    if (was >= 2) AddCommand(0, 0, 0, kBoardText);  // what was typed is inked for good
    shape = Qt::ArrowCursor;
    if (edit_) edit_->hide();
  }
  if (paintBox_) paintBox_->setCursor(shape);
  for (const auto& picture : cursorPictures_)
    if (picture) picture->setCursor(shape);
}

bool TBlackBoard_Class::PenDownMode(int X, int Y) {
  if (mode_ == 1 || mode_ == 2) {
    // Set before the mode changes, because SetMode(2) places the edit at the caret. A click while
    // already typing just moves both.
    caret_ = {X, Y};
    if (mode_ == 1)
      SetMode(2);
    else
      PlaceEdit();
    return true;
  }
  SetMode(0);
  return false;
}

bool TBlackBoard_Class::PenUpMode() {
  if (mode_ == 1 || mode_ == 2) return true;
  SetMode(0);
  return false;
}

void TBlackBoard_Class::PlaceEdit() {
  if (!edit_) return;
  const int left = paintBox_ ? paintBox_->x() : 0, top = paintBox_ ? paintBox_->y() : 0;
  // The caret is in the paint box's coordinates, so the box's own position is added for the edit.
  edit_->move(left + caret_.X, top + caret_.Y);
}

void TBlackBoard_Class::TypeText() {
  if (!edit_ || edit_->text().isEmpty()) return;
  const std::string typed = vcl::FromQString(edit_->text());
  // Clearing calls this method again through textChanged, and the empty test above ends that inner
  // call. The text has to be copied out before.
  edit_->clear();
  const QFontMetrics m(BoardFont());
  const int w = pageRect_.Right - pageRect_.Left;
  for (uint32_t c : TypedPayloads(typed)) {
    AddCommand(std::max(caret_.X, 0), std::max(caret_.Y, 0), c, kBoardText);
    const int advance = m.horizontalAdvance(CharacterOf(c));
    // The font is measured in page pixels and the caret moves in board pixels. A character 40 wide
    // on a 1000 wide page drawn 500 wide moves it 40 * 500 / 1000 + 1 = 21.
    caret_.X += (page_.isNull() || page_.width() == 0 ? advance : advance * w / page_.width()) + 1;
  }
  PlaceEdit();
}

bool TBlackBoard_Class::BlinkCaret() {
  const bool was = caretVisible_;
  if (OwnPen() >= 1 && OwnPen() <= 3 && mode_ == 2) {
    const rtl::TDateTime now = rtl::Now();
    if (now - blinkTime_ <= kBlinkPeriod) return false;
    caretVisible_ = !caretVisible_;
    blinkTime_ = now;
  } else {
    caretVisible_ = false;
  }
  // Leaving text entry hides the caret and answers true once, which gives the repaint that wipes
  // it off.
  return caretVisible_ != was;
}

}  // namespace vizu
