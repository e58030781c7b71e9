/*
 * Implements two skinned buttons, one that composes its face from a state picture and a caption,
 * and one that swaps between six ready pictures. In the first, setters mark the caption or the
 * face as stale and call Paint; ShowFace rebuilds what is stale and sizes the widget to it, and
 * paintEvent draws the stored result. Presses, pointer moves and enabled changes feed the same
 * path and also start or stop the repeat timer. The second can carry an icon button, a sibling
 * widget whose hover counts as its own.
 */
#include "foundation/VekButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <memory>

#include "rtl/Log.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// The faces each state tries, in order; the first that holds a graphic is shown.
enum { kUp, kDn, kOn, kOff, kOff2 };
// Indexed by StateIndex: bit 1 is enabled, 2 held inside, 4 lit. State 5, lit and enabled, tries
// kOn, then kUp. Each row names all five faces, so a button with a single picture shows it in
// every state.
constexpr int kFaceOrder[8][5] = {
    {kOff, kOff2, kDn, kUp, kOn},  // disabled
    {kUp, kOn, kDn, kOff, kOff2},  // enabled
    {kOff, kOff2, kDn, kUp, kOn},  // disabled (held)
    {kDn, kUp, kOn, kOff, kOff2},  // enabled, held with the pointer inside
    {kOff2, kOff, kDn, kOn, kUp},  // lit, disabled
    {kOn, kUp, kDn, kOff2, kOff},  // lit, enabled
    {kOff2, kOff, kDn, kOn, kUp},  // lit, disabled (held)
    {kDn, kOn, kUp, kOff2, kOff},  // lit, held with the pointer inside
};

const vcl::TPicture& EmptyPicture() {
  static const vcl::TPicture empty;
  return empty;
}

QImage Transparent(int w, int h) {
  // At least 1 by 1, as a QImage with a zero side is null and cannot be painted on. The fill is
  // needed because a new QImage's pixels are uninitialised.
  QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A picture drawn in replace mode, so translucent pixels are copied, not blended.
void Put(QPainter& p, const QRect& target, const QImage& image, const QRect& source) {
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(target, image, source);
}

}  // namespace

// ---- TVekButton ----

TVekButton::TVekButton(QWidget* parent, TVekGeneration generation)
    : vcl::TGraphicControl(parent), generation_(generation) {
  resize(50, 50);
  if (generation_ == TVekGeneration::Pane) maxSize_ = 200;
  repeatTimer_.SetEnabled(false);
  repeatTimer_.SetOnTimer([this](rtl::TTimer*) { TimerTick(); });
}

TVekButton::~TVekButton() {
  pressed_ = false;
  repeatTimer_.SetEnabled(false);
}

// The slot keeps its address when its picture changes, so ComposeFace, which compares addresses,
// needs the dirty flag to notice.
void TVekButton::SetPicture(int which, const vcl::TPicture& picture) {
  pictures_[which] = picture;
  // A new graphic: the face is composed from it again.
  faceDirty_ = true;
  Paint();
}

void TVekButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  CaptionChanged();
}

void TVekButton::SetFont(const vcl::TFont& font) {
  font_ = font;
  CaptionChanged();
}

// The caption's size and bitmap are both stale now. The face needs no flag here, since
// BuildCaptionBitmap raises it when it redraws the caption.
void TVekButton::CaptionChanged() {
  captionDirty_ = true;
  captionSizeKnown_ = false;
  Paint();
}

void TVekButton::FaceChanged() {
  faceDirty_ = true;
  Paint();
}

void TVekButton::SetShowCaption(bool on) {
  if (on == showCaption_) return;
  showCaption_ = on;
  CaptionChanged();
}

void TVekButton::SetCaptionCircle(int value) {
  if (value == captionCircle_) return;
  captionCircle_ = value;
  CaptionChanged();
}

void TVekButton::SetCaptionCircleColor(vcl::TColor color) {
  if (color == captionCircleColor_) return;
  captionCircleColor_ = color;
  CaptionChanged();
}

void TVekButton::SetCaptionShowKind(TTileMode kind) {
  if (kind == captionShowKind_) return;
  captionShowKind_ = kind;
  CaptionChanged();
}

void TVekButton::SetCaptionPositionx(int value) {
  if (value == captionPositionx_) return;
  captionPositionx_ = value;
  FaceChanged();
}

void TVekButton::SetCaptionPositiony(int value) {
  if (value == captionPositiony_) return;
  captionPositiony_ = value;
  FaceChanged();
}

void TVekButton::SetCaptionPositionOffx(int value) {
  if (value == captionPositionOffx_) return;
  captionPositionOffx_ = value;
  FaceChanged();
}

