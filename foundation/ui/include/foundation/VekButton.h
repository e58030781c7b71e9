#pragma once
// The skinned picture buttons every form is built from. TVekButton shows one of five
// faces by its enabled, held and lit state, can draw its caption onto the face and
// repeats OnMouseEvent while it is held. TVekImageButton shows one of three faces
// (two sets, chosen by State) by hover and enabled state, with an optional icon
// button that appears over it while the pointer is on it.
#include <QPointer>
#include <string>

#include "foundation/VekGeneration.h"
#include "rtl/Timer.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vizu {

enum TTileMode : int { tbHorizontal, tbVertical };

class TVekButton : public vcl::TGraphicControl {
 public:
  explicit TVekButton(QWidget* parent = nullptr, TVekGeneration generation = TVekGeneration::Program);
  ~TVekButton() override;

  TVekGeneration Generation() const { return generation_; }

  const vcl::TPicture& PictureUp() const { return pictures_[kUp]; }
  const vcl::TPicture& PictureDn() const { return pictures_[kDn]; }
  const vcl::TPicture& PictureOn() const { return pictures_[kOn]; }
  const vcl::TPicture& PictureOff() const { return pictures_[kOff]; }
  const vcl::TPicture& PictureOff2() const { return pictures_[kOff2]; }
  void SetPictureUp(const vcl::TPicture& p) { SetPicture(kUp, p); }
  void SetPictureDn(const vcl::TPicture& p) { SetPicture(kDn, p); }
  void SetPictureOn(const vcl::TPicture& p) { SetPicture(kOn, p); }
  void SetPictureOff(const vcl::TPicture& p) { SetPicture(kOff, p); }
  void SetPictureOff2(const vcl::TPicture& p) { SetPicture(kOff2, p); }

  const std::string& Caption() const { return caption_; }  // GBK
  void SetCaption(const std::string& caption);
  const vcl::TFont& Font() const { return font_; }
  void SetFont(const vcl::TFont& font);

  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool on);
  int CaptionCircle() const { return captionCircle_; }
  void SetCaptionCircle(int value);
  vcl::TColor CaptionCircleColor() const { return captionCircleColor_; }
  void SetCaptionCircleColor(vcl::TColor color);
  TTileMode CaptionShowKind() const { return captionShowKind_; }
  void SetCaptionShowKind(TTileMode kind);
  int CaptionPositionx() const { return captionPositionx_; }
  void SetCaptionPositionx(int value);
  int CaptionPositiony() const { return captionPositiony_; }
  void SetCaptionPositiony(int value);
  // Kept with the form; they take no part in drawing.
  int CaptionPositionOffx() const { return captionPositionOffx_; }
  void SetCaptionPositionOffx(int value);
  int CaptionPositionOffy() const { return captionPositionOffy_; }
  void SetCaptionPositionOffy(int value);
  bool CaptionAutoSize() const { return captionAutoSize_; }
  void SetCaptionAutoSize(bool on);
  // Upper bound of the auto-sized length; counts only above 10.
  int MaxSize() const { return maxSize_; }
  void SetMaxSize(int value);

  bool ActiveLight() const { return activeLight_; }
  void SetActiveLight(bool on);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t ms);

  // Raised on the left press and on every repeat tick while held.
  vcl::TNotifyEvent OnMouseEvent;

  // 0..7: bit 0 enabled, bit 1 held with the pointer inside, bit 2 lit.
  int StateIndex() const;
  // The picture the present state shows (empty when the button has none).
  const vcl::TPicture& ShownPicture() const;
  // The caption bitmap's size: at least 5 by 5, plus 2 each way with an outline.
  vcl::TSize GetCaptionSize();

  // Composes the face for the present state, takes its size and schedules drawing.
  void Paint();

  bool Clickable() const override;
  QString DrawnText(QRect& room) override;
  bool Painted() const override { return !ShownPicture().Empty() || !caption_.empty(); }

 protected:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void MouseLeave() override;
  void EnabledChanged() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  enum { kUp, kDn, kOn, kOff, kOff2, kPictureCount };
  void SetPicture(int which, const vcl::TPicture& picture);
  void CaptionChanged();
  void FaceChanged();
  void BuildCaptionBitmap();
  void DrawCaption(QImage& bitmap);
  vcl::TSize DrawCaptionText(QImage* target, vcl::TColor color);
  void ComposeFace(const vcl::TPicture& graphic);
  // The size the face composed from graphic will have, without composing it.
  QSize FaceSize(const vcl::TPicture& graphic);
  void ShowFace();
  void UpdateRepeatTimer();
  void TimerTick();

  TVekGeneration generation_;
  vcl::TPicture pictures_[kPictureCount];
  std::string caption_;
  vcl::TFont font_;
  bool showCaption_ = false;
  int captionCircle_ = 0;
  vcl::TColor captionCircleColor_ = vcl::clBlack;
  TTileMode captionShowKind_ = tbHorizontal;
  int captionPositionx_ = 0, captionPositiony_ = 0;
  int captionPositionOffx_ = 0, captionPositionOffy_ = 0;
  bool captionAutoSize_ = false;
  int maxSize_ = 0;
  bool activeLight_ = false;
  uint32_t interval_ = 0;

  bool pressed_ = false;
  bool pointerInside_ = false;
  QImage captionBitmap_;
  bool captionDirty_ = true;
  // Measuring shapes the caption's text again, and the centring asks after every
  // show, resize and paint: the size holds until the caption, font, kind or outline change.
  vcl::TSize captionSize_{};
  bool captionSizeKnown_ = false;
  QImage face_;
  bool faceDirty_ = true;
  const vcl::TPicture* composedFrom_ = nullptr;
  QImage shown_;  // what paintEvent draws
  // A button off the screen takes its face's size at once and composes the face when
  // it is first drawn: a pane makes hundreds of buttons behind hidden panels at once.
  bool facePending_ = false;
  rtl::TTimer repeatTimer_;
};

