#pragma once
// The windowless controls the forms are built from: a control with the platform's
// mouse events, the picture control and the paint box. Mouse handling follows the
// platform: a left press and release inside the control clicks it (OnClick runs
// before OnMouseUp), a subclass overrides MouseDown/MouseMove/MouseUp and calls the
// base for the standard handling, which raises the events.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;

class TGraphicControl : public QWidget {
 public:
  explicit TGraphicControl(QWidget* parent = nullptr);

  intptr_t Tag = 0;

  // The control's own switches: a control on a hidden or disabled parent keeps them.
  bool Visible() const { return !(testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden)); }
  void SetVisible(bool on) { setVisible(on); }
  bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
  void SetEnabled(bool on);
  void SetBounds(int left, int top, int width, int height) { setGeometry(left, top, width, height); }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Raises OnClick; callers use it to simulate a press.
  virtual void Click();

  // For the layout check, which sees only a QWidget: whether the control answers the
  // mouse, and the text it draws itself with the rectangle that text takes, in the
  // control's pixels (an empty text when it draws none).
  virtual bool Clickable() const;
  virtual QString DrawnText(QRect& room);
  // Whether it draws anything at all: a skinned control whose pictures never loaded
  // shows the ground beneath it, yet still takes the presses there.
  virtual bool Painted() const { return true; }

 protected:
  virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void DblClick();
  // After Enabled changed.
  virtual void EnabledChanged() {}

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool clicked_ = false;
};

// True when the screen cursor lies inside the control's client rectangle.
bool CursorInside(const QWidget& control);

// The picture control: shows Picture at its top-left corner, or stretched over the
// whole control; with AutoSize the control takes the picture's size.
class TImage : public TGraphicControl {
 public:
  explicit TImage(QWidget* parent = nullptr);

  const TPicture& Picture() const { return picture_; }
  void SetPicture(const TPicture& picture);
  bool LoadPicture(const std::string& path);  // false (picture emptied) when it does not load
  bool Painted() const override { return !picture_.Empty(); }

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);

 protected:
  // After Picture changed.
  virtual void PictureChanged();
  void paintEvent(QPaintEvent* event) override;

 private:
  void Adjust();
  TPicture picture_;
  bool autoSize_ = false;
  bool stretch_ = false;
};

// The paint box. Its canvas may be drawn on at any time: it draws into an image the
// size of the box, which the box shows whenever it is painted; OnPaint draws into the
// same image first. So what a form draws outside OnPaint stays on screen until it is
// drawn over. A new or grown box is filled with Color.
class TPaintBox : public TGraphicControl {
 public:
  explicit TPaintBox(QWidget* parent = nullptr);

  TColor Color = clBtnFace;
  TFont Font;  // the canvas's font at the start of each OnPaint
  std::function<void(QObject* sender)> OnPaint;

  // The box's canvas; drawing on it outside OnPaint shows at the next paint (one is
  // scheduled).
  TCanvas& Canvas();
  // What the box shows.
  const QImage& Image();

  // A text its OnPaint drew, where it shows (in the box's pixels): what a page drew is
  // read by the UI map, not guessed from its ink. The list holds the last OnPaint's.
  struct TDrawnText {
    QRect At;
    QString Text;
  };
  void NoteDrawnText(const QRect& at, const QString& text);
  const std::vector<TDrawnText>& DrawnTexts() const { return drawnTexts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FitBacking();
  TBitmap backing_;
  bool painting_ = false;
  std::vector<TDrawnText> drawnTexts_;
};

// The box's canvas wiped to the box's colour, its brush left clear for text: a box
// keeps what it last showed, and a shorter text would leave the end of a longer one.
TCanvas& ClearedCanvas(TPaintBox& box);

}  // namespace vcl