void TVekButton::SetCaptionPositionOffy(int value) {
  if (value == captionPositionOffy_) return;
  captionPositionOffy_ = value;
  FaceChanged();
}

void TVekButton::SetCaptionAutoSize(bool on) {
  if (on == captionAutoSize_) return;
  captionAutoSize_ = on;
  FaceChanged();
}

void TVekButton::SetMaxSize(int value) {
  if (value == maxSize_) return;
  maxSize_ = value;
  FaceChanged();
}

// Needs no dirty flag: if the light selects another picture, ComposeFace sees that it differs from
// composedFrom_.
void TVekButton::SetActiveLight(bool on) {
  if (on == activeLight_) return;
  activeLight_ = on;
  Paint();
}

void TVekButton::SetInterval(uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateRepeatTimer();
}

// Enabled, unlit and held with the pointer inside gives 1 + 2 = 3. Moving off drops the 2 but
// keeps pressed_, so moving back restores the held face.
int TVekButton::StateIndex() const {
  return (Enabled() ? 1 : 0) | (pressed_ && pointerInside_ ? 2 : 0) | (activeLight_ ? 4 : 0);
}

const vcl::TPicture& TVekButton::ShownPicture() const {
  for (int face : kFaceOrder[StateIndex()])
    if (!pictures_[face].Empty()) return pictures_[face];
  return EmptyPicture();
}

void TVekButton::Paint() {
  if (!Visible()) return;
  if (!parentWidget()) return;
  // Off the screen just the size is brought up to date; facePending_ leaves the composing to
  // paintEvent or a later Paint.
  if (!isVisible()) {
    const QSize size = FaceSize(ShownPicture());
    if (size.width() > 0 && size.height() > 0) resize(size);
    facePending_ = true;
    return;
  }
  ShowFace();
  update();
}

// Predicts the size without composing, so its arithmetic must match ComposeFace's. A caption 80
// wide with margins of 10 gives 100; a maxSize_ of 60 cuts that to 60, while one of 10 or less
// sets no limit.
QSize TVekButton::FaceSize(const vcl::TPicture& graphic) {
  if (graphic.Empty()) return {};
  if (!showCaption_ || !captionAutoSize_) return {graphic.Width(), graphic.Height()};
  // As ComposeFace stretches it: along the caption, with its margins, up to the maximum.
  const vcl::TSize caption = GetCaptionSize();
  const bool vertical = captionShowKind_ == tbVertical;
  int length = vertical ? caption.cy + 2 * captionPositiony_ : caption.cx + 2 * captionPositionx_;
  if (maxSize_ > 10 && maxSize_ < length) length = maxSize_;
  length = std::max(length, 1);
  return vertical ? QSize(graphic.Width(), length) : QSize(length, graphic.Height());
}

void TVekButton::ShowFace() {
  facePending_ = false;
  const vcl::TPicture& graphic = ShownPicture();
  if (graphic.Empty()) {
    shown_ = QImage();
  } else if (showCaption_) {
    // Must precede ComposeFace, which draws this bitmap and relies on the dirty flag raised here.
    BuildCaptionBitmap();
    ComposeFace(graphic);
    if (face_.width() > 0 && face_.height() > 0) resize(face_.size());
    shown_ = face_;
  } else {
    if (graphic.Width() > 0 && graphic.Height() > 0) resize(graphic.Width(), graphic.Height());
    shown_ = graphic.Image();
  }
}

void TVekButton::paintEvent(QPaintEvent*) {
  // Drawn while off the screen too, as a grab draws it.
  if (facePending_) ShowFace();
  QPainter p(this);
  if (!shown_.isNull()) {
    p.drawImage(0, 0, shown_);
    return;
  }
  // No picture at all: the caption as plain text.
  QFont f = font_.ToQFont();
  p.setFont(f);
  p.setPen(vcl::ToQColor(font_.Color));
  p.drawText(0, QFontMetrics(f).ascent(), vcl::ToQString(caption_));
}

void TVekButton::showEvent(QShowEvent*) { Paint(); }

bool TVekButton::Clickable() const { return OnMouseEvent || TGraphicControl::Clickable(); }

// Returns the text and sets room to the space it needs, unclipped; room stays untouched when no
// text is returned.
QString TVekButton::DrawnText(QRect& room) {
  if (caption_.empty()) return {};
  // As Paint and paintEvent draw it: on the face when the caption is shown, alone at
  // the corner when there is no face.
  if (!ShownPicture().Empty()) {
    if (!showCaption_) return {};
    const vcl::TSize s = GetCaptionSize();
    room = QRect(captionPositionx_, captionPositiony_, s.cx, s.cy);
  } else {
    const QFontMetrics m(font_.ToQFont());
    room = QRect(0, 0, m.horizontalAdvance(vcl::ToQString(caption_)), m.height());
  }
  return vcl::ToQString(caption_);
}

