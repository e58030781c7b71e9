// The start splash of a first start and the main window's small handlers: the version
// label and the lesson table's selection.
#include <QTableWidget>

#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"
#include "voice/TitleSplash.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

constexpr const char* kVersionText = "9.00";  // 9.00094 as the label shows it

}  // namespace

void TForm1::FormShow() {
  const std::string& root = ProgramState().AppRootPath;
  const std::string& data = ProgramState().DataRoot();
  if (rtl::FileExists(data + "lib/CurrentList.mivo")) {
    // A start after the first has no splash, so nothing else would allow closing.
    Vek_Exit_M->SetEnabled(true);
    if (Panel1->isVisibleTo(this)) {
      OpBar().LayoutStudyPanes();
      Panel1->Tag += 1;
      if (Panel1->Tag > 1) Panel1->hide();
    }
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
  Panel1->setGeometry(0, 0, width(), height());
  if (!Image_Head->Picture().Empty()) {
    Image_Head->SetStretch(false);
    Image_Head->resize(Image_Head->Picture().Width(), Image_Head->Picture().Height());
  }
  Panel1->show();
  Panel1->raise();
  TitleSplash->ShowTitle(root + "lib/DefaultTitle.mivo", data + "temp/A$.mivo", Image_Head, Panel1);
}

void TForm1::HeadPictureEnd() {
  Timer9.SetEnabled(true);
  Vek_Exit_M->SetEnabled(true);
  StudyState().HintKind = 0;
  DisplayHint();
  if (Panel1->isVisibleTo(this)) {
    OpBar().LayoutStudyPanes();
    Panel1->Tag += 1;
    if (Panel1->Tag > 1) Panel1->hide();
  }
}

void TForm1::Timer9Timer() {
  // The player may still hold the file: the deletion is tried again until it goes.
  const std::string sound = ProgramState().DataRoot() + "temp/A$.mivo";
  if (rtl::FileExists(sound)) rtl::DeleteFile(sound);
  if (!rtl::FileExists(sound)) Timer9.SetEnabled(false);
}

void TForm1::PB_VersionPaint() {
  vcl::TCanvas& canvas = PB_Version->Canvas();
  canvas.Font = vcl::TFont{"Times New Roman", -11, vcl::clBlack};
  canvas.Font.SetSize(8);
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextOut(0, 0, kVersionText);
}

}  // namespace vizu
