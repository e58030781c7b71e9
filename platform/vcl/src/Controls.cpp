/*
 * Turns Qt's widget events into the overridable Mouse methods, which raise the On events, and
 * paints the picture and paint-box controls. A left press sets clicked_ and the release spends it,
 * which decides whether a click is raised. The picture control passes a new picture through
 * PictureChanged to resize and repaint. The paint box draws into backing_, and paintEvent copies
 * that image to the screen.
 */
#include "vcl/Controls.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace vcl {

namespace {

int X(const QMouseEvent* e) { return static_cast<int>(e->position().x()); }
int Y(const QMouseEvent* e) { return static_cast<int>(e->position().y()); }

}  // namespace

// Without tracking Qt sends moves only while a button is held, so OnMouseMove would miss plain
// hovering.
TGraphicControl::TGraphicControl(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TGraphicControl::SetEnabled(bool on) { setEnabled(on); }

void TGraphicControl::Click() {
  if (OnClick) OnClick(this);
}

bool TGraphicControl::Clickable() const { return OnClick || OnDblClick || OnMouseDown || OnMouseUp; }

QString TGraphicControl::DrawnText(QRect&) { return {}; }

void TGraphicControl::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TGraphicControl::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TGraphicControl::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TGraphicControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TGraphicControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TGraphicControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TGraphicControl::mousePressEvent(QMouseEvent* e) {
  // Set before MouseDown, since its handler may free the control and nothing here may touch it
  // afterwards.
  if (e->button() == Qt::LeftButton) clicked_ = true;
  MouseDown(e->button(), e->modifiers(), X(e), Y(e));
}

void TGraphicControl::mouseMoveEvent(QMouseEvent* e) { MouseMove(e->modifiers(), X(e), Y(e)); }

void TGraphicControl::mouseReleaseEvent(QMouseEvent* e) {
  // A handler may free the control (a dialog closing itself, a list dropping its
  // button): nothing of this control is touched after one runs unless it still lives.
  QPointer<TGraphicControl> self(this);
  if (e->button() == Qt::LeftButton && clicked_) {
    // Cleared before Click, whose handler may run a nested message loop. In a control 80 wide a
    // release at x = 79 clicks and one at x = 80 does not, but MouseUp follows either way if the
    // control still lives.
    clicked_ = false;
    if (rect().contains(X(e), Y(e))) Click();
    if (!self) return;
  }
  MouseUp(e->button(), e->modifiers(), X(e), Y(e));
}

void TGraphicControl::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click is a press as well.
  QPointer<TGraphicControl> self(this);
  if (e->button() == Qt::LeftButton) {
    DblClick();
    if (!self) return;
  }
  // Qt sends press, release, double click, release, so OnClick runs twice and OnDblClick comes
  // before the second OnMouseDown.
  mousePressEvent(e);
}

void TGraphicControl::enterEvent(QEnterEvent*) { MouseEnter(); }

void TGraphicControl::leaveEvent(QEvent*) { MouseLeave(); }

void TGraphicControl::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Qt sends this for a parent's switch too, so the hook can run while Enabled() keeps its value.
  if (e->type() == QEvent::EnabledChange) EnabledChanged();
}

bool CursorInside(const QWidget& control) { return control.rect().contains(control.mapFromGlobal(QCursor::pos())); }

// ---- TImage ----

TImage::TImage(QWidget* parent) : TGraphicControl(parent) {}

void TImage::SetPicture(const TPicture& picture) {
  picture_ = picture;
  PictureChanged();
}

bool TImage::LoadPicture(const std::string& path) {
  TPicture loaded;
  bool ok = loaded.LoadFromFile(path);
  SetPicture(loaded);
  return ok;
}

void TImage::SetAutoSize(bool on) {
  autoSize_ = on;
  Adjust();
}

void TImage::SetStretch(bool on) {
  stretch_ = on;
  update();
}

void TImage::PictureChanged() {
  Adjust();
  update();
}

void TImage::Adjust() {
  // An empty picture leaves the size alone, so the control does not shrink to nothing.
  if (autoSize_ && !picture_.Empty()) resize(picture_.Width(), picture_.Height());
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.Empty()) return;
  QPainter p(this);
  if (stretch_)
    p.drawImage(rect(), picture_.Image());
  else
    p.drawImage(0, 0, picture_.Image());
}

// ---- TPaintBox ----

TPaintBox::TPaintBox(QWidget* parent) : TGraphicControl(parent) {}

void TPaintBox::FitBacking() {
  // A box 0 by 30 gets an image 1 by 30, since an image without pixels cannot be painted on.
  int w = std::max(width(), 1), h = std::max(height(), 1);
  if (backing_.Width() != w || backing_.Height() != h) backing_.SetSize(w, h, Color);
}

TCanvas& TPaintBox::Canvas() {
  FitBacking();
  // While OnPaint runs no update is asked for; each paint would otherwise schedule the next
  // without end.
  if (!painting_) update();
  TCanvas& canvas = backing_.Canvas();
  if (!canvas.OnTextOut) canvas.OnTextOut = [this](const QRect& at, const QString& text) { NoteDrawnText(at, text); };
  return canvas;
}

const QImage& TPaintBox::Image() {
  FitBacking();
  return backing_.Image();
}

TCanvas& ClearedCanvas(TPaintBox& box) {
  TCanvas& canvas = box.Canvas();
  canvas.Brush = TBrush{box.Color, bsSolid};
  canvas.FillRect(TRect{0, 0, box.width(), box.height()});
  canvas.Brush.Style = bsClear;
  return canvas;
}

void TPaintBox::NoteDrawnText(const QRect& at, const QString& text) {
  // What is drawn outside OnPaint stays until it is drawn over, which no list follows.
  const QRect shown = at.intersected(rect());
  // In a box 100 wide, a text 30 wide at x = 90 is noted as 10 wide.
  if (painting_ && !shown.isEmpty() && !text.trimmed().isEmpty()) drawnTexts_.push_back({shown, text});
}

void TPaintBox::paintEvent(QPaintEvent*) {
  FitBacking();
  if (OnPaint) {
    drawnTexts_.clear();
    painting_ = true;
    TCanvas& canvas = Canvas();
    // Font and brush are set anew for each OnPaint, so what earlier drawing left in them does not
    // carry over.
    canvas.Font = Font;
    canvas.Brush = TBrush{Color, bsSolid};
    OnPaint(this);
    painting_ = false;
  }
  QPainter p(this);
  p.drawImage(0, 0, backing_.Image());
}

}  // namespace vcl