// Draws the caption from (0, 0) and returns the space it takes. A null target just measures, so
// drawing and sizing share one layout.
vcl::TSize TVekButton::DrawCaptionText(QImage* target, vcl::TColor color) {
  QFont f = font_.ToQFont();
  QFontMetrics m(f);
  std::unique_ptr<QPainter> p;
  if (target) {
    p = std::make_unique<QPainter>(target);
    p->setFont(f);
    p->setPen(vcl::ToQColor(color));
  }
  auto draw = [&](int x, int y, const std::string& text) {
    if (p) p->drawText(x, y + m.ascent(), vcl::ToQString(text));
  };
  if (captionShowKind_ == tbHorizontal) {
    draw(0, 0, caption_);
    return vcl::TSize{m.horizontalAdvance(vcl::ToQString(caption_)), m.height()};
  }
  // One character a line; a GBK lead byte waits for its second byte.
  int step = m.height() * 6 / 5;
  int y = 0, widest = 0;
  for (size_t i = 0; i < caption_.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(caption_[i]);
    std::string ch;
    if (b > 128) {
      if (i + 1 >= caption_.size()) break;
      ch = caption_.substr(i, 2);
      ++i;
    } else {
      ch = caption_.substr(i, 1);
    }
    draw(0, y, ch);
    widest = std::max(widest, m.horizontalAdvance(vcl::ToQString(ch)));
    y += ch == " " ? step / 2 : step;
  }
  return vcl::TSize{widest, y};
}

// Cached until CaptionChanged, separately from the bitmap, so sizing needs no drawing. The floor
// of 5 gives an empty caption a usable bitmap; the outline adds one pixel on each side.
vcl::TSize TVekButton::GetCaptionSize() {
  if (captionSizeKnown_) return captionSize_;
  vcl::TSize s = DrawCaptionText(nullptr, font_.Color);
  s.cx = std::max(s.cx, 5);
  s.cy = std::max(s.cy, 5);
  if (captionCircle_ != 0) {
    s.cx += 2;
    s.cy += 2;
  }
  captionSize_ = s;
  captionSizeKnown_ = true;
  return s;
}

void TVekButton::BuildCaptionBitmap() {
  if (!captionDirty_) return;
  captionDirty_ = false;
  faceDirty_ = true;
  // The bitmap is transparent where nothing is drawn, so the face shows through.
  vcl::TSize s = GetCaptionSize();
  captionBitmap_ = Transparent(s.cx, s.cy);
  DrawCaption(captionBitmap_);
}

void TVekButton::DrawCaption(QImage& bitmap) {
  if (captionCircle_ == 0) {
    DrawCaptionText(&bitmap, font_.Color);
    return;
  }
  // The outline: the caption in the outline colour at the eight neighbours of (1, 1),
  // then the caption itself at (1, 1).
  QImage ring = Transparent(bitmap.width(), bitmap.height());
  DrawCaptionText(&ring, captionCircleColor_);
  QPainter p(&bitmap);
  for (QPoint at : {QPoint(0, 0), QPoint(0, 1), QPoint(0, 2), QPoint(1, 0), QPoint(1, 2), QPoint(2, 0),
                    QPoint(2, 1), QPoint(2, 2)})
    p.drawImage(at, ring);
  // Needs a layer of its own, because DrawCaptionText starts at (0, 0) and the caption has to land
  // at (1, 1).
  QImage text = Transparent(bitmap.width(), bitmap.height());
  DrawCaptionText(&text, font_.Color);
  p.drawImage(QPoint(1, 1), text);
}

