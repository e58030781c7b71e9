// The program entry: the program bound in its composition root, and the main window
// shell, which runs until it is closed.
#include <cstring>

#include "CompositionRoot.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  // For start-up checks: leave the loop as soon as it has started.
  bool quitAfterStart = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quit-after-start") == 0) quitAfterStart = true;

  vcl::TApplication& app = vcl::Application();
  vizu::TCompositionRoot root(app, argc, argv);
  vcl::TForm mainForm;
  mainForm.SetCaption(vizu::GetUiText(2, rtl::Gbk("米沃英语学习平台")));
  app.SetMainForm(&mainForm);
  if (quitAfterStart) rtl::CallAfter([&app] { app.Terminate(); });
  return app.Run();
}
