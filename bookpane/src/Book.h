#pragma once
// The pane's form: its stock properties, its own routines for creation,
// activation and close, and the command timer that takes what the page wrote into
// msg and hands it to the dispatcher. The control (BookControl) points the form's
// events at its forwarders.
#include <cstdint>
#include <functional>
#include <string>

namespace bookpane {

// The form's events; an empty one does nothing.
struct TFormEvents {
  std::function<void()> OnActivate, OnClick, OnCreate, OnDblClick, OnDeactivate, OnDestroy, OnPaint;
  std::function<void(char& key)> OnKeyPress;
};

// The stock form properties the page reads and writes. Texts are GBK.
struct TFormProperties {
  bool Visible = true;
  bool AutoScroll = false;
  bool AutoSize = false;
  int32_t AxBorderStyle = 0;  // afbNone
  std::string Caption;
  uint32_t Color = 0x8000000F;  // the button face colour
  bool KeyPreview = false;
  int32_t PixelsPerInch = 96;
  int32_t PrintScale = 1;  // poProportional
  bool Scaled = true;
  bool DropTarget = false;
  std::string HelpFile;
  bool DoubleBuffered = false;
  bool Enabled = true;
  int16_t Cursor = 0;
  int32_t HelpType = 1;  // htContext
  std::string HelpKeyword;
};

class TBook {
 public:
  TFormProperties Props;
  TFormEvents Events;

  // What the form's owner does to it; each raises the matching form event.
  void Create();
  void Activate();
  void Deactivate();
  void Close();
  void Click();
  void DblClick();
  void Paint();
  void KeyPress(char& key);

  bool Created() const { return created_; }
  bool Active() const { return active_; }
  bool Panel1Visible() const { return panel1Visible_; }
  bool PaintBox3Visible() const { return paintBox3Visible_; }

  // The pane's own routines the forwarders run.
  void FormCreate();
  void FormActivate();
  void FormClose();
  // The first paint of the small paint box does the activation work for a
  // container that never activates the form.
  void PaintBox3Paint();
  void Button1Click() {}

  // The command the page wrote last (GBK); the timer takes it.
  void SetPendingCommand(std::string command) { pending_ = std::move(command); }
  // Every 500 ms while enabled.
  void Timer11Timer();
  bool Timer11Enabled() const { return timer11Enabled_; }

  // Where a command goes. For now it only reports the command to the observer.
  std::function<void(const std::string& link)> OnDispatchLink;
  void DispatchLink(const std::string& link);

 private:
  std::string pending_;
  bool created_ = false;
  bool active_ = false;
  bool panel1Visible_ = true;
  bool paintBox3Visible_ = true;
  bool timer11Enabled_ = false;
};

}  // namespace bookpane
