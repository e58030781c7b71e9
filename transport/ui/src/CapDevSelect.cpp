/*
 * Asks the user which camera to use through a modal dialog with a drop-down list and two buttons.
 * Choose hands over the names, runs the dialog and returns the picked list position. The list is
 * filled in showEvent, so SetDevices has to come before exec.
 */
#include "transportui/CapDevSelect.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"

namespace vizu {

TForm_CapDev_Select::TForm_CapDev_Select(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(vcl::ToQString(GetUiText(71, rtl::Gbk("选择摄像设备"))));
  ComboBox_Dev = new QComboBox(this);
  Button_OK = new QPushButton("OK", this);
  Button_Cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ComboBox_Dev);
  layout->addLayout(buttons);
  connect(ComboBox_Dev, &QComboBox::currentIndexChanged, this,
          [this](int index) { Button_OK->setEnabled(index >= 0); });
  connect(Button_OK, &QPushButton::clicked, this, [this] {
    SelectedIndex = ComboBox_Dev->currentIndex();
    accept();
  });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_CapDev_Select::SetDevices(const std::vector<std::string>& FriendlyNames) {
  names_ = FriendlyNames;
  DeviceCount = static_cast<int32_t>(names_.size());
}

void TForm_CapDev_Select::showEvent(QShowEvent* Event) {
  SelectedIndex = -1;
  const int previous = ComboBox_Dev->currentIndex();
  ComboBox_Dev->clear();
  for (const std::string& name : names_) ComboBox_Dev->addItem(vcl::ToQString(name));
  // Adding to an empty combo box makes Qt select the first item, so the earlier choice is put back
  // explicitly. With 2 names, a previous index of 2 becomes -1, which leaves nothing picked and OK
  // disabled.
  ComboBox_Dev->setCurrentIndex(previous < ComboBox_Dev->count() ? previous : -1);
  Button_OK->setEnabled(ComboBox_Dev->currentIndex() >= 0);
  QDialog::showEvent(Event);
}

int32_t TCameraDialogChooser::Choose(const std::vector<std::string>& FriendlyNames) {
  TForm_CapDev_Select dialog;
  dialog.SetDevices(FriendlyNames);
  // The result of exec is not needed: showEvent resets SelectedIndex to -1 and cancelling leaves
  // it there.
  dialog.exec();
  return dialog.SelectedIndex;
}

}  // namespace vizu
