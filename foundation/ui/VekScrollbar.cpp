/*
 * Two picture-skinned scroll bars and a small paint box. The first bar draws its arrows, track,
 * fill and thumb in one widget: a press picks a part, steps the position at once, and a timer
 * repeats the step while the button is held. The second is built from three image widgets under
 * one parent, the bar itself being the track with a fill and a thumb stacked above it. Both pass
 * new values through one helper that limits them and tells whether anything changed; only then are
 * geometry and OnChange brought up to date. Pixel geometry is derived from the position, except
 * during a thumb drag, when it goes the other way.
 */
#include "foundation/VekScrollbar.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "rtl/Log.h"
#include "rtl/Strings.h"

namespace vizu {

// ---- TVekScrollbar ----

TVekScrollbar::TVekScrollbar(QWidget* parent, TVekGeneration generation)
    : vcl::TGraphicControl(parent), generation_(generation) {
  // Off until a press: UpdateRepeatTimer is what turns it on.
  repeatTimer_.SetEnabled(false);
  repeatTimer_.SetOnTimer([this](rtl::TTimer*) {
    // The application's exception handler is empty: a failing step does not stop the
    // repeat.
    try {
      RepeatStep();
    } catch (...) {
      rtl::LogCurrentException("Scroll bar repeat");
    }
  });
  UpdateLayout();
}

// The timer's callback holds this pointer, so it is stopped before the members go away.
TVekScrollbar::~TVekScrollbar() { repeatTimer_.SetEnabled(false); }

// Size of a picture in the direction of travel; Across is the other side. Layout and painting go
// through these two, so the same arithmetic serves horizontal and vertical bars.
int TVekScrollbar::Along(const vcl::TPicture& p) const { return kind_ == sbHorizontal ? p.Width() : p.Height(); }

int TVekScrollbar::Across(const vcl::TPicture& p) const { return kind_ == sbHorizontal ? p.Height() : p.Width(); }

// The pane's bars keep a 20-pixel thumb without a thumb picture; the program's have
// none and seek instead.
bool TVekScrollbar::HasThumb() const { return generation_ == TVekGeneration::Pane || !pictures_[kBar].Empty(); }

int TVekScrollbar::ThumbAlong() const {
  if (pictures_[kBar].Empty()) return generation_ == TVekGeneration::Pane ? 20 : 0;
  return Along(pictures_[kBar]);
}

int TVekScrollbar::ThumbAcross() const {
  if (pictures_[kBar].Empty()) return generation_ == TVekGeneration::Pane ? 20 : 0;
  return Across(pictures_[kBar]);
}

void TVekScrollbar::SetPicture(int which, const vcl::TPicture& picture) {
  pictures_[which] = picture;
  if (which == kBar) UpdateThumbRect();
  Paint();
}

void TVekScrollbar::SetKind(TScrollBarKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  Paint();
}

// Takes effect even while a part is held: the timer restarts with the new interval, and 0 stops
// the repeat after the first step.
void TVekScrollbar::SetInterval(uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateRepeatTimer();
}

namespace {

// The rules both scroll bars share: max below min is ignored, the position is kept
// inside the range, and any change is reported once.
bool ApplyScrollParams(int& storedPosition, int& storedMax, int& storedMin, int position, int max, int min) {
  if (max < min) return false;
  // Limited against the new range before comparing. With 80 stored in 0..100, a call for 80 in
  // 0..50 gives 50; the range test leaves changed false because the position differs too, and the
  // position test then sets it, so the caller sees one change.
  position = std::clamp(position, min, max);
  bool changed = false;
  if (min != storedMin || max != storedMax) {
    storedMin = min;
    storedMax = max;
    // A new range with the same position still has to be reported; if the position moves as well,
    // the next test does it.
    changed = position == storedPosition;
  }
  if (position != storedPosition) {
    storedPosition = position;
    changed = true;
  }
  return changed;
}

// position + by without wrapping: a range may span the whole of int; the scroll
// bar then keeps the result inside its own range.
int StepFrom(int position, int64_t by) {
  return static_cast<int>(std::clamp<int64_t>(position + by, INT_MIN, INT_MAX));
}

}  // namespace

void TVekScrollbar::SetParams(int position, int max, int min) {
  // Nothing below runs for equal values. That also ends the recursion when an OnChange handler
  // sets the same values again.
  if (!ApplyScrollParams(position_, max_, min_, position, max, min)) return;
  UpdateThumbRect();
  Paint();
  // Last, so that a handler reads the new position, range and thumb place.
  Change();
}

void TVekScrollbar::Change() {
  if (OnChange) OnChange(this);
}

// Measures the parts and resizes the widget to fit them. arrowLength_ is where the track starts
// and trackEnd_ where the second arrow starts. With no pictures at all the track runs from 20 to
// 100 and the bar is 120 long and 20 thick. Hit testing and thumb placement read these fields, so
// they must be current before either is used.
void TVekScrollbar::UpdateLayout() {
  const vcl::TPicture& up = pictures_[kArrowUp];
  int thickness = up.Empty() ? 20 : Across(up);
  arrowLength_ = up.Empty() ? 20 : Along(up);
  trackEnd_ = arrowLength_ + (pictures_[kScroll].Empty() ? 80 : Along(pictures_[kScroll]));
  int length = trackEnd_ + (pictures_[kArrowDn].Empty() ? 20 : Along(pictures_[kArrowDn]));
  thumbLength_ = ThumbAlong();
  if (kind_ == sbHorizontal)
    resize(length, thickness);
  else
    resize(thickness, length);
}

// Turns the position into pixels. The thumb's leading edge can travel the track less its own
// length: with a track from 20 to 100, a 20-pixel thumb and position 50 in 0..100, thumbPos_ is 50
// * 60 / 100 + 20 = 50. An empty range would divide by zero, so the thumb then rests at the start.
void TVekScrollbar::UpdateThumbRect() {
  int bar = ThumbAlong();
  // The subtraction and product are done in 64 bits because max_ - min_ can exceed an int.
  if (min_ < max_)
    thumbPos_ = static_cast<int>((int64_t{position_} - min_) * (trackEnd_ - arrowLength_ - bar) / (int64_t{max_} - min_)) +
                arrowLength_;
  else
    thumbPos_ = arrowLength_;
  thumbRect_ = kind_ == sbHorizontal ? QRect(thumbPos_, 0, bar, ThumbAcross())
                                     : QRect(0, thumbPos_, ThumbAcross(), bar);
}

// Measures first, since a new picture or direction may change the widget's size. The drawing
// itself is only queued by update() and happens later in paintEvent.
void TVekScrollbar::Paint() {
  UpdateLayout();
  update();
}

// A rail with nothing on it that shows where the bar stands (its thumb, or the fill
// that carries a slider's knob) gives the learner nothing to aim a press at.
bool TVekScrollbar::Painted() const { return OnPaint || !pictures_[kBar].Empty() || !pictures_[kScrollC].Empty(); }

void TVekScrollbar::showEvent(QShowEvent*) { Paint(); }

void TVekScrollbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  bool horizontal = kind_ == sbHorizontal;
  auto at = [horizontal](int along) { return horizontal ? QPoint(along, 0) : QPoint(0, along); };
  bool enabled = Enabled();
  const vcl::TPicture& first = pictures_[enabled ? kArrowUp : kArrowUpN];
  if (!first.Empty()) p.drawImage(at(0), first.Image());
  if (!pictures_[kScroll].Empty()) p.drawImage(at(arrowLength_), pictures_[kScroll].Image());
  const vcl::TPicture& second = pictures_[enabled ? kArrowDn : kArrowDnN];
  if (!second.Empty()) p.drawImage(at(trackEnd_), second.Image());
  const vcl::TPicture& fill = pictures_[kScrollC];
  if (generation_ == TVekGeneration::Pane) {
    if (enabled && !pictures_[kBar].Empty()) p.drawImage(at(thumbPos_), pictures_[kBar].Image());
    // Qt allows one active painter on a widget at a time, so this one ends before the handler may
    // open its own. The fill below needs a fresh painter for the same reason.
    p.end();
    if (OnPaint) OnPaint(this);
    // The filled track comes last, over what OnPaint drew, and stops short of the thumb.
    if (!fill.Empty() && enabled && thumbPos_ > 1) {
      QPainter over(this);
      const int length = thumbPos_ - 1;
      QRect source = horizontal ? QRect(0, 0, length, fill.Height()) : QRect(0, 0, fill.Width(), length);
      over.drawImage(QRect(at(arrowLength_), source.size()), fill.Image(), source);
    }
    return;
  }
  if (!pictures_[kBar].Empty()) {
    if (!fill.Empty() && enabled) {
      // The fill's leading part, up to the thumb's middle.
      int length = std::max(thumbPos_ + thumbLength_ / 2 - 1, 0);
      QRect source = horizontal ? QRect(0, 0, length, fill.Height()) : QRect(0, 0, fill.Width(), length);
      p.drawImage(QRect(at(arrowLength_), source.size()), fill.Image(), source);
    }
    // A disabled bar shows neither thumb nor fill.
    if (enabled) p.drawImage(at(thumbPos_), pictures_[kBar].Image());
  } else if (!fill.Empty() && enabled) {
    // Without a thumb picture the whole fill is slid along so that its far end meets thumbPos_. An
    // 80-pixel fill at thumbPos_ 50 is drawn from -30, and the widget's edge cuts off the rest.
    p.drawImage(at(thumbPos_ - Along(fill)), fill.Image());
  }
  p.end();
  if (OnPaint) OnPaint(this);
}

