#pragma once
// The application object and forms. Application().Initialize() makes the Qt
// application and installs the Qt services; Run shows the main form and runs the
// message loop until Terminate or until the main form closes.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace vcl {

class TCanvas;
class TForm;
class TQtServices;

class TApplication {
 public:
  // Safe to call more than once; the Qt application is made by the first call.
  void Initialize();
  void Initialize(int& argc, char** argv);
  // The command line after the program's name, each parameter in the bytes the system
  // gave (a file name need not be text in any encoding), without the options the Qt
  // application took for itself. Each Initialize takes its own command line.
  const std::vector<std::string>& Params() const { return params_; }
  // Shows the main form and runs the message loop; returns the exit code.
  int Run();
  void ProcessMessages();
  // Ends Run (at once, or as soon as it starts).
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Uninstalls the services and frees the Qt application; forms must be gone.
  void Finalize();

  // Called with the text of an exception that escaped an event or a queued call;
  // the loop goes on. Without a handler the text is logged.
  std::function<void(const std::string& text)> OnException;
  void HandleException(const std::string& text);

  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form) { mainForm_ = form; }

  // The whole program off the screen and back, as the taskbar's minimise does: the main
  // form is iconified and the program's other windows are hidden with it. Where no
  // window manager runs, nothing would iconify it, so it is hidden as well. Returns
  // once the windows have left the screen, or after half a second at most.
  void Minimize();
  // The main form shown in its state from before (not minimised) and the windows that
  // Minimize hid shown again; also shows a main form that was never minimised.
  void Restore();
  bool Minimized() const { return minimized_; }

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<TQtServices> services_;
  TForm* mainForm_ = nullptr;
  std::vector<std::string> params_;
  bool terminated_ = false;
  bool running_ = false;  // inside Run's loop
  bool minimized_ = false;
  std::vector<QPointer<QWidget>> hiddenByMinimize_;
};

// The one application object of the process.
TApplication& Application();

// Whether the desktop blends a translucent window with what lies behind it. On X11
// that takes a compositing manager (the owner of _NET_WM_CM_S<screen>), asked anew
// each time; Wayland always composes, and so does the off-screen platform (its layer
// is all there is to see); elsewhere, no.
bool DesktopComposites();

// Whether a window manager runs on the display (the owner of WM_S<screen>); on other
// platforms than X11, true.
bool WindowManagerRuns();

// A top-level window with the platform's events. Closing the main form ends the
// application.
class TForm : public QWidget {
 public:
  explicit TForm(QWidget* parent = nullptr);

  void SetCaption(const std::string& gbk);
  std::string Caption() const;
  void SetClientSize(int width, int height) { resize(width, height); }

  // Set canClose to false to refuse the close.
  std::function<void(bool& canClose)> OnCloseQuery;
  std::function<void()> OnClose;
  std::function<void(TCanvas& canvas)> OnPaint;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vcl
