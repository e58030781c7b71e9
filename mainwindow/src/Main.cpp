// The program entry: the program bound in its composition root, and the main window,
// which runs until it is closed.
#include <cstring>
#include <string>
#include <vector>

#include "CompositionRoot.h"
#include "mainwindow/Form1.h"
#include "rtl/Services.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  // For start-up checks: leave the loop as soon as it has started.
  bool quitAfterStart = false;
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quit-after-start") == 0)
      quitAfterStart = true;
    else
      params.emplace_back(argv[i]);
  }

  vcl::TApplication& app = vcl::Application();
  vizu::TCompositionRoot root(app, argc, argv);
  // One window per user and program: a later start hands its link to the running one.
  if (root.HandedToRunningInstance(params)) return 0;
  app.SetMainForm(&root.CreateForms());
  if (quitAfterStart) rtl::CallAfter([&app] { app.Terminate(); });
  return app.Run();
}
