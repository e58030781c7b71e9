// The program entry: the Qt application with its services, the program-wide state,
// and the main window shell, which runs until it is closed.
#include <QDesktopServices>
#include <QUrl>
#include <cstring>

#include "book/BookStartup.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

namespace {

class TDesktopUrlOpener : public vizu::IUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    QDesktopServices::openUrl(QUrl(vcl::ToQString(url)));
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // For start-up checks: leave the loop as soon as it has started.
  bool quitAfterStart = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quit-after-start") == 0) quitAfterStart = true;

  vcl::TApplication& app = vcl::Application();
  app.Initialize(argc, argv);
  vizu::InitAppGlobals();
  vizu::InitBookContent();
  // Web addresses open in the learner's own browser.
  static TDesktopUrlOpener urlOpener;
  rtl::TInstalled<vizu::IUrlOpener>::Install(&urlOpener);
  int code;
  {
    vcl::TForm mainForm;
    mainForm.SetCaption(vizu::GetUiText(2, rtl::Gbk("米沃英语学习平台")));
    app.SetMainForm(&mainForm);
    if (quitAfterStart) rtl::CallAfter([&app] { app.Terminate(); });
    code = app.Run();
  }
  vizu::SaveBookContent();
  app.Finalize();
  return code;
}
