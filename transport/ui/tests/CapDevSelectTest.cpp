#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "transportui/CapDevSelect.h"
#include "vcl/Forms.h"
#include "video/Camera.h"

using namespace vizu;

namespace {

// Answers the dialog once it is up: picks item `pick` (-1: none) and presses a button.
void AnswerDialog(int pick, bool ok) {
  QTimer::singleShot(0, [=] {
    auto* dialog = dynamic_cast<TForm_CapDev_Select*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("选择摄像设备"));
    ASSERT_EQ(dialog->ComboBox_Dev->count(), 2);
    EXPECT_EQ(dialog->ComboBox_Dev->itemText(0), QString::fromUtf8("摄像头 A"));  // names are GBK inside
    dialog->ComboBox_Dev->setCurrentIndex(pick);
    EXPECT_EQ(dialog->Button_OK->isEnabled(), pick >= 0);
    (ok && pick >= 0 ? dialog->Button_OK : dialog->Button_Cancel)->click();
  });
}

}  // namespace

// With two cameras the capture asks through the installed dialog; with one it does not.
TEST(CapDevSelect, TheDialogChoosesTheCamera) {
  vcl::Application().Initialize();
  TCameraDialogChooser dialogChooser;
  rtl::TInstallScope<ICameraChooser> chooser(dialogChooser);
  video::TVirtualCameras two({{rtl::Gbk("摄像头 A"), {{320, 240, 0, 24}}}, {"B", {{320, 240, 0, 24}}}});
  rtl::TInstallScope<video::ICameraSystem> cameras(two);
  const struct {
    int pick;
    bool ok;
    bool capturing;
  } answers[] = {{1, true, true}, {0, false, false}, {-1, false, false}};
  for (const auto& a : answers) {
    TVideoCapture capture;
    AnswerDialog(a.pick, a.ok);
    capture.Start(false);
    EXPECT_EQ(static_cast<bool>(capture.Capturing), a.capturing) << a.pick;
    capture.Stop();
  }
}