// Rectangle of a part across the full thickness, from the first pixel up to but not including the
// second. The thumb uses its own rectangle, which may be narrower than the bar. kNone gives an
// empty rectangle, which contains no point.
QRect TVekScrollbar::PartRegion(TPart part) const {
  bool horizontal = kind_ == sbHorizontal;
  int across = horizontal ? height() : width();
  int end = horizontal ? width() : height();
  auto span = [&](int from, int to) {
    return horizontal ? QRect(from, 0, to - from, across) : QRect(0, from, across, to - from);
  };
  switch (part) {
    case kFirstArrow: return span(0, arrowLength_);
    case kSecondArrow: return span(trackEnd_, end);
    case kThumb: return thumbRect_;
    case kTrackBefore: return span(arrowLength_, thumbPos_);
    case kTrackAfter: return span(thumbPos_ + thumbLength_, trackEnd_);
    case kNone: break;
  }
  return QRect();
}

void TVekScrollbar::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (button == Qt::LeftButton) {
    int coord = kind_ == sbHorizontal ? x : y;
    pressCoord_ = coord;
    if (HasThumb()) {
      pressing_ = true;
      insidePressed_ = true;
      // The arrows are tested first and by the coordinate along the bar alone. The thumb test
      // looks at both axes, so a press beside a narrow thumb falls through to the track tests and
      // counts as before or after by its distance along the bar.
      if (coord <= arrowLength_)
        pressedPart_ = kFirstArrow;
      else if (coord >= trackEnd_)
        pressedPart_ = kSecondArrow;
      else if (thumbRect_.contains(x, y))
        pressedPart_ = kThumb;
      else if (coord > thumbPos_)
        pressedPart_ = kTrackAfter;
      else
        pressedPart_ = kTrackBefore;
      // Kept as it was at the press. The thumb may move under the pointer while the track is held,
      // yet paging goes on, because MouseMove checks against this fixed area.
      pressedRegion_ = PartRegion(pressedPart_);
      // The first step comes at once, and the timer only adds the later ones.
      RepeatStep();
      UpdateRepeatTimer();
    } else if (trackEnd_ > 0) {
      // No thumb: a click seeks.
      SetPosition(static_cast<int>(int64_t{coord} * (int64_t{max_} - min_) / trackEnd_ + min_));
    }
  }
  vcl::TGraphicControl::MouseDown(button, shift, x, y);
}

