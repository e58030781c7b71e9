// The program entry: the program bound in its composition root, and the main window,
// which runs until it is closed.
//
// Usage: vizu [options] [book file | link | course disc parameters ...]
//   --quit-after-start    start-up check: ends as soon as the message loop has started
//   --quit-when-settled   start-up check: ends once the start has settled: the first
//                         activation done, the first page a browser was sent to loaded
//                         (or failed), and the window painted after both
// The options are no parameters of the learner's: the window never sees them.
#include <cstring>
#include <string>
#include <vector>

#include "CompositionRoot.h"
#include "mainwindow/Form1.h"
#include "rtl/Services.h"
#include "vcl/EndSignals.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  // The start-up checks of the usage above.
  bool quitAfterStart = false, quitWhenSettled = false;
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quit-after-start") == 0)
      quitAfterStart = true;
    else if (std::strcmp(argv[i], "--quit-when-settled") == 0)
      quitWhenSettled = true;
    else
      params.emplace_back(argv[i]);
  }

  // Asked to end from outside (a logout, a shutdown, Ctrl-C), the program ends as by its
  // close button; a request that comes while it starts waits for the window.
  vcl::TEndSignals endSignals;
  vcl::TApplication& app = vcl::Application();
  vizu::TCompositionRoot root(app, argc, argv);
  vizu::TForm1* window = nullptr;
  bool endRequested = false;
  endSignals.OnEnd([&](int) {
    endRequested = true;
    if (window) window->EndOnRequest();
  });
  // One window per user and program: a later start hands its link to the running one.
  if (root.HandedToRunningInstance(params)) return 0;
  vizu::TForm1& form = root.CreateForms();
  app.SetMainForm(&form);
  window = &form;
  if (endRequested) form.EndOnRequest();
  if (quitAfterStart) rtl::CallAfter([&app] { app.Terminate(); });
  if (quitWhenSettled) form.OnStartSettled = [&app] { rtl::CallAfter([&app] { app.Terminate(); }); };
  const int code = app.Run();
  // The window goes with the root; what is left ends by itself.
  window = nullptr;
  return code;
}
