#include "vcl/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QWindow>
#include <QPainter>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "rtl/Log.h"
#include "vcl/Graphics.h"
#include "vcl/QtServices.h"
#include "vcl/QtText.h"

namespace vcl {

TApplication& Application() {
  // Never freed: it must outlive every form and every static that reaches it.
  static TApplication* app = new TApplication;
  return *app;
}

namespace {

// Whether a client holds the X selection NAME followed by the display's screen number.
bool ScreenSelectionOwned(const std::string& prefix) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  int screen = 0;
  char* host = nullptr;
  int display = 0;
  if (xcb_parse_display(nullptr, &host, &display, &screen)) std::free(host);
  const std::string name = prefix + std::to_string(screen);
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;  // nobody ever claimed it
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}

}  // namespace

bool DesktopComposites() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("offscreen")) return true;
  if (platform != QLatin1String("xcb")) return false;
  return ScreenSelectionOwned("_NET_WM_CM_S");
}

bool WindowManagerRuns() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  return ScreenSelectionOwned("WM_S");
}

namespace {

// No exception may unwind through Qt's event loop: each is handed to the
// application's handler where the event was delivered.
class TQApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      Application().HandleException(e.what());
    } catch (...) {
      Application().HandleException("unknown exception");
    }
    return false;
  }
};

}  // namespace

void TApplication::HandleException(const std::string& text) {
  if (OnException)
    OnException(text);
  else
    rtl::LogError("Exception: " + text);
}

void TApplication::Initialize() {
  static int argc = 1;
  static char name[] = "vizu";
  static char* argv[] = {name, nullptr};
  Initialize(argc, argv);
}

void TApplication::Initialize(int& argc, char** argv) {
  // A component's copy of this layer finds the host's application and leaves it to
  // the host; only a process without one gets one of ours.
  if (!app_ && !QCoreApplication::instance()) {
    app_ = std::make_unique<TQApplication>(argc, argv);
    // The main form, not the last visible window, decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  // Read after the Qt application has removed its own options from argv.
  params_.clear();
  for (int i = 1; i < argc; ++i) params_.emplace_back(argv[i]);
  if (!services_) services_ = std::make_unique<TQtServices>();
  rtl::TInstalled<rtl::IAppServices>::Install(services_.get());
  terminated_ = false;
}

int TApplication::Run() {
  if (mainForm_) mainForm_->show();
  if (terminated_) return 0;
  running_ = true;
  const int code = QApplication::exec();
  running_ = false;
  return code;
}

void TApplication::ProcessMessages() { rtl::ProcessMessages(); }

void TApplication::Minimize() {
  if (minimized_) return;
  minimized_ = true;
  hiddenByMinimize_.clear();
  const bool iconify = mainForm_ && mainForm_->isVisible() && WindowManagerRuns();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || (iconify && w == mainForm_)) continue;
    hiddenByMinimize_.emplace_back(w);
    w->hide();
  }
  if (iconify) mainForm_->setWindowState(mainForm_->windowState() | Qt::WindowMinimized);
  // The window manager iconifies in its own time: the caller is about to read the screen.
  QDeadlineTimer bound(500);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (iconify && mainForm_ && mainForm_->windowHandle() && mainForm_->windowHandle()->isExposed() &&
           !bound.hasExpired());
}

void TApplication::Restore() {
  minimized_ = false;
  if (mainForm_) {
    mainForm_->setWindowState(mainForm_->windowState() & ~Qt::WindowMinimized);
    mainForm_->show();
  }
  for (const QPointer<QWidget>& w : hiddenByMinimize_)
    if (w && w != mainForm_) w->show();
  hiddenByMinimize_.clear();
}

void TApplication::Terminate() {
  terminated_ = true;
  // Outside Run the flag is enough. Qt's exit there would stay pending and end every
  // later loop at once, a modal dialog's included.
  if (running_) QCoreApplication::exit(0);
}

void TApplication::Finalize() {
  if (rtl::TInstalled<rtl::IAppServices>::Current() == services_.get()) rtl::TInstalled<rtl::IAppServices>::Install(nullptr);
  services_.reset();
  mainForm_ = nullptr;
  minimized_ = false;
  hiddenByMinimize_.clear();
  app_.reset();
}

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TForm::SetCaption(const std::string& gbk) { setWindowTitle(ToQString(gbk)); }

std::string TForm::Caption() const { return FromQString(windowTitle()); }

void TForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  if (OnClose) OnClose();
  event->accept();
  if (Application().MainForm() == this) Application().Terminate();
}

void TForm::paintEvent(QPaintEvent* event) {
  if (!OnPaint) {
    QWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  TCanvas canvas(&painter);
  OnPaint(canvas);
}

}  // namespace vcl