// One step for the held part, used by the press and by the timer. When the pointer has left the
// pressed area the timer keeps running but the steps are skipped, so they resume when it comes
// back. The thumb has no step, since MouseMove drags it.
void TVekScrollbar::RepeatStep() {
  if (!pressing_ || !insidePressed_) return;
  switch (pressedPart_) {
    // Widened before the minus sign, because the lowest int has no positive counterpart in 32
    // bits.
    case kFirstArrow: SetPosition(StepFrom(position_, -int64_t{smallChange_})); break;
    case kSecondArrow: SetPosition(StepFrom(position_, smallChange_)); break;
    case kTrackBefore: SetPosition(StepFrom(position_, -int64_t{largeChange_})); break;
    case kTrackAfter: SetPosition(StepFrom(position_, largeChange_)); break;
    case kThumb:
    case kNone: break;
  }
}

void TVekScrollbar::UpdateRepeatTimer() {
  // Switched off first, so that a call always starts a full new interval or leaves the timer
  // stopped.
  repeatTimer_.SetEnabled(false);
  if (interval_ != 0 && Enabled() && pressing_ && pressedPart_ != kThumb) {
    // Capped at the largest int, as a bigger unsigned value would turn negative in the cast.
    repeatTimer_.SetInterval(static_cast<int>(std::min<uint32_t>(interval_, 0x7FFFFFFF)));
    repeatTimer_.SetEnabled(true);
  }
}

