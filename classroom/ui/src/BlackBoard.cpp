#include "classui/BlackBoard.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

constexpr int kEmpty = -10000;
constexpr int kPenWidth = 4;
// A board redraws its page no sooner than this after a page change, in days.
constexpr rtl::TDateTime kPageSettle = 0.5 / 86400;

QColor PenColour(int Pen) {
  switch (Pen) {
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(0, 0, 255);
    case 3: return QColor(0, 128, 0);
    default: return QColor(255, 255, 255);
  }
}

QFont BoardFont() {
  QFont f("Times New Roman");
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

}  // namespace

TBlackBoard_Class::TBlackBoard_Class(vcl::TPaintBox* PaintBox, std::string LogFileName)
    : paintBox_(PaintBox), log_(std::move(LogFileName)) {
  dirtyRect_ = {kEmpty, kEmpty, kEmpty, kEmpty};
  for (auto& p : cursors_) p = {-100, 0};
}

void TBlackBoard_Class::SetPage(const QImage& Picture, const std::string& Key) {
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
  for (auto& c : cursors_) c = {-100, 0};
  RebuildOverlay();
  if (paintBox_) paintBox_->update();
  pageTime_ = rtl::Now();
}

void TBlackBoard_Class::ClearPage() {
  page_ = QImage();
  ink_ = QImage();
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
  if (OwnPen() == 0) return;
  const int w = pageRect_.Right - pageRect_.Left;
  if (w > 0 && !page_.isNull()) {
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
  if (applied && paintBox_) paintBox_->update();
}

void TBlackBoard_Class::ApplyOperation(const TBoardOp& Record) {
  const int pen = Record.Pen;
  if (pen < 1 || pen > 3) return;
  vcl::TPoint& last = lastPoints_[pen - 1];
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
      cursors_[pen - 1] = {Record.X * w / page_.width() + pageRect_.Left + LeftMargin + 1,
                           Record.Y * w / page_.width() + pageRect_.Top + 1};
      break;
    }
    default:
      break;
  }
}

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
    Extend(gone.X, gone.Y);
    Extend(gone.X + m.horizontalAdvance(c), gone.Y + m.height());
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
    p.drawText(r.X, r.Y + m.ascent(), c);
    Extend(r.X, r.Y);
    Extend(r.X + m.horizontalAdvance(c), r.Y + m.height());
  }
}

void TBlackBoard_Class::RebuildWork() {
  work_ = ink_.copy();
  for (int pen = 1; pen <= 3; ++pen) DrawPendingText(work_, pen);
}

void TBlackBoard_Class::RefreshOverlay() {
  if (overlay_.isNull() || ink_.isNull()) return;
  RebuildWork();
  const int ow = overlay_.width(), iw = ink_.width();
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
  if (rtl::Now() - pageTime_ <= kPageSettle) return packets;
  if (replayed_ && OwnPen() == 1) {
    replayed_ = false;
    packets = BuildBoardPackets(displayWidth_, log_.Read(pageKey_));
  }
  std::vector<TBoardOp> out = flow_.TakeOutgoing();
  if (out.empty()) return packets;
  if (OwnPen() == 1) log_.Write(pageKey_, out);
  // Fresh strokes supersede a page resend built in the same call.
  return BuildBoardPackets(displayWidth_, out);
}

void TBlackBoard_Class::Paint() {
  if (!paintBox_ || page_.isNull()) return;
  const int pw = page_.width(), ph = page_.height();
  const TBoardOp& view = flow_.View();
  const int64_t cx = int64_t{pw / 2 - view.X} * scaledWidth_ / pw + displayWidth_ / 2;
  const int64_t cy = int64_t{ph / 2 - view.Y} * scaledWidth_ / pw + ViewportHeight / 2;
  const int64_t zoom = view.Payload;
  auto zoomed = [&](int64_t e, int64_t centre) { return static_cast<int>(centre + (e - centre) * zoom / 100); };
  const int64_t mx = displayWidth_ / 2, my = ViewportHeight / 2;
  pageRect_ = {zoomed(cx - scaledWidth_ / 2, mx), zoomed(cy - scaledHeight_ / 2, my),
               zoomed(cx + scaledWidth_ / 2, mx), zoomed(cy + scaledHeight_ / 2, my)};
  vcl::TCanvas& canvas = paintBox_->Canvas();
  vcl::TBitmap picture;
  picture.Assign(scaled_.isNull() || pw < pageRect_.Width() ? page_ : scaled_);
  canvas.StretchDraw(pageRect_, picture);
  if (!overlay_.isNull()) {
    vcl::TBitmap over;
    over.Assign(overlay_);
    canvas.StretchDraw(pageRect_, over);
  }
}

}  // namespace vizu
