// Renders the program's dialog box with its shadow, headless, into a PNG: the
// reference picture of how the window kit looks (docs/dialog-box.png).
//
//   RenderDialogBox <program folder> <out.png>
//
// The program folder is the one whose lib/Images the build drew (<build>/bin).
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/DialogBox.h"
#include "foundation/FormShadow.h"
#include "rtl/Gbk.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: RenderDialogBox <program folder> <out.png>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vcl::Application().Initialize(argc, argv);
  vizu::ProgramState().AppRootPath = argv[1];
  if (!vizu::ProgramState().AppRootPath.empty() && vizu::ProgramState().AppRootPath.back() != '/')
    vizu::ProgramState().AppRootPath += '/';

  // The classroom's question before a desktop share: cancel on grey, confirm in green.
  const std::vector<vizu::TDialogButtonInfo> buttons = {
      vizu::MakeDialogButton(rtl::Gbk("取消"), 15592941, 3355443, 3),
      vizu::MakeDialogButton(rtl::Gbk("开始分享"), 8628743, 16777215, 2)};
  QImage layer;
  vcl::AnswerNextDialog([&](QDialog& dialog) {
    QApplication::processEvents();
    vizu::TFormShadow* shadow = vizu::FormDialogBox().Shadow();
    shadow->Recompose();
    layer = shadow->Layer();
    dialog.close();
  });
  vizu::ShowDialogBox(rtl::Gbk("提示"), rtl::Gbk("确定要开始分享你的桌面吗？;分享后，课堂里的同学都能看到你的屏幕。"),
                      buttons);
  if (layer.isNull()) {
    std::fprintf(stderr, "RenderDialogBox: the dialog box was not shown\n");
    return 1;
  }

  // On a quiet backdrop with room around it, as it stands over the program's window.
  const int margin = 28;
  QImage out(layer.width() + 2 * margin, layer.height() + 2 * margin, QImage::Format_RGB32);
  QPainter p(&out);
  QLinearGradient backdrop(0, 0, 0, out.height());
  backdrop.setColorAt(0, QColor(238, 241, 244));
  backdrop.setColorAt(1, QColor(226, 231, 235));
  p.fillRect(out.rect(), backdrop);
  p.drawImage(margin, margin, layer);
  p.end();
  if (!out.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "RenderDialogBox: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