void TVekScrollbar::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  if (!pressing_) return;
  if (pressedPart_ != kThumb) {
    insidePressed_ = pressedRegion_.contains(x, y);
    vcl::TGraphicControl::MouseMove(shift, x, y);
    return;
  }
  bool horizontal = kind_ == sbHorizontal;
  int coord = horizontal ? x : y;
  int start = horizontal ? pressedRegion_.left() : pressedRegion_.top();
  // pressedRegion_ still holds the thumb's place at the press, so the grabbed point stays under
  // the pointer. Thumb at 50, pressed at 55, pointer now at 65: the new place is 65 + 50 - 55 =
  // 60.
  int newPos = coord + start - pressCoord_;
  newPos = std::max(std::min(newPos, trackEnd_ - thumbLength_), arrowLength_);
  if (newPos != thumbPos_) {
    thumbPos_ = newPos;
    thumbRect_.moveTo(horizontal ? QPoint(thumbPos_, 0) : QPoint(0, thumbPos_));
    update();
  }
  int span = trackEnd_ - arrowLength_ - thumbLength_;
  // A thumb as long as the track leaves no travel to divide by, and an empty range has no other
  // position to offer.
  if (span == 0 || int64_t{max_} - min_ < 1) return;
  // The reverse of UpdateThumbRect. In a track from 20 to 100 with a 20-pixel thumb and range
  // 0..100, thumbPos_ 60 gives 100 * 40 / 60 = 66.
  int position = static_cast<int>((int64_t{max_} - min_) * (thumbPos_ - arrowLength_) / span + min_);
  if (position != position_) {
    // Stored directly and not through SetParams, which would recompute the thumb from the rounded
    // position and pull it away from the pointer.
    position_ = position;
    Change();
  }
  vcl::TGraphicControl::MouseMove(shift, x, y);
}

void TVekScrollbar::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  // Cleared before the call below, which reads it to decide whether the timer may run.
  pressing_ = false;
  UpdateRepeatTimer();
  // Puts the thumb where the position says after a free drag. Position 66 from a thumb left at 60
  // comes back as 66 * 60 / 100 + 20 = 59.
  UpdateThumbRect();
  update();
  vcl::TGraphicControl::MouseUp(button, shift, x, y);
}

// ---- TVekImageScrollbar ----

TVekImageScrollbar::TVekImageScrollbar(QWidget* parent) : vcl::TImage(parent) {
  SetAutoSize(true);
  setCursor(Qt::PointingHandCursor);
  // Siblings of the bar and not its children, so the bar's edges do not clip them and the thumb
  // can hang over either end. In return the bar has to move, show, hide, reparent and delete them
  // itself.
  fill_ = new vcl::TImage(parent);
  thumb_ = new vcl::TImage(parent);
  for (vcl::TImage* part : {fill_, thumb_}) {
    part->SetAutoSize(true);
    part->setCursor(Qt::PointingHandCursor);
  }
  fill_->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
    FillMouseDown(b, s, x, y);
  };
  thumb_->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    dragging_ = true;
    dragX_ = x;
    dragY_ = y;
  };
  thumb_->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int) {
    if (!dragging_ || width() <= 0) return;
    // x counts from the thumb, which follows the position, so x - dragX_ is the distance still to
    // cover. Four pixels on a 202-pixel bar with range 0..100 give 4 * 101 / 202 = 2. A move too
    // small for one step is not lost: the thumb stays put and the difference grows.
    const int64_t to = position_ + (int64_t{x} - dragX_) * (int64_t{max_} - min_ + 1) / width();
    SetPosition(static_cast<int>(std::clamp<int64_t>(to, min_, max_)));
  };
  thumb_->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { dragging_ = false; };
}

TVekImageScrollbar::~TVekImageScrollbar() {
  delete fill_;
  delete thumb_;
}

const vcl::TPicture& TVekImageScrollbar::PictureScrollC() const { return fill_->Picture(); }

void TVekImageScrollbar::SetPictureScrollC(const vcl::TPicture& p) {
  fill_->SetPicture(p);
  LayoutParts();
}

const vcl::TPicture& TVekImageScrollbar::PictureBar() const { return thumb_->Picture(); }

