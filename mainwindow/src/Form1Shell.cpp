// The main window's shell: its handlers bound to the bars, frames, window buttons,
// splash and hint panel.
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "mainwindow/HintPanel.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// Forwards the events a plain Qt widget has no handler property for.
class TShellEvents : public QObject {
 public:
  TShellEvents(TForm1& form, std::weak_ptr<bool> alive) : QObject(&form), form_(form), alive_(std::move(alive)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window's own destruction still sends events: it is no main window by then.
    if (!alive_.lock() || !*alive_.lock()) return false;
    // Shown by the program, not given back by the desktop after minimising.
    if (watched == &form_ && event->type() == QEvent::Show && !event->spontaneous()) form_.FormShow();
    if ((watched == form_.Label_Name || watched == form_.Label_Delay) &&
        event->type() == QEvent::MouseButtonPress)
      form_.Label_NameClick();
    return QObject::eventFilter(watched, event);
  }

 private:
  TForm1& form_;
  std::weak_ptr<bool> alive_;
};

}  // namespace

void TForm1::DisplayHint() { Hint().DisplayHint(); }

void TForm1::InitShell() {
  // Closing is allowed once the splash has ended or the window was shown without one.
  Vek_Exit_M->SetEnabled(false);
  if (!Vek_Exit_M->OnClick) Vek_Exit_M->OnClick = [this](QObject*) { close(); };
  Vek_mini_M->OnClick = [this](QObject*) { showMinimized(); };
  VekButtonFull->OnClick = [this](QObject*) { VekButtonFull_Click(); };

  PaintBox_Top->OnPaint = [this](QObject*) { PaintBox_TopPaint(); };
  PaintBox_Top->OnDblClick = [this](QObject*) { VekButtonFull->Click(); };
  PaintBox_Top->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    PaintBox_TopMouseDown(button);
  };
  PaintBox_Top->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int) {
    if (titleDragging_) move(QCursor::pos() - titleDragFrom_);
  };
  PaintBox_Top->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    titleDragging_ = false;
  };
  // The maintenance hot spot over the logo shows the bar beneath it.
  PBCheat->OnPaint = [this](QObject*) {
    PBCheat->Canvas().Painter().drawImage(QPoint(0, 0), PaintBox_Top->Image(), PBCheat->geometry());
  };
  PaintBox_Left->OnPaint = [this](QObject*) { PaintBox_LeftPaint(); };
  VekButton_Panel_Up->OnClick = [this](QObject*) { VekButton_Panel_UpClick(); };
  VekButton_Panel_Down->OnClick = [this](QObject*) { VekButton_Panel_DownClick(); };

  // The splash panel covers the window while it is up.
  Panel1->setAutoFillBackground(true);
  QPalette splash = Panel1->palette();
  splash.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(splash);

  PB_Version->OnPaint = [this](QObject*) { PB_VersionPaint(); };
  Timer9.SetOnTimer([this](rtl::TTimer*) { Timer9Timer(); });

  InitFrames();

  auto* events = new TShellEvents(*this, alive_);
  installEventFilter(events);
  Label_Name->installEventFilter(events);
  Label_Delay->installEventFilter(events);
}

}  // namespace vizu
