#pragma once
// The skinned scroll bars and the paint box with enter and leave events.
// TVekScrollbar is drawn from seven pictures; with a thumb picture it pages, steps and
// drags, without one a click seeks straight to the clicked point (progress, volume
// and speed sliders). TVekImageScrollbar is a horizontal slider of three pictures:
// its own (the track), a fill image and a thumb image beside it on the same parent.
#include <cstdint>

#include "foundation/VekGeneration.h"
#include "rtl/Timer.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vizu {

enum TScrollBarKind : int { sbHorizontal, sbVertical };

class TVekScrollbar : public vcl::TGraphicControl {
 public:
  explicit TVekScrollbar(QWidget* parent = nullptr, TVekGeneration generation = TVekGeneration::Program);
  ~TVekScrollbar() override;

  TVekGeneration Generation() const { return generation_; }

  const vcl::TPicture& PictureArrowUp() const { return pictures_[kArrowUp]; }
  const vcl::TPicture& PictureArrowDn() const { return pictures_[kArrowDn]; }
  const vcl::TPicture& PictureArrowUpN() const { return pictures_[kArrowUpN]; }
  const vcl::TPicture& PictureArrowDnN() const { return pictures_[kArrowDnN]; }
  const vcl::TPicture& PictureScroll() const { return pictures_[kScroll]; }
  const vcl::TPicture& PictureScrollC() const { return pictures_[kScrollC]; }
  const vcl::TPicture& PictureBar() const { return pictures_[kBar]; }
  void SetPictureArrowUp(const vcl::TPicture& p) { SetPicture(kArrowUp, p); }
  void SetPictureArrowDn(const vcl::TPicture& p) { SetPicture(kArrowDn, p); }
  void SetPictureArrowUpN(const vcl::TPicture& p) { SetPicture(kArrowUpN, p); }
  void SetPictureArrowDnN(const vcl::TPicture& p) { SetPicture(kArrowDnN, p); }
  void SetPictureScroll(const vcl::TPicture& p) { SetPicture(kScroll, p); }
  void SetPictureScrollC(const vcl::TPicture& p) { SetPicture(kScrollC, p); }
  void SetPictureBar(const vcl::TPicture& p) { SetPicture(kBar, p); }

  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int value) { largeChange_ = value; }
  int SmallChange() const { return smallChange_; }
  void SetSmallChange(int value) { smallChange_ = value; }
  int Max() const { return max_; }
  int Min() const { return min_; }
  int Position() const { return position_; }
  void SetMax(int value) { SetParams(position_, value, min_); }
  void SetMin(int value) { SetParams(position_, max_, value); }
  void SetPosition(int value) { SetParams(value, max_, min_); }
  // Ignored when max < min; every call that changes anything notifies once.
  void SetParams(int position, int max, int min);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t ms);

  vcl::TNotifyEvent OnChange;  // every change of Position, Min or Max, by code too
  vcl::TNotifyEvent OnPaint;   // at the end of every paint

  // The layout along the axis: after the last paint.
  int ArrowLength() const { return arrowLength_; }
  int TrackEnd() const { return trackEnd_; }
  int ThumbLength() const { return thumbLength_; }
  int ThumbPos() const { return thumbPos_; }

  // Lays the control out for its pictures (its size follows them) and schedules drawing.
  void Paint();

  // A press anywhere on it moves it, whatever it draws.
  bool Clickable() const override { return true; }
  bool Painted() const override;

 protected:
  virtual void Change();
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  enum { kArrowUp, kArrowDn, kArrowUpN, kArrowDnN, kScroll, kScrollC, kBar, kPictureCount };
  enum TPart { kNone, kFirstArrow, kSecondArrow, kThumb, kTrackBefore, kTrackAfter };
  void SetPicture(int which, const vcl::TPicture& picture);
  int Along(const vcl::TPicture& p) const;
  int Across(const vcl::TPicture& p) const;
  void UpdateLayout();
  void UpdateThumbRect();
  void RepeatStep();
  void UpdateRepeatTimer();
  QRect PartRegion(TPart part) const;

  // The thumb's size along and across the bar.
  int ThumbAlong() const;
  int ThumbAcross() const;
  bool HasThumb() const;

  TVekGeneration generation_;
  vcl::TPicture pictures_[kPictureCount];
  TScrollBarKind kind_ = sbHorizontal;
  int largeChange_ = 10, smallChange_ = 1;
  int max_ = 100, min_ = 0, position_ = 0;
  uint32_t interval_ = 0;

  int arrowLength_ = 20, trackEnd_ = 100, thumbLength_ = 0, thumbPos_ = 20;
  QRect thumbRect_;
  bool pressing_ = false, insidePressed_ = false;
  TPart pressedPart_ = kNone;
  QRect pressedRegion_;
  int pressCoord_ = 0;
  rtl::TTimer repeatTimer_;
};

class TVekImageScrollbar : public vcl::TImage {
 public:
  explicit TVekImageScrollbar(QWidget* parent = nullptr);
  ~TVekImageScrollbar() override;

  const vcl::TPicture& PictureScrollC() const;
  void SetPictureScrollC(const vcl::TPicture& p);
  const vcl::TPicture& PictureBar() const;
  void SetPictureBar(const vcl::TPicture& p);
  vcl::TImage* FillImage() const { return fill_; }
  vcl::TImage* ThumbImage() const { return thumb_; }

  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  int LargeChange = 10;
  int SmallChange = 1;  // kept; no effect
  int Max() const { return max_; }
  int Min() const { return min_; }
  int Position() const { return position_; }
  void SetMax(int value) { SetParams(position_, value, min_); }
  void SetMin(int value) { SetParams(position_, max_, value); }
  void SetPosition(int value) { SetParams(value, max_, min_); }
  void SetParams(int position, int max, int min);
  float Fraction() const { return fraction_; }

  vcl::TNotifyEvent OnChange;

  // Places the fill and thumb images for the present position.
  void LayoutParts();

 protected:
  virtual void Change();
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void UpdateFraction();
  void FixZOrder();
  void FillMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

  vcl::TImage* fill_ = nullptr;
  vcl::TImage* thumb_ = nullptr;
  TScrollBarKind kind_ = sbHorizontal;
  int max_ = 100, min_ = 0, position_ = 0;
  float fraction_ = 0.0f;
  bool dragging_ = false;
  int dragX_ = 0, dragY_ = 0;
};

class TVekPaintBox : public vcl::TPaintBox {
 public:
  explicit TVekPaintBox(QWidget* parent = nullptr) : vcl::TPaintBox(parent) {}

 protected:
  // OnMouseLeave only when the pointer really left: leaving onto a control that lies
  // over the box raises nothing.
  void MouseLeave() override;
};

}  // namespace vizu