void TVekImageScrollbar::SetPictureBar(const vcl::TPicture& p) {
  thumb_->SetPicture(p);
  LayoutParts();
}

void TVekImageScrollbar::SetKind(TScrollBarKind kind) {
  kind_ = kind;
  update();
}

void TVekImageScrollbar::SetParams(int position, int max, int min) {
  if (!ApplyScrollParams(position_, max_, min_, position, max, min)) return;
  UpdateFraction();
  LayoutParts();
  Change();
}

void TVekImageScrollbar::Change() {
  thumb_->update();
  if (OnChange) OnChange(this);
}

void TVekImageScrollbar::UpdateFraction() {
  // Computed in double, since max_ - min_ may not fit an int. An empty range counts as the start.
  fraction_ = min_ < max_ ? static_cast<float>((double(position_) - min_) / (double(max_) - min_)) : 0.0f;
  fraction_ = std::clamp(fraction_, 0.0f, 1.0f);
}

void TVekImageScrollbar::LayoutParts() {
  auto round = [](double v) { return static_cast<int>(rtl::Round(v)); };
  // The constructor turned automatic sizing on; it must be off here, as the fill is shown by
  // cutting its width. A 200-pixel picture at fraction 0.25 gets a 50-pixel widget.
  fill_->SetAutoSize(false);
  // Without a parent a shown widget would become a window of its own.
  fill_->setVisible(Visible() && fill_->parentWidget());
  const vcl::TPicture& f = fill_->Picture();
  fill_->setGeometry(x(), y(), round(f.Width() * double(fraction_)), f.Height());
  // Centres the thumb on the fraction. On a 200-pixel bar at 0.25 a 16-pixel thumb starts 42
  // pixels from the bar's left edge.
  thumb_->move(round(width() * double(fraction_)) + x() - thumb_->width() / 2,
               (height() - thumb_->height()) / 2 + y());
}

// Qt keeps children in stacking order, last on top, and raise() moves one to the end. The order
// needed is bar, fill, thumb; the fill is checked first because raising it may put it above the
// thumb. Once the order holds, nothing is raised again.
void TVekImageScrollbar::FixZOrder() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const QObjectList& order = parent->children();
  if (order.indexOf(fill_) < order.indexOf(this)) fill_->raise();
  if (order.indexOf(thumb_) < order.indexOf(fill_)) thumb_->raise();
}

void TVekImageScrollbar::paintEvent(QPaintEvent* event) {
  vcl::TImage::paintEvent(event);
  FixZOrder();
  LayoutParts();
}

void TVekImageScrollbar::moveEvent(QMoveEvent*) { LayoutParts(); }

void TVekImageScrollbar::resizeEvent(QResizeEvent*) { LayoutParts(); }

void TVekImageScrollbar::showEvent(QShowEvent*) {
  if (!parentWidget()) return;
  fill_->show();
  thumb_->show();
}

// Qt also sends this when an ancestor is hidden. The parts then disappear with the shared parent
// and keep their own shown state for its return.
void TVekImageScrollbar::hideEvent(QHideEvent*) {
  if (Visible()) return;  // only the bar's own Visible reaches its parts
  fill_->hide();
  thumb_->hide();
}

bool TVekImageScrollbar::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) {
    for (vcl::TImage* part : {fill_, thumb_}) {
      // The parts must stay siblings of the bar, so they follow it to the new parent. Qt hides a
      // widget when its parent changes, hence the visibility set again after it.
      part->setParent(parentWidget());
      part->setVisible(Visible());
    }
    LayoutParts();
  }
  return vcl::TImage::event(e);
}

// The fill covers the track up to the position, so a press that reaches the bar itself lies past
// it and pages forward; one on the fill goes to FillMouseDown and pages back.
void TVekImageScrollbar::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  SetPosition(StepFrom(position_, LargeChange));
  vcl::TImage::MouseDown(button, shift, x, y);
}

void TVekImageScrollbar::FillMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  SetPosition(StepFrom(position_, -int64_t{LargeChange}));
  // Handed on as a press on the bar. LayoutParts keeps the fill at the bar's own corner, so x and
  // y need no conversion.
  vcl::TImage::MouseDown(button, shift, x, y);
}

// ---- TVekPaintBox ----

void TVekPaintBox::MouseLeave() {
  // A leave that arrives while the cursor is still inside the box is not passed on.
  if (OnMouseLeave && !vcl::CursorInside(*this)) OnMouseLeave(this);
}

}  // namespace vizu
