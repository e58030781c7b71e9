#pragma once
// The camera choice, asked only when the machine has more than one camera.
#include <QDialog>
#include <string>
#include <vector>

#include "media/VideoCapture.h"

class QComboBox;
class QPushButton;

namespace vizu {

class TForm_CapDev_Select : public QDialog {
 public:
  explicit TForm_CapDev_Select(QWidget* Parent = nullptr);

  // The friendly names listed the next time the dialog shows.
  void SetDevices(const std::vector<std::string>& FriendlyNames);

  QComboBox* ComboBox_Dev = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  int32_t SelectedIndex = -1;
  int32_t DeviceCount = 0;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  std::vector<std::string> names_;
};

// Asks through the dialog; the program installs it at start.
class TCameraDialogChooser : public ICameraChooser {
 public:
  int32_t Choose(const std::vector<std::string>& FriendlyNames) override;
};

}  // namespace vizu