void TVekButton::ComposeFace(const vcl::TPicture& graphic) {
  if (!faceDirty_ && composedFrom_ == &graphic) return;
  faceDirty_ = false;
  composedFrom_ = &graphic;
  QImage face;
  if (captionAutoSize_) {
    bool vertical = captionShowKind_ == tbVertical;
    int length = vertical ? captionBitmap_.height() + 2 * captionPositiony_
                          : captionBitmap_.width() + 2 * captionPositionx_;
    if (maxSize_ > 10 && maxSize_ < length) length = maxSize_;
    vcl::TPicture stretched;
    StretchSkinPicture(stretched, graphic, vertical, length);
    face = stretched.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  } else {
    face = graphic.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  QPainter p(&face);
  p.drawImage(captionPositionx_, captionPositiony_, captionBitmap_);
  // Closed before the assignment: a QImage copied while it is being painted on is copied in full
  // instead of shared.
  p.end();
  face_ = face;
}

// Lays the picture at the near end and again at the far end, then covers the gap with its middle
// ten rows, so the ends keep their size. A length below the picture's joins its first and last
// parts and drops the middle.
void StretchSkinPicture(vcl::TPicture& target, const vcl::TPicture& graphic, bool vertical, int l) {
  const QImage& g = graphic.Image();
  int gw = g.width(), gh = g.height();
  l = std::max(l, 1);
  // Described along y; the horizontal case swaps the axes.
  auto R = [vertical](int x, int y, int w, int h) { return vertical ? QRect(x, y, w, h) : QRect(y, x, h, w); };
  int across = vertical ? gw : gh, along = vertical ? gh : gw;
  QImage out = vertical ? Transparent(gw, l) : Transparent(l, gh);
  QPainter p(&out);
  Put(p, R(0, 0, across, along), g, g.rect());
  int half = l / 2;
  // The picture's last half rows at the far end.
  if (half > 0) {
    // For a picture of 30 in a length of 100, half is 50, so from is 0 and the whole picture goes
    // at 70. For 100 in 60, rows 70 to 100 go at 30.
    int from = std::max(along - half, 0);
    Put(p, R(0, l - half + (from - (along - half)), across, along - from), g, R(0, from, across, along - from));
  }
  if (along < l) {
    // Its middle ten rows stretched over the gap.
    QImage work = vertical ? Transparent(gw, 10) : Transparent(10, gh);
    QPainter w(&work);
    // Shifted so that the picture's middle falls on row 5 of work: at 30 long the offset is -10,
    // which leaves rows 10 to 20.
    Put(w, R(0, 5 - along / 2, across, along), g, g.rect());
    w.end();
    // For 30 in 100 this covers 10 to 90, leaving rows 0 to 10 of the near copy and 20 to 30 of
    // the far one.
    Put(p, R(0, along / 2 - 5, across, l - 2 * (along / 2) + 10), work, work.rect());
  }
  p.end();
  target.Assign(out);
}

// The handler runs at once on the press. The timer is armed after it, so a handler that disables
// the button leaves the repeat off.
void TVekButton::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  // Only a left press on an enabled button counts; any other press is ignored entirely.
  if (button != Qt::LeftButton || !Enabled()) return;
  pressed_ = true;
  Paint();
  if (OnMouseEvent) OnMouseEvent(this);
  UpdateRepeatTimer();
  vcl::TGraphicControl::MouseDown(button, shift, x, y);
}

void TVekButton::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  pressed_ = false;
  Paint();
  UpdateRepeatTimer();
  vcl::TGraphicControl::MouseUp(button, shift, x, y);
}

// Qt keeps sending moves while a button is held, even with the pointer outside, so inside is
// worked out from the coordinates.
void TVekButton::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  bool inside = x >= 0 && y >= 0 && x < width() && y < height();
  bool changed = inside != pointerInside_;
  pointerInside_ = inside;
  Paint();
  // Rearming on each move would keep putting off the next repeat.
  if (changed) UpdateRepeatTimer();
  vcl::TGraphicControl::MouseMove(shift, x, y);
}

void TVekButton::MouseLeave() {
  // The pane's buttons never learnt of the pointer leaving them.
  if (generation_ == TVekGeneration::Pane) return;
  Paint();
  if (OnMouseLeave) OnMouseLeave(this);
}

void TVekButton::EnabledChanged() {
  UpdateRepeatTimer();
  Paint();
}

// Stops the timer, then arms it again if every condition holds, so a change to one of them has to
// be followed by a call here. An interval of 0 means no repeat.
void TVekButton::UpdateRepeatTimer() {
  repeatTimer_.SetEnabled(false);
  if (pointerInside_ && pressed_ && interval_ != 0 && Enabled()) {
    // Capped, as a larger unsigned value would turn negative as an int.
    repeatTimer_.SetInterval(static_cast<int>(std::min<uint32_t>(interval_, 0x7FFFFFFF)));
    repeatTimer_.SetEnabled(true);
  }
}

void TVekButton::TimerTick() {
  if (!OnMouseEvent) return;
  // The application's exception handler is empty: a failing handler does not stop the
  // repeat.
  try {
    OnMouseEvent(this);
  } catch (...) {
    rtl::LogCurrentException("Button repeat");
  }
}

// ---- TVekImageButton ----