// A three-slice stretch of a skin picture to length l along one axis: both halves
// keep their pixels, the middle ten rows (or columns) are stretched over the gap.
void StretchSkinPicture(vcl::TPicture& target, const vcl::TPicture& graphic, bool vertical, int l);

// A captioned button's caption sits in the middle of its face, and stays there when
// the face is resized or the caption or its font changes. Buttons that place their
// caption beside an icon set their own position and are not given this.
void KeepCaptionCentred(TVekButton* button);

class TVekImageButton : public vcl::TImage {
 public:
  explicit TVekImageButton(QWidget* parent = nullptr);
  ~TVekImageButton() override;

  const vcl::TPicture& PictureDefault() const { return faces_[0]; }
  const vcl::TPicture& PictureOver() const { return faces_[1]; }
  const vcl::TPicture& PictureOff() const { return faces_[2]; }
  const vcl::TPicture& PictureDefault1() const { return faces_[3]; }
  const vcl::TPicture& PictureOver1() const { return faces_[4]; }
  const vcl::TPicture& PictureOff1() const { return faces_[5]; }
  void SetPictureDefault(const vcl::TPicture& p) { SetFace(0, p); }
  void SetPictureOver(const vcl::TPicture& p) { SetFace(1, p); }
  void SetPictureOff(const vcl::TPicture& p) { SetFace(2, p); }
  void SetPictureDefault1(const vcl::TPicture& p) { SetFace(3, p); }
  void SetPictureOver1(const vcl::TPicture& p) { SetFace(4, p); }
  void SetPictureOff1(const vcl::TPicture& p) { SetFace(5, p); }

  int IconLeft = 0;
  int IconTop = 0;
  bool IsOver() const { return isOver_; }
  bool State() const { return state_; }
  void SetState(bool on);
  // Made on first use: same parent, hand cursor, hidden.
  TVekImageButton* IconButton();
  bool HasIconButton() const { return icon_ != nullptr; }

  vcl::TNotifyEvent OnIconClick;  // sender: this button

  void SetIsOver(bool on);
  // For a button moved under a pointer that stands still.
  void UpdateMouseOver();
  bool IsCursorInside() const;

 protected:
  void MouseEnter() override;
  void MouseLeave() override;
  void EnabledChanged() override;

 private:
  void SetFace(int index, const vcl::TPicture& picture);
  int FaceIndex() const;
  void UpdatePicture();
  void IconMouseEnter();
  void IconMouseLeave();
  void IconClick();

  vcl::TPicture faces_[6];
  bool isOver_ = false;
  bool state_ = false;
  QPointer<TVekImageButton> icon_;
};

// Frees an image button one call later, so a list entry can remove its own button
// from inside that button's click: hides it and its icon, frees the one held before.
void ReleaseVekImageButton(TVekImageButton* button);

}  // namespace vizu
