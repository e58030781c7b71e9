// The start splash of a first start, and the version label.
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/WindowChrome.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"
#include "voice/TitleSplash.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

constexpr const char* kVersionText = "9.00";  // 9.00094 as the label shows it

}  // namespace

void TWindowChrome::FormShow() {
  const std::string& root = ProgramState().AppRootPath;
  const std::string& data = ProgramState().DataRoot();
  if (rtl::FileExists(data + "lib/CurrentList.mivo")) {
    // A start after the first has no splash, so nothing else would allow closing.
    Vek_Exit_M->SetEnabled(true);
    HideSplashOnSecondEnd();
    return;
  }
  if (!XaudioPlayerThread) {
    // Without the conversion form there is no splash to wait for.
    HeadPictureEnd();
    return;
  }
  if (!TitleSplash) {
    TitleSplash = std::make_shared<TTitleSplash>(*XaudioPlayerThread);
    std::weak_ptr<bool> alive = alive_;
    TitleSplash->OnTitleDone = [this, alive](TXaudioPlayerThread*) {
      if (alive.lock()) HeadPictureEnd();
    };
  }
  // The splash covers the window; its picture keeps its own size.
  vcl::TGraphicControl& panel = window_.SplashPanel();
  vcl::TImage& picture = window_.SplashPicture();
  panel.setGeometry(0, 0, form_.width(), form_.height());
  if (!picture.Picture().Empty()) {
    picture.SetStretch(false);
    picture.resize(picture.Picture().Width(), picture.Picture().Height());
  }
  panel.show();
  panel.raise();
  TitleSplash->ShowTitle(root + "lib/DefaultTitle.mivo", data + "temp/A$.mivo", &picture, &panel);
}

void TWindowChrome::HeadPictureEnd() {
  Timer9.SetEnabled(true);
  Vek_Exit_M->SetEnabled(true);
  StudyState().HintKind = 0;
  window_.DisplayHint();
  HideSplashOnSecondEnd();
}

void TWindowChrome::HideSplashOnSecondEnd() {
  vcl::TGraphicControl& panel = window_.SplashPanel();
  if (!panel.isVisibleTo(&form_)) return;
  window_.LayoutStudyPanes();
  panel.Tag += 1;
  if (panel.Tag > 1) panel.hide();
}

void TWindowChrome::Timer9Timer() {
  // The player may still hold the file: the deletion is tried again until it goes.
  const std::string sound = ProgramState().DataRoot() + "temp/A$.mivo";
  if (rtl::FileExists(sound)) rtl::DeleteFile(sound);
  if (!rtl::FileExists(sound)) Timer9.SetEnabled(false);
}

void TWindowChrome::PB_VersionPaint() {
  vcl::TCanvas& canvas = PB_Version->Canvas();
  canvas.Font = vcl::TFont{"Times New Roman", -11, vcl::clBlack};
  canvas.Font.SetSize(8);
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextOut(0, 0, kVersionText);
}

}  // namespace vizu