TVekImageButton::TVekImageButton(QWidget* parent) : vcl::TImage(parent) {
  SetAutoSize(true);
  setCursor(Qt::PointingHandCursor);
}

// The icon is a child of this button's parent, not of this button, so Qt would not delete it along
// with this one.
TVekImageButton::~TVekImageButton() { delete icon_.data(); }

// Faces 0, 1 and 2 are plain, hover and disabled; state_ adds 3. On and hovered is 4, on and
// disabled is 5 whatever the hover.
int TVekImageButton::FaceIndex() const {
  int set = state_ ? 3 : 0;
  if (!Enabled()) return set + 2;
  return set + (isOver_ ? 1 : 0);
}

void TVekImageButton::SetFace(int index, const vcl::TPicture& picture) {
  faces_[index] = picture;
  if (index == FaceIndex()) UpdatePicture();
}

void TVekImageButton::UpdatePicture() { SetPicture(faces_[FaceIndex()]); }

void TVekImageButton::SetState(bool on) {
  if (on == state_) return;
  state_ = on;
  UpdatePicture();
}

void TVekImageButton::EnabledChanged() { UpdatePicture(); }

// A disabled button still records the hover, which its face ignores, so enabling it shows the
// right face.
void TVekImageButton::SetIsOver(bool on) {
  if (on == isOver_) return;
  isOver_ = on;
  if (Enabled()) UpdatePicture();
}

bool TVekImageButton::IsCursorInside() const { return vcl::CursorInside(*this); }

// Sets the hover from the pointer's real position. The handlers run on each call, even when the
// hover was already right.
void TVekImageButton::UpdateMouseOver() {
  if (IsCursorInside()) {
    SetIsOver(true);
    if (OnMouseEnter) OnMouseEnter(this);
  } else {
    SetIsOver(false);
    if (OnMouseLeave) OnMouseLeave(this);
  }
}

// Creates the icon on the first call, hidden until MouseEnter, so a caller that must not create
// one asks HasIconButton first.
TVekImageButton* TVekImageButton::IconButton() {
  if (!icon_) {
    icon_ = new TVekImageButton(parentWidget());
    icon_->hide();
    icon_->OnMouseEnter = [this](QObject*) { IconMouseEnter(); };
    icon_->OnMouseLeave = [this](QObject*) { IconMouseLeave(); };
    icon_->OnClick = [this](QObject*) { IconClick(); };
  }
  return icon_;
}

void TVekImageButton::MouseEnter() {
  if (icon_) {
    // Both widgets share a parent, so this button's own position places the icon; it is set on
    // each entry in case the button has moved.
    icon_->move(x() + IconLeft, y() + IconTop);
    icon_->show();
    icon_->raise();
  }
  SetIsOver(true);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TVekImageButton::MouseLeave() {
  if (IsCursorInside()) {
    // Gone onto the icon button, which lies over this one: the hover stays.
    if (icon_) return;
  } else if (icon_) {
    icon_->hide();
    icon_->raise();
  }
  SetIsOver(false);
  if (OnMouseLeave) OnMouseLeave(this);
}

// Moving from the button onto the icon calls OnMouseEnter again with no OnMouseLeave between, as
// MouseLeave keeps the hover.
void TVekImageButton::IconMouseEnter() {
  SetIsOver(true);
  if (OnMouseEnter) OnMouseEnter(this);
}

// Back on the button itself the hover goes on; elsewhere it has to end here, since the button's
// MouseLeave returned early.
void TVekImageButton::IconMouseLeave() {
  if (IsCursorInside()) return;
  icon_->hide();
  icon_->raise();
  SetIsOver(false);
  if (OnMouseLeave) OnMouseLeave(this);
}

void TVekImageButton::IconClick() {
  if (OnIconClick) OnIconClick(this);
}

// Hides the button and keeps it until a different one is released, which deletes it, so a handler
// still running on it has an object to return to. The QPointer goes null if the held button is
// destroyed elsewhere first.
void ReleaseVekImageButton(TVekImageButton* button) {
  static QPointer<TVekImageButton> held;
  if (!button) return;
  button->hide();
  if (button->HasIconButton()) {
    TVekImageButton* icon = button->IconButton();
    // Cleared before the icon is hidden, so a leave caused by hiding it does not reach the
    // button's hover handling.
    icon->OnMouseEnter = nullptr;
    icon->OnMouseLeave = nullptr;
    icon->hide();
  }
  // The same button twice stays held rather than being freed under its holder.
  if (held && held != button) delete held.data();
  held = button;
  button->setObjectName(QStringLiteral("TempDeleteVekImageButton1"));
}

}  // namespace vizu
